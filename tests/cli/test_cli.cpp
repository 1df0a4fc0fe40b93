// zarir-trace driven through its main routine: options, exit status,
// messages, outputs beside the input and the path-list dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/tracer.h"
#include "engine/pathlist.h"
#include "services/memblock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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

// A folder of the test's own under the temporary folder, emptied first.
std::string fresh_folder(const std::string &leaf) {
  std::string folder = testing::TempDir() + leaf;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// The save's temporary files ("~zarir-NN.tmp") left in a folder.
int temporaries_in(const std::string &folder) {
  int n = 0;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().rfind("~zarir-", 0) == 0) n++;
  return n;
}

void write_file(const std::string &path, const std::string &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

bool is_emf(const std::string &bytes) { return bytes.size() > 44 && bytes.substr(40, 4) == " EMF"; }
bool is_svg(const std::string &bytes) { return bytes.rfind("<?xml", 0) == 0; }

// A BMP file's bytes: 40-byte header, the given colour count, then data.
std::string bmp_bytes(int32_t width, int32_t height, int bits, int compression, int colours,
                      const std::string &data) {
  std::string b;
  auto u16 = [&](uint32_t v) { b += (char)(v & 255), b += (char)(v >> 8 & 255); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  uint32_t offset = 54 + 4 * colours;
  b += "BM";
  u32(offset + (uint32_t)data.size()), u32(0), u32(offset), u32(40);
  u32((uint32_t)width), u32((uint32_t)height), u16(1), u16((uint32_t)bits);
  u32((uint32_t)compression), u32((uint32_t)data.size()), u32(0), u32(0), u32((uint32_t)colours);
  u32(0);
  for (int i = 0; i < colours; i++) u32((uint32_t)(i * 0x010307));
  return b + data;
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
      // Contradictions, and options that would have no effect.
      {{"--format", "svg", "-o", "x.emf", "a.bmp"}, "-o x.emf names an EMF file, but --format svg"},
      {{"--format", "emf", "-o", "x.SVG", "a.bmp"}, "names an SVG file, but --format emf"},
      {{"--info", "-o", "x.emf", "a.bmp"}, "--info reads only the header and writes nothing: -o"},
      {{"--exact", "--info", "a.bmp"}, "has no effect with it"},
      {{"--info", "--format", "svg", "a.bmp"}, "--format has no effect with it"},
      {{"--display", "1024,768,271,203,96,96", "--format", "svg", "a.bmp"}, "no effect on an SVG"},
      {{"--display", "1024,768,271,203,96,96", "-o", "x.svg", "a.bmp"}, "no effect on an SVG"},
      {{"-o", "a.emf", "-o", "b.emf", "a.bmp"}, "-o is given twice (a.emf and b.emf)"},
      {{"-o", "-", "a.bmp", "b.bmp"}, "-o takes one input file"},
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

// --info shows the file's own kind, from its header alone.
TEST(Cli, InfoNamesTheFormat) {
  CliRun r = run({"--info", decode_fixture("ring-rgba16.png"), decode_fixture("ring.gif")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  Format:           PNG, 16-bit RGB with alpha\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  Colours:          16 million\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  Format:           GIF, 2-bit palette\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  Colours:          4\n"), std::string::npos) << r.out;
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
// else to one chosen; --info tells its depth.
TEST(Cli, TrueColourPicturesAreReducedToTheColoursAsked) {
  std::string rgb24 = bmpsuite("g/rgb24.bmp");
  CliRun info = run({"--info", rgb24});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Bits per pixel:   24\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Colours:          16 million"), std::string::npos) << info.out;
  for (int colours : {2, 5, 12}) {
    CliRun r = run({"--colours", std::to_string(colours), "--format", "pathlist", rgb24});
    ASSERT_EQ(r.status, 0) << r.err;
    size_t traced = dump_colours(r.out).size();
    EXPECT_GE(traced, 2u) << colours;
    EXPECT_LE(traced, (size_t)colours) << colours;
  }
  CliRun automatic = run({"--format", "pathlist", rgb24});
  ASSERT_EQ(automatic.status, 0) << automatic.err;
  EXPECT_GE(dump_colours(automatic.out).size(), 2u);

  // A palette picture is traced in its own colours whatever --colours says.
  std::string rose = image("rose-256.bmp");
  EXPECT_EQ(run({"--colours", "2", "--format", "pathlist", rose}).out,
            run({"--format", "pathlist", rose}).out);
}

// The SVG outline: a picture reduced from true colour gets the wide one
// that covers the slivers between its small regions, unless it has
// transparent areas (the wide one would paint into them); a palette picture
// the one-pixel hairline, the exact trace none.
TEST(Cli, SvgOutlineFollowsThePicture) {
  struct Row {
    std::vector<std::string> options;
    std::string picture;
    const char *style;  // null: no outline at all
  };
  const Row rows[] = {
      {{}, bmpsuite("g/rgb24.bmp"), "<style>path{stroke-width:2}</style>"},
      {{}, bmpsuite("q/rgba32-1.bmp"), "<style>path{vector-effect:non-scaling-stroke}</style>"},
      {{"--colours", "5"}, bmpsuite("g/rgb24.bmp"), "<style>path{stroke-width:2}</style>"},
      {{}, image("rose-256.bmp"), "<style>path{vector-effect:non-scaling-stroke}</style>"},
      {{"--exact"}, bmpsuite("g/rgb24.bmp"), nullptr},
  };
  std::string svg = testing::TempDir() + "cli-outline.svg";
  for (const Row &row : rows) {
    std::vector<std::string> args = row.options;
    for (const char *a : {"--format", "svg", "-o"}) args.push_back(a);
    args.push_back(svg);
    args.push_back(row.picture);
    CliRun r = run(args);
    ASSERT_EQ(r.status, 0) << row.picture << ": " << r.err;
    std::string text = read_file(svg);
    if (row.style) {
      EXPECT_NE(text.find(row.style), std::string::npos) << row.picture << ":\n" << text;
      EXPECT_NE(text.find(" stroke=\"#"), std::string::npos) << row.picture;
    } else {
      EXPECT_EQ(text.find("stroke"), std::string::npos) << row.picture << ":\n" << text;
    }
  }
  remove(svg.c_str());
}

// A picture with an alpha channel is read and traced.
TEST(Cli, PicturesWithAlphaAreTraced) {
  CliRun r = run({"--info", bmpsuite("q/rgba32-1.bmp")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Bits per pixel:   32\n"), std::string::npos) << r.out;
  r = run({"--format", "pathlist", bmpsuite("q/rgba32-1.bmp")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_GE(dump_colours(r.out).size(), 2u);
}

// The path-list dump's paths: for each, its colour line and its figures
// (PL_MOVE entries).
struct DumpPath {
  std::string colour;
  int figures;
};
std::vector<DumpPath> dump_paths(const std::string &dump) {
  std::vector<DumpPath> paths;
  std::string colour;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("COLOUR ", 0) == 0) colour = line;
    if (line == "PATH_START") paths.push_back(DumpPath{colour, 0});
    if (line.rfind("MOVE ", 0) == 0 && !paths.empty()) paths.back().figures++;
  }
  return paths;
}

// A ring round a transparent centre, from a PNG with tRNS, a GIF with a
// transparent index and a 32-bit BMP with an alpha mask, by either trace:
// two paths (the ground and the ring), each with the centre cut out as a
// second figure, and none in the centre's colour (0x40C050, alpha 0).
TEST(Cli, ATransparentCentreIsCutFromTheRingAndTheGround) {
  for (const char *name : {"ring-pal8.png", "ring-interlaced.gif", "ring-alpha.bmp"}) {
    for (const std::vector<std::string> &mode :
         {std::vector<std::string>{"--threads", "2"}, std::vector<std::string>{"--exact"}}) {
      SCOPED_TRACE(std::string(name) + " " + mode[0]);
      // The BMP is reduced from true colour, which merges regions of
      // fewer than 32 pixels by default: the 13-pixel centre too.
      std::vector<std::string> args = {"--format", "pathlist", "--filter-speckle", "0"};
      args.insert(args.end(), mode.begin(), mode.end());
      args.push_back(decode_fixture(name));
      CliRun r = run(args);
      ASSERT_EQ(r.status, 0) << r.err;
      std::vector<DumpPath> paths = dump_paths(r.out);
      ASSERT_EQ(paths.size(), 2u) << r.out;
      for (const DumpPath &p : paths) {
        EXPECT_EQ(p.figures, 2) << p.colour << "\n" << r.out;
        EXPECT_NE(p.colour, "COLOUR " + std::to_string((int32_t)0x50C04000) + " " +
                                std::to_string((int32_t)0x50C04000));
      }
    }
  }
  // Without the alpha the centre is a third path, of one figure.
  CliRun r = run({"--format", "pathlist", decode_fixture("ring-opaque-pal8.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<DumpPath> paths = dump_paths(r.out);
  ASSERT_EQ(paths.size(), 3u) << r.out;
  for (const DumpPath &p : paths) EXPECT_EQ(p.figures, 1) << r.out;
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

// The output's extension picks the format when --format does not, and -o -
// streams the very bytes the file would hold.
TEST(Cli, TheOutputsExtensionOrStandardOutput) {
  std::string folder = fresh_folder("cli-format");
  std::string in = copy_to_temp(image("rose-256.bmp"), "cli-format/in.bmp");
  struct Row {
    std::vector<std::string> options;  // then -o <folder>/<leaf> in
    const char *leaf;
    bool svg;
  };
  const Row rows[] = {
      {{}, "x.svg", true},
      {{}, "x.SVG", true},
      {{}, "x.emf", false},
      {{}, "x.wmf", false},  // neither: the default
      {{}, "noextension", false},
      {{"--format", "svg"}, "x.txt", true},
      {{"--format", "svg"}, "x.svg", true},
  };
  for (const Row &row : rows) {
    std::vector<std::string> args = row.options;
    std::string out = folder + "/" + row.leaf;
    args.insert(args.end(), {"-o", out, in});
    CliRun r = run(args);
    EXPECT_EQ(r.status, 0) << row.leaf << ": " << r.err;
    std::string bytes = read_file(out);
    EXPECT_TRUE(row.svg ? is_svg(bytes) : is_emf(bytes)) << row.leaf;
    remove(out.c_str());
  }
  struct Stream {
    std::vector<std::string> streamed, written;
    std::string file;  // what written writes; empty: its standard output
  };
  const Stream streams[] = {
      {{"-o", "-", in}, {"-o", folder + "/s.emf", in}, folder + "/s.emf"},
      {{"--format", "svg", "-o", "-", in}, {"-o", folder + "/s.svg", in}, folder + "/s.svg"},
      {{"--exact", "-o", "-", in}, {"--exact", "-o", folder + "/e.emf", in}, folder + "/e.emf"},
      {{"--format", "pathlist", "-o", "-", in}, {"--format", "pathlist", in}, ""},
  };
  for (const Stream &row : streams) {
    CliRun streamed = run(row.streamed);
    CliRun written = run(row.written);
    EXPECT_EQ(streamed.status, 0) << streamed.err;
    EXPECT_EQ(written.status, 0) << written.err;
    std::string expected = row.file.empty() ? written.out : read_file(row.file);
    EXPECT_FALSE(expected.empty()) << row.file;
    EXPECT_TRUE(streamed.out == expected) << row.file;
  }
  EXPECT_EQ(temporaries_in(folder), 0);
  std::filesystem::remove_all(folder);
}

// -o naming the input, however it is written, is refused and the input
// kept: the files are compared, not the names.
TEST(Cli, AnOutputThatIsTheInputIsRefused) {
  std::string folder = fresh_folder("cli-same");
  std::string in = copy_to_temp(image("rose-256.bmp"), "cli-same/a.bmp");
  std::filesystem::create_directories(folder + "/sub");
  const std::string picture = read_file(in);
  std::error_code failed;
  std::filesystem::create_hard_link(in, folder + "/hard.bmp", failed);
  ASSERT_FALSE(failed) << failed.message();
  std::vector<std::string> rows = {in, folder + "/./a.bmp", folder + "/sub/../a.bmp",
                                   folder + "/hard.bmp"};
#ifdef _WIN32
  // Names that differ only in letter case name the same file.
  rows.push_back(folder + "/A.BMP");
  rows.push_back(folder + "\\a.bmp");
#else
  std::filesystem::create_symlink("a.bmp", folder + "/link.bmp", failed);
  ASSERT_FALSE(failed) << failed.message();
  rows.push_back(folder + "/link.bmp");
#endif
  // And relative to the current folder, as a user types it.
  std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  for (const char *relative : {"a.bmp", "./a.bmp", "sub/../a.bmp"}) {
    CliRun r = run({"-o", relative, "a.bmp"});
    EXPECT_EQ(r.status, 1) << relative;
    EXPECT_NE(r.err.find("is this input itself"), std::string::npos) << relative << ": " << r.err;
  }
  std::filesystem::current_path(was);
  for (const std::string &row : rows) {
    CliRun r = run({"-o", row, in});
    EXPECT_EQ(r.status, 1) << row;
    EXPECT_NE(r.err.find("the output " + row + " is this input itself"), std::string::npos)
        << row << ": " << r.err;
  }
  EXPECT_TRUE(read_file(in) == picture);
  EXPECT_EQ(temporaries_in(folder), 0);

  // Two inputs whose outputs meet: the second is refused, the first kept.
  // An output that would replace another input of the run is refused too.
  std::string twin = copy_to_temp(image("logo-16.bmp"), "cli-same/a.dib");
  CliRun r = run({in, twin});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("was written for an earlier input"), std::string::npos) << r.err;
  std::string first = read_file(folder + "/a.emf");
  EXPECT_TRUE(is_emf(first));
  std::string named_emf = copy_to_temp(image("logo-16.bmp"), "cli-same/b.emf");
  std::string b = copy_to_temp(image("rose-256.bmp"), "cli-same/b.bmp");
  r = run({b, named_emf});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("would replace the input " + named_emf), std::string::npos) << r.err;
  EXPECT_TRUE(read_file(named_emf) == read_file(image("logo-16.bmp")));
  std::filesystem::remove_all(folder);
}

// What is at the output path decides: a regular file is replaced (keeping
// its permissions), a link's target is written; anything else is refused
// and left exactly as it was, with no temporary file left behind.
TEST(Cli, OnlyARegularFileIsReplaced) {
  std::string folder = fresh_folder("cli-kinds");
  std::string in = copy_to_temp(image("rose-256.bmp"), "cli-kinds/in.bmp");
  struct Row {
    const char *what;
    std::string path;
    const char *refusal;  // part of the message, or null: written
    std::function<void()> check;
  };
  std::vector<Row> rows;
  std::string readonly = folder + "/readonly.emf";
  write_file(readonly, "old");
  std::string hard = folder + "/hard.emf";
  write_file(hard, "old");
  std::filesystem::create_hard_link(hard, folder + "/hard2.emf");
  std::string plain = folder + "/plain.emf";
  write_file(plain, "old");
  rows.push_back({"a plain file", plain, nullptr, [&] { EXPECT_TRUE(is_emf(read_file(plain))); }});
  rows.push_back({"a folder", folder, "it is a folder", nullptr});
  rows.push_back(
      {"in a missing folder", folder + "/none/x.emf", "its folder does not exist", nullptr});
  rows.push_back({"a file with two names", hard, "2 names (hard links)", [&] {
                    EXPECT_EQ(read_file(hard), "old");
                    EXPECT_EQ(read_file(folder + "/hard2.emf"), "old");
                  }});
#ifdef _WIN32
  SetFileAttributesA(readonly.c_str(), FILE_ATTRIBUTE_READONLY);
  rows.push_back(
      {"a read-only file", readonly, "read-only", [&] { EXPECT_EQ(read_file(readonly), "old"); }});
  rows.push_back({"the NUL device", "NUL", "a device, a pipe or a socket", nullptr});
  std::string hidden = folder + "/hidden.emf";
  write_file(hidden, "old");
  SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);
  rows.push_back({"a hidden file", hidden, nullptr, [&] {
                    EXPECT_TRUE(is_emf(read_file(hidden)));
                    EXPECT_NE(GetFileAttributesA(hidden.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
                  }});
#else
  chmod(readonly.c_str(), 0444);
  rows.push_back(
      {"a read-only file", readonly, "read-only", [&] { EXPECT_EQ(read_file(readonly), "old"); }});
  std::string mode600 = folder + "/private.emf";
  write_file(mode600, "old");
  chmod(mode600.c_str(), 0600);
  rows.push_back({"a mode-600 file", mode600, nullptr, [&] {
                    EXPECT_TRUE(is_emf(read_file(mode600)));
                    struct stat st;
                    ASSERT_EQ(stat(mode600.c_str(), &st), 0);
                    EXPECT_EQ(st.st_mode & 07777, 0600u);
                  }});
  std::string target = folder + "/target.emf", link = folder + "/link.emf";
  write_file(target, "old");
  symlink("target.emf", link.c_str());
  rows.push_back({"a symbolic link", link, nullptr, [&] {
                    EXPECT_TRUE(std::filesystem::is_symlink(link));
                    EXPECT_TRUE(is_emf(read_file(target)));
                  }});
  std::string fifo = folder + "/fifo.emf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  rows.push_back({"a FIFO", fifo, "a device, a pipe or a socket",
                  [&] { EXPECT_TRUE(std::filesystem::is_fifo(fifo)); }});
  // Devices. The superuser could rename over /dev itself, so it gets
  // device nodes of its own in the folder (the same devices); anyone else
  // tries the real ones, which a faulty program could not replace anyway.
  for (const char *device : {"null", "full"}) {
    std::string path = std::string("/dev/") + device;
    if (geteuid() == 0) {
      struct stat st;
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      ASSERT_TRUE(S_ISCHR(st.st_mode)) << path << " is not a device on this machine";
      path = folder + "/" + device;
      ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0666, st.st_rdev), 0) << path;
    }
    rows.push_back({device, path, "a device, a pipe or a socket",
                    [path] { EXPECT_TRUE(std::filesystem::is_character_file(path)) << path; }});
  }
#endif
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    CliRun r = run({"-o", row.path, in});
    if (row.refusal) {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(row.refusal), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
    }
    if (row.check) row.check();
    EXPECT_EQ(temporaries_in(folder), 0);
  }
#ifdef _WIN32
  SetFileAttributesA(readonly.c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
  std::filesystem::remove_all(folder);
}

// A few hundred bytes claiming a huge run-length picture: refused at once,
// and nothing large is ever asked for; --info reads only the header.
TEST(Cli, AHostileRunLengthFileCostsNothing) {
  std::string folder = fresh_folder("cli-hostile");
  struct Row {
    const char *leaf;
    std::string bytes;
    const char *size;
  };
  const Row rows[] = {
      {"rle8.bmp", bmp_bytes(46000, 46000, 8, 1, 256, ""), "X 46000 Y 46000"},
      {"rle4.bmp", bmp_bytes(92000, 46000, 4, 2, 16, std::string("\0\1", 2)), "X 92000 Y 46000"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.leaf);
    std::string path = folder + "/" + row.leaf;
    write_file(path, row.bytes);
    memory_refuse_from(0);
    CliRun r = run({path});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("of run-length data cannot describe"), std::string::npos) << r.err;
    EXPECT_LT(memory_largest_request(), 1 << 20);
    memory_refuse_from(0);
    r = run({"--info", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(row.size), std::string::npos) << r.out;
    EXPECT_LT(memory_largest_request(), 1 << 20);
  }
  // A file cut short says where.
  std::string cut = read_file(image("rose-256.bmp"));
  write_file(folder + "/cut.bmp", cut.substr(0, cut.size() - 100));
  CliRun r = run({folder + "/cut.bmp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("The file ends early"), std::string::npos) << r.err;
  std::filesystem::remove_all(folder);
}

// System errors speak the platform's own terms.
TEST(Cli, ErrorsNameThePlatformsOwnCalls) {
  std::string missing = testing::TempDir() + "cli-no-such.bmp";
  CliRun r = run({missing});
  EXPECT_EQ(r.status, 1);
#ifdef _WIN32
  EXPECT_NE(r.err.find("(CreateFile) (2)"), std::string::npos) << r.err;
#else
  EXPECT_NE(r.err.find("No such file or directory. (open) (ENOENT) (" + missing + ")"),
            std::string::npos)
      << r.err;
#endif
}

#ifndef _WIN32
// Linux takes paths far beyond Windows' 259 characters.
TEST(Cli, LongLinuxPathsAreTakenAsTheyAre) {
  std::string folder = fresh_folder("cli-long");
  std::string deep = folder;
  while (deep.size() < 600) deep += "/" + std::string(60, 'd');
  std::filesystem::create_directories(deep);
  std::string in = deep + "/picture.bmp";
  write_file(in, read_file(image("rose-256.bmp")));
  CliRun r = run({in});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(is_emf(read_file(deep + "/picture.emf")));
  r = run({"--format", "svg", "-o", deep + "/other.svg", in});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(is_svg(read_file(deep + "/other.svg")));
  std::filesystem::remove_all(folder);
}

// A picture from a pipe is read from start to end; no seek is needed.
TEST(Cli, APictureFromAPipeTracesAsTheFileDoes) {
  std::string picture = read_file(image("rose-256.bmp"));
  ASSERT_LT(picture.size(), 60000u) << "must fit the pipe's buffer";
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], picture.data(), picture.size()), (ssize_t)picture.size());
  close(ends[1]);
  CliRun piped = run({"--format", "pathlist", "/dev/fd/" + std::to_string(ends[0])});
  close(ends[0]);
  CliRun file = run({"--format", "pathlist", image("rose-256.bmp")});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(piped.out == file.out);
}

// ---------------------------------------------------------------- signals

// An 8-bit picture of 3 x 3 blobs in 16 colours: many small regions, so
// tracing it takes seconds, long after the test has sent its signal.
std::string blobs_bmp(int32_t side) {
  int32_t stride = (side + 3) & ~3;
  std::string pixels((size_t)stride * side, '\0');
  for (int32_t y = 0; y < side; y++)
    for (int32_t x = 0; x < side; x++) {
      uint32_t v = ((uint32_t)(x / 3) * 2654435761u) ^ ((uint32_t)(y / 3) * 40503u);
      pixels[(size_t)y * stride + x] = (char)((v * 2246822519u >> 13) & 15);
    }
  return bmp_bytes(side, side, 8, 0, 16, pixels);
}

// Starts zarir-trace with the arguments, in a process group of its own;
// with ignore_interrupt it starts with SIGINT ignored, as a background job.
pid_t start_trace(const std::vector<std::string> &args, bool ignore_interrupt,
                  const std::string &shell_script = "") {
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (ignore_interrupt) signal(SIGINT, SIG_IGN);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    if (!shell_script.empty()) {
      execl("/bin/bash", "bash", "-c", shell_script.c_str(), (char *)nullptr);
      _exit(127);
    }
    std::vector<char *> argv = {(char *)ZARIR_TRACE_PROGRAM};
    for (const std::string &a : args) argv.push_back((char *)a.c_str());
    argv.push_back(nullptr);
    execv(ZARIR_TRACE_PROGRAM, argv.data());
    _exit(127);
  }
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Ctrl+C, kill and a closed terminal: the trace stops, the earlier output
// is untouched, no temporary file stays, and the program ends by the signal
// (the shell sees 128 + its number, 130 for Ctrl+C).
TEST(CliSignals, EndingSignalsCleanUpAndEndByTheSignal) {
  std::string folder = fresh_folder("cli-signals");
  std::string in = folder + "/blobs.bmp", out = folder + "/blobs.emf";
  write_file(in, blobs_bmp(800));
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    write_file(out, "old");
    pid_t pid = start_trace({"-o", out, in}, false);
    ASSERT_GT(pid, 0);
    usleep(300 * 1000);
    kill(pid, number);
    int status = wait_for(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << std::hex << status;
    EXPECT_EQ(read_file(out), "old");
    EXPECT_EQ(temporaries_in(folder), 0);
  }
  std::filesystem::remove_all(folder);
}

// A SIGINT that was ignored when the program started stays ignored (a
// background job); the program still ends by SIGTERM.
TEST(CliSignals, AnIgnoredInterruptStaysIgnored) {
  std::string folder = fresh_folder("cli-ignored");
  std::string in = folder + "/blobs.bmp";
  write_file(in, blobs_bmp(800));
  pid_t pid = start_trace({"-o", folder + "/blobs.emf", in}, true);
  ASSERT_GT(pid, 0);
  usleep(300 * 1000);
  kill(pid, SIGINT);
  usleep(200 * 1000);
  kill(pid, SIGTERM);
  int status = wait_for(pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << std::hex << status;
  EXPECT_EQ(temporaries_in(folder), 0);
  std::filesystem::remove_all(folder);
}

// Ctrl+C in a shell loop reaches the shell and the program together; the
// program ends by SIGINT, so the shell stops the loop instead of going on
// to the next file.
TEST(CliSignals, CtrlCStopsAShellLoop) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash";
  std::string folder = fresh_folder("cli-loop");
  write_file(folder + "/1.bmp", blobs_bmp(800));
  write_file(folder + "/2.bmp", read_file(image("rose-256.bmp")));
  std::string script = "cd '" + folder + "' && for f in 1.bmp 2.bmp; do '" + ZARIR_TRACE_PROGRAM +
                       "' \"$f\"; done; echo done > loop-ended";
  pid_t shell = start_trace({}, false, script);
  ASSERT_GT(shell, 0);
  usleep(500 * 1000);
  kill(-shell, SIGINT);  // the whole group, as the terminal does
  int status = wait_for(shell);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << std::hex << status;
  EXPECT_FALSE(exists(folder + "/2.emf")) << "the loop went on";
  EXPECT_FALSE(exists(folder + "/loop-ended"));
  EXPECT_EQ(temporaries_in(folder), 0);
  std::filesystem::remove_all(folder);
}
#endif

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
