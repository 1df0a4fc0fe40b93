// zarir-trace driven through its main routine: options, exit status,
// messages, outputs beside the input and the path-list dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/tracer.h"
#include "engine/pathlist.h"

namespace {

std::string read_all(FILE *f) {
  std::string s;
  rewind(f);
  int c;
  while ((c = fgetc(f)) >= 0) s += (char)c;
  return s;
}

struct CliRun {
  int status;
  std::string out, err;
};

CliRun run(std::vector<std::string> args) {
  args.insert(args.begin(), "zarir-trace");
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  FILE *out = tmpfile(), *err = tmpfile();
  CliRun r;
  r.status = tracer_main_cli((int)args.size(), argv.data(), out, err);
  r.out = read_all(out);
  r.err = read_all(err);
  fclose(out);
  fclose(err);
  return r;
}

std::string image(const char *name) { return std::string(ZARIR_TESTDATA_DIR) + "/images/" + name; }

// A missing test file fails the test that wanted it, with its name, and the
// test goes on without the copy.
std::string copy_to_temp(const std::string &from, const std::string &leaf) {
  std::string to = testing::TempDir() + leaf;
  FILE *in = fopen(from.c_str(), "rb");
  if (!in) {
    ADD_FAILURE() << "cannot read the test file " << from;
    return to;
  }
  FILE *out = fopen(to.c_str(), "wb");
  if (!out) {
    ADD_FAILURE() << "cannot write " << to;
    fclose(in);
    return to;
  }
  int c;
  while ((c = fgetc(in)) >= 0) fputc(c, out);
  fclose(in);
  fclose(out);
  return to;
}

std::string read_file(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return "";
  std::string s = read_all(f);
  fclose(f);
  return s;
}

bool exists(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (f) fclose(f);
  return f != nullptr;
}

TEST(Cli, UsageErrorsExitWithOneAndExplain) {
  struct Row {
    std::vector<std::string> args;
    const char *message;
  };
  const Row rows[] = {
      {{}, "no input file"},
      {{"--bogus", "a.bmp"}, "unknown option --bogus"},
      {{"--format", "png", "a.bmp"}, "unknown format \"png\""},
      {{"--error", "0", "a.bmp"}, "0.001 to 10"},
      {{"--error", "abc", "a.bmp"}, "0.001 to 10"},
      {{"--error"}, "--error needs a value"},
      {{"-o", "x.emf", "a.bmp", "b.bmp"}, "-o takes one input file"},
      {{"--format", "pathlist", "-o", "x.txt", "a.bmp"}, "standard output"},
      {{"--filter-speckle", "x", "a.bmp"}, "whole number from 0 to 1000000, not \"x\""},
      {{"--filter-speckle", "-1", "a.bmp"}, "whole number from 0 to 1000000"},
      {{"--filter-speckle", "1000001", "a.bmp"}, "whole number from 0 to 1000000"},
      {{"--filter-speckle", "", "a.bmp"}, "whole number from 0 to 1000000"},
      {{"--filter-speckle"}, "--filter-speckle needs a value"},
      {{"--display", "1024,768,271,203,96", "a.bmp"}, "six whole numbers"},
      {{"--display", "1024,768,271,203,96,0", "a.bmp"}, "six whole numbers"},
      {{"--display", "1024,768,271,203,96,96x", "a.bmp"}, "six whole numbers"},
      {{"--colours", "1", "a.bmp"}, "colours must be a whole number from 2 to 256, not \"1\""},
      {{"--colours", "257", "a.bmp"}, "from 2 to 256"},
      {{"--colours", "16x", "a.bmp"}, "from 2 to 256"},
      {{"--colours", "", "a.bmp"}, "from 2 to 256"},
      {{"--colours"}, "--colours needs a value"},
      {{"--precision", "9", "a.bmp"}, "precision must be a whole number from 0 to 8, not \"9\""},
      {{"--precision", "-1", "a.bmp"}, "from 0 to 8"},
      {{"--precision", "12", "a.bmp"}, "from 0 to 8"},
  };
  for (const Row &row : rows) {
    CliRun r = run(row.args);
    EXPECT_EQ(r.status, 1) << row.message;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
  }
  CliRun help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: zarir-trace"), std::string::npos);
  EXPECT_NE(help.out.find("  --exact "), std::string::npos);
  EXPECT_NE(help.out.find("  --filter-speckle N "), std::string::npos);
  CliRun version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "zarir-trace 2.20\n");
}

TEST(Cli, InfoShowsWhatImageInfoShows) {
  CliRun r = run({"--info", image("wizard-16.bmp")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Size (pixels):    X 480 Y 640"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Memory (bytes):   300K"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Colours:          256"), std::string::npos) << r.out;
}

std::string decode_fixture(const char *name) {
  return std::string(ZARIR_TESTDATA_DIR) + "/decode/" + name;
}

// One palette picture saved as BMP, GIF and PNG traces to one path list.
TEST(Cli, APalettePictureTracesTheSameFromEveryFormat) {
  CliRun bmp = run({"--format", "pathlist", decode_fixture("ring-8.bmp")});
  ASSERT_EQ(bmp.status, 0) << bmp.err;
  EXPECT_NE(bmp.out.find("COLOUR"), std::string::npos) << bmp.out;
  for (const char *name : {"ring-opaque.gif", "ring-opaque-pal8.png"}) {
    CliRun r = run({"--format", "pathlist", decode_fixture(name)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == bmp.out) << name << ":\n" << r.out;
  }
}

// A picture that cannot be read is reported and leaves no file behind; one
// of more than 256 colours is reduced and traced.
TEST(Cli, UnreadablePicturesWriteNothingAndTrueColourOnesAreTraced) {
  struct Row {
    const char *name;
    const char *error;
  };
  const Row rows[] = {
      {"png-truncated.png", "This PNG file cannot be read: the file ends early"},
      {"jpeg-truncated.jpg", "This JPEG file cannot be read: the file ends early"},
      {"png-huge.png", "The picture is too large: 100000 x 100000 pixels"},
      {"png-rgb8.png", nullptr},
  };
  for (const Row &row : rows) {
    std::string input = copy_to_temp(decode_fixture(row.name), std::string("cli-") + row.name);
    std::string svg = input.substr(0, input.rfind('.')) + ".svg";
    remove(svg.c_str());
    CliRun r = run({"--format", "svg", input});
    if (!row.error) {
      EXPECT_EQ(r.status, 0) << row.name << ": " << r.err;
      EXPECT_TRUE(exists(svg)) << svg;
    } else {
      EXPECT_EQ(r.status, 1) << row.name;
      EXPECT_NE(r.err.find("zarir-trace: " + input + ": " + row.error), std::string::npos) << r.err;
      EXPECT_FALSE(exists(svg)) << svg;
    }
    remove(svg.c_str());
    remove(input.c_str());
  }
}

// --info shows the file's own kind beside what was read.
TEST(Cli, InfoNamesTheFormatAndTheTransparency) {
  CliRun r = run({"--info", decode_fixture("ring-rgba16.png"), decode_fixture("ring.gif")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  Format:           PNG, 16-bit RGB with alpha\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  Colours:          16 million, some transparent\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  Format:           GIF, 2-bit palette\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  Colours:          4, some transparent\n"), std::string::npos) << r.out;
}

// Each failing input gets its own line; the others are still done.
TEST(Cli, FailuresAreReportedPerInput) {
  std::string good = copy_to_temp(image("rose-256.bmp"), "cli-rose.bmp");
  std::string emf = testing::TempDir() + "cli-rose.emf";
  remove(emf.c_str());
  std::string missing = testing::TempDir() + "cli-missing.bmp";
  std::string bad = std::string(ZARIR_TESTDATA_DIR) + "/bmpsuite/b/badbitcount.bmp";
  CliRun r = run({missing, good, bad});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("zarir-trace: " + missing + ": "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("zarir-trace: " + bad + ": This BMP file cannot be read"), std::string::npos)
      << r.err;
  EXPECT_TRUE(exists(emf));
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  remove(emf.c_str());
  remove(good.c_str());
}

TEST(Cli, PathListDumpIsOneLinePerEntry) {
  CliRun r = run({"--format", "pathlist", image("rose-256.bmp")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string first;
  std::getline(lines, first);
  int words = -1, x0, y0, x1, y1;
  ASSERT_EQ(sscanf(first.c_str(), "PATHLIST words=%d box=%d %d %d %d", &words, &x0, &y0, &x1, &y1),
            5)
      << first;
  // The 70 x 46 picture, widened a little by curves.
  EXPECT_TRUE(x0 <= 0 && x0 > -256) << x0;
  EXPECT_TRUE(y0 <= 0 && y0 > -256) << y0;
  EXPECT_TRUE(x1 >= 70 * 256 && x1 < 71 * 256) << x1;
  EXPECT_TRUE(y1 >= 46 * 256 && y1 < 47 * 256) << y1;
  // The operands of every line add up to the word count, the last is END.
  int counted = 0;
  std::string line, last;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    int value, operands = 0;
    while (fields >> value) operands++;
    const std::vector<std::pair<std::string, int>> known = {
        {"COLOUR", 2}, {"PATH_START", 0}, {"MOVE", 2}, {"LINE", 2},
        {"CURVE", 6},  {"PATH_FILL", 0},  {"END", 0}};
    bool found = false;
    for (const auto &k : known)
      if (k.first == name) {
        EXPECT_EQ(operands, k.second) << line;
        found = true;
      }
    EXPECT_TRUE(found) << line;
    counted += 1 + operands;
    last = line;
  }
  EXPECT_EQ(counted, words);
  EXPECT_EQ(last, "END");
}

TEST(Cli, EveryThreadCountWritesTheSamePathList) {
  for (const char *name : {"rose-256.bmp", "logo-16.bmp", "granite-16.bmp"}) {
    CliRun one = run({"--threads", "1", "--format", "pathlist", image(name)});
    ASSERT_EQ(one.status, 0) << one.err;
    for (const char *threads : {"2", "3", "4"}) {
      CliRun r = run({"--threads", threads, "--format", "pathlist", image(name)});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(r.out == one.out) << name << " with " << threads << " threads";
    }
    CliRun standard = run({"--format", "pathlist", image(name)});
    EXPECT_TRUE(standard.out == one.out) << name << " with the default threads";
  }
  const std::vector<std::vector<std::string>> wrong = {{"--threads", "0", "a.bmp"},
                                                       {"--threads", "65", "a.bmp"},
                                                       {"--threads", "two", "a.bmp"},
                                                       {"--threads", "2x", "a.bmp"}};
  for (const auto &args : wrong) {
    CliRun r = run(args);
    EXPECT_EQ(r.status, 1) << args[1];
    EXPECT_NE(r.err.find("whole number from 1 to 64"), std::string::npos) << r.err;
  }
  CliRun missing = run({"--threads"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("--threads needs a value"), std::string::npos) << missing.err;
}

// The output beside the input takes the input's name with the extension of
// its leaf replaced; a dot in a folder name is no extension, and an input
// that already has the output's extension is never written over.
// The first line of a path-list dump: words and box.
std::string dump_head(const std::vector<std::string> &args) {
  CliRun r = run(args);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out.substr(0, r.out.find('\n'));
}

TEST(Cli, ExactAndSpeckleOptionsChangeOnlyWhatTheyName) {
  std::string rose = image("rose-256.bmp");
  CliRun plain = run({"--format", "pathlist", rose});
  ASSERT_EQ(plain.status, 0) << plain.err;
  // A speckle size of 0 or 1 merges nothing: the same words.
  EXPECT_EQ(run({"--filter-speckle", "0", "--format", "pathlist", rose}).out, plain.out);
  EXPECT_EQ(run({"--filter-speckle", "1", "--format", "pathlist", rose}).out, plain.out);
  int merged = 0, all = 0;
  ASSERT_EQ(sscanf(plain.out.c_str(), "PATHLIST words=%d", &all), 1);
  std::string head = dump_head({"--filter-speckle", "16", "--format", "pathlist", rose});
  ASSERT_EQ(sscanf(head.c_str(), "PATHLIST words=%d", &merged), 1) << head;
  EXPECT_LT(merged, all);
  // The exact trace's box is the 70 x 46 picture itself.
  head = dump_head({"--exact", "--format", "pathlist", rose});
  EXPECT_NE(head.find(" box=0 0 17920 11776"), std::string::npos) << head;

  // Its SVG is in the picture's pixels and fills without outlines.
  std::string svg = testing::TempDir() + "cli-exact.svg";
  CliRun r = run({"--exact", "--format", "svg", "-o", svg, image("rose-256.bmp")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string text = read_file(svg);
  EXPECT_NE(text.find("width=\"70\" height=\"46\" viewBox=\"0 0 70 46\""), std::string::npos);
  EXPECT_EQ(text.find("stroke"), std::string::npos);
  remove(svg.c_str());
}

// The COLOUR lines of a path-list dump, each colour once.
std::vector<std::string> dump_colours(const std::string &dump) {
  std::vector<std::string> colours;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("COLOUR ", 0) == 0 &&
        std::find(colours.begin(), colours.end(), line) == colours.end())
      colours.push_back(line);
  return colours;
}

std::string bmpsuite(const char *name) {
  return std::string(ZARIR_TESTDATA_DIR) + "/bmpsuite/" + name;
}

// A true-colour picture is reduced before the trace: to the count asked,
// else to one chosen; --info tells its depth and the colours traced.
TEST(Cli, TrueColourPicturesAreReducedToTheColoursAsked) {
  std::string rgb24 = bmpsuite("g/rgb24.bmp");
  CliRun info = run({"--info", rgb24});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Bits per pixel:   24\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Colours:          16 million"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Colours traced:   "), std::string::npos) << info.out;
  for (int colours : {2, 5, 12}) {
    CliRun r = run({"--colours", std::to_string(colours), "--format", "pathlist", rgb24});
    ASSERT_EQ(r.status, 0) << r.err;
    size_t traced = dump_colours(r.out).size();
    EXPECT_GE(traced, 2u) << colours;
    EXPECT_LE(traced, (size_t)colours) << colours;
    CliRun i = run({"--colours", std::to_string(colours), "--info", rgb24});
    EXPECT_NE(i.out.find("Colours traced:   " + std::to_string(traced) + ", as asked"),
              std::string::npos)
        << i.out;
  }
  CliRun automatic = run({"--format", "pathlist", rgb24});
  ASSERT_EQ(automatic.status, 0) << automatic.err;
  EXPECT_GE(dump_colours(automatic.out).size(), 2u);

  // A palette picture is traced in its own colours whatever --colours says.
  std::string rose = image("rose-256.bmp");
  EXPECT_EQ(run({"--colours", "2", "--format", "pathlist", rose}).out,
            run({"--format", "pathlist", rose}).out);
  CliRun palette = run({"--colours", "2", "--info", rose});
  EXPECT_NE(palette.out.find("Colours traced:   256, the picture's own"), std::string::npos)
      << palette.out;
}

// Pixels less than half opaque share the transparent entry: --info says so.
TEST(Cli, HalfTransparentPixelsAreReducedToOneTransparentEntry) {
  CliRun r = run({"--info", bmpsuite("q/rgba32-1.bmp")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Bits per pixel:   32\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("16 million, some transparent\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(", and transparent\n"), std::string::npos) << r.out;
}

// The longest run of digits after a decimal point in the text.
size_t most_decimals(const std::string &text) {
  size_t most = 0;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '.') continue;
    size_t n = 0;
    while (i + 1 + n < text.size() && isdigit((unsigned char)text[i + 1 + n])) n++;
    most = std::max(most, n);
  }
  return most;
}

TEST(Cli, SvgPrecisionRoundsTheDefaultTraceOnly) {
  std::string svg = testing::TempDir() + "cli-precision.svg";
  std::string rose = image("rose-256.bmp");
  std::vector<std::string> texts;
  for (const char *decimals : {"0", "1", "3", "8"}) {
    CliRun r = run({"--precision", decimals, "--format", "svg", "-o", svg, rose});
    ASSERT_EQ(r.status, 0) << r.err;
    texts.push_back(read_file(svg));
    EXPECT_EQ(most_decimals(texts.back().substr(texts.back().find("<path"))),
              (size_t)(decimals[0] - '0'))
        << decimals;
  }
  // Fewer decimals, fewer bytes; the default is one.
  EXPECT_LT(texts[0].size(), texts[1].size());
  EXPECT_LT(texts[2].size(), texts[3].size());
  ASSERT_EQ(run({"--format", "svg", "-o", svg, rose}).status, 0);
  EXPECT_EQ(read_file(svg), texts[1]);
  // The exact trace's SVG keeps every coordinate exactly, whatever is asked.
  ASSERT_EQ(run({"--exact", "--format", "svg", "-o", svg, rose}).status, 0);
  std::string exact = read_file(svg);
  ASSERT_EQ(run({"--exact", "--precision", "0", "--format", "svg", "-o", svg, rose}).status, 0);
  EXPECT_EQ(read_file(svg), exact);
  remove(svg.c_str());
}

// The header's device size in pixels and millimetres, as the EMF format
// places them (szlDevice at byte 72, szlMillimeters at 80).
std::vector<int32_t> emf_display_words(const std::string &bytes) {
  std::vector<int32_t> words(4);
  if (bytes.size() >= 88) memcpy(words.data(), bytes.data() + 72, 16);
  return words;
}

TEST(Cli, DisplayOptionRecordsForThatScreen) {
  std::string in = copy_to_temp(image("wizard-16.bmp"), "display.bmp");
  std::string model = in + ".model.emf", screen = in + ".screen.emf";
  ASSERT_EQ(run({"-o", model, in}).status, 0);
  ASSERT_EQ(run({"--display", "1024,768,271,203,96,96", "-o", screen, in}).status, 0);
  EXPECT_EQ(emf_display_words(read_file(model)), (std::vector<int32_t>{1920, 1440, 508, 381}));
  EXPECT_EQ(emf_display_words(read_file(screen)), (std::vector<int32_t>{1024, 768, 271, 203}));
}

TEST(Cli, OutputBesideTheInputReplacesOnlyTheLeafsExtension) {
  std::string folder = testing::TempDir() + "cli.v2";
  std::filesystem::create_directories(folder);
  std::string plain = copy_to_temp(image("rose-256.bmp"), "cli.v2/picture");
  CliRun r = run({plain});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(exists(folder + "/picture.emf"));

  std::string named_emf = copy_to_temp(image("rose-256.bmp"), "cli.v2/picture.EMF");
  std::string before = read_file(named_emf);
  r = run({named_emf});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("would replace the input"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(named_emf), before);
  std::filesystem::remove_all(folder);
}

#ifndef _WIN32
// Linux file names may hold quotes and angle brackets: they are file names,
// not references to expand.
TEST(Cli, PathsAreOpenedExactlyAsGiven) {
  std::string odd = copy_to_temp(image("rose-256.bmp"), "cli \"<odd>\" 'name'.bmp");
  std::string svg = testing::TempDir() + "cli \"<odd>\" 'name'.svg";
  remove(svg.c_str());
  CliRun r = run({"--format", "svg", odd});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(exists(svg));
  remove(svg.c_str());
  remove(odd.c_str());
}

// A backslash is an ordinary character of a Linux file name, not a folder
// separator: the file is read and written under exactly that name.
TEST(Cli, ABackslashInALinuxNameIsPartOfTheName) {
  std::string odd = copy_to_temp(image("rose-256.bmp"), "cli back\\slash.bmp");
  std::string emf = testing::TempDir() + "cli back\\slash.emf";
  remove(emf.c_str());
  CliRun r = run({odd});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(exists(emf));
  remove(emf.c_str());
  remove(odd.c_str());
}

TEST(Cli, OutputThatCannotBeWrittenFails) {
  FILE *full = fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::string args[] = {"zarir-trace", "--format", "pathlist", image("rose-256.bmp")};
  char *argv[4];
  for (int i = 0; i < 4; i++) argv[i] = &args[i][0];
  FILE *err = tmpfile();
  EXPECT_EQ(tracer_main_cli(4, argv, full, err), 1);
  fclose(err);
  fclose(full);
}
#endif

}  // namespace
