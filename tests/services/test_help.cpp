/*
 * Checks loading help texts for windows and controls, from a byte buffer or from a file, and
 * looking them up by window number and control number. window_number turns the window names in the
 * lines, ignoring case, into the numbers in the enum and gives 0 for any other name. help_lookup
 * then answers from the tables the loads built. The fixture clears the tables before and after
 * each test and counts live memory blocks, so a test fails if help_forget leaves any table
 * allocated. load_file first writes the bytes into a test folder, so the file reader's own line
 * handling is used.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/help.h"
#include "services/memblock.h"
#include "services/text.h"
#include "tests/support/support.h"

namespace {

// The tracer's template numbers of the windows the help files name.
enum { BITMAP = 257, VECTOR = 258, ZOOM = 260, SETTINGS = 261 };

int32_t window_number(const char *name) {
  static const struct {
    const char *name;
    int32_t number;
  } windows[] = {{"bitmap", BITMAP}, {"vector", VECTOR}, {"ZOOM", ZOOM}, {"Settings", SETTINGS}};
  for (const auto &w : windows)
    if (text_compare_nocase(name, w.name) == 0) return w.number;
  // 0 marks a name with no window; its lines are skipped, as the "Nowhere" case shows.
  return 0;
}

// A lookup and the text it must give (null: none).
struct Lookup {
  int32_t window, control;
  // A null text means the lookup must find no help.
  const char *text;
};

class Help : public testing::Test {
 protected:
  void SetUp() override {
    help_forget();
    live_ = memory_live_blocks();
  }
  void TearDown() override {
    help_forget();
    // Lifting any refusal a test left switched on lets the block count be compared under normal
    // allocation.
    memory_refuse_from(0);
    EXPECT_EQ(memory_live_blocks(), live_) << "the tables are all freed";
  }
  ErrorBlock *load(const std::string &bytes) {
    return helpfile_load_memory(bytes.data(), static_cast<int64_t>(bytes.size()), window_number);
  }
  ErrorBlock *load_file(const std::string &bytes) {
    folder_.write("IntHelp.txt", bytes);
    return helpfile_load(folder_.path().c_str(), "IntHelp.txt", window_number);
  }
  static void expect(const std::vector<Lookup> &lookups, const std::string &what) {
    for (const Lookup &l : lookups) {
      const char *got = help_lookup(l.window, l.control);
      // The message after << is built only when the check fails, that is when got is not null, so
      // streaming it is never given a null pointer.
      if (!l.text)
        EXPECT_EQ(got, nullptr) << what << ": window " << l.window << " control " << l.control
                                << " gave \"" << got << "\"";
      else
        EXPECT_STREQ(got, l.text) << what << ": window " << l.window << " control " << l.control;
    }
  }
  TestFolder folder_;
  int64_t live_ = 0;
};

TEST_F(Help, LinesBecomeTheTextsOfTheirWindowsAndControls) {
  // Some traces from the cases below. "10x10" reads as control 1010, because only digits count. A
  // control written as 255 becomes the window's own entry, found with -1, and 254 answers any
  // control without its own text, as 1001 shows. "|M" decodes to a carriage return and "||" to a
  // bar. A line with no colon ends the loading early, yet the load still returns null.
  const struct {
    const char *what;
    const char *file;
    std::vector<Lookup> lookups;
  } cases[] = {
      {"two controls before one colon",
       "Settings,1,2:Both buttons\n",
       {{SETTINGS, 1, "Both buttons"}, {SETTINGS, 2, "Both buttons"}, {SETTINGS, 3, nullptr}}},
      {"the first of two lines for one control wins",
       "Settings,1:First\nSettings,1:Second\nSettings,2:Other\n",
       {{SETTINGS, 1, "First"}, {SETTINGS, 2, "Other"}}},
      {"a line for an unknown window is ignored and later lines load",
       "Nowhere,1:Lost\nSettings,1:Kept\n",
       {{SETTINGS, 1, "Kept"}}},
      {"a line without a colon stops the loading",
       "Settings,1:One\nSettings,2\nSettings,3:Three\nZoom,1:Zoom\n",
       {{SETTINGS, 1, "One"}, {SETTINGS, 2, nullptr}, {SETTINGS, 3, nullptr}, {ZOOM, 1, nullptr}}},
      {"an aborted line of a known window keeps its entries closed",
       "Settings,1:One\nZoom,5:Five\nSettings,5,6\n",
       {{SETTINGS, 5, nullptr}, {SETTINGS, 6, nullptr}, {SETTINGS, 1, "One"}, {ZOOM, 5, "Five"}}},
      {"an aborted line of a new window leaves no index row",
       "Zoom,5:Five\nSettings,5\n",
       {{SETTINGS, 5, nullptr}, {SETTINGS, -1, nullptr}, {ZOOM, 5, "Five"}}},
      {"-1 is the window itself",
       "bitmap,-1:Bitmap image\nvector,-1:Vector image\n",
       {{BITMAP, -1, "Bitmap image"},
        {BITMAP, 1, nullptr},
        {VECTOR, -1, "Vector image"},
        {VECTOR, 1, nullptr}}},
      {"255 is the window itself, 254 any control",
       "Zoom,1007:Custom\nZoom,255:Zoom\nZoom,254:Any\n",
       {{ZOOM, 1007, "Custom"}, {ZOOM, -1, "Zoom"}, {ZOOM, 1001, "Any"}}},
      {"only the digits of a number count",
       "Settings,10x10:Ten ten\n",
       {{SETTINGS, 1010, "Ten ten"}}},
      {"a window's later lines go behind its entries, not into the next window's",
       "Settings,1:One\nZoom,1:Zoom one\nSettings,2:Two\nZoom,2:Zoom two\n",
       {{SETTINGS, 1, "One"},
        {SETTINGS, 2, "Two"},
        {ZOOM, 1, "Zoom one"},
        {ZOOM, 2, "Zoom two"},
        {SETTINGS, 3, nullptr}}},
      {"windows given in any order are found",
       "Settings,1:S\nZoom,1:Z\nvector,1:V\nbitmap,1:B\n",
       {{BITMAP, 1, "B"}, {VECTOR, 1, "V"}, {ZOOM, 1, "Z"}, {SETTINGS, 1, "S"}}},
      {"comments, blank lines, tabs and leading spaces",
       "// comment\n/also\n\n\t  SETTINGS,1:Spaced\tout\n",
       {{SETTINGS, 1, "Spaced out"}}},
      {"bar escapes are decoded", "Settings,1:One|MTwo||\n", {{SETTINGS, 1, "One\rTwo|"}}},
      {"line ends of every kind",
       "Settings,1:A\r\nSettings,2:B\rSettings,3:C\n\rSettings,4:D",
       {{SETTINGS, 1, "A"}, {SETTINGS, 2, "B"}, {SETTINGS, 3, "C"}, {SETTINGS, 4, "D"}}},
  };
  for (const auto &c : cases) {
    // Earlier texts win over later ones, so without clearing the tables a previous case's entries
    // would answer this case's lookups.
    help_forget();
    ASSERT_EQ(load(c.file), nullptr) << c.what;
    expect(c.lookups, c.what);
  }
}

TEST_F(Help, AWindowWithoutEntriesHasNoHelp) {
  EXPECT_EQ(help_lookup(SETTINGS, 1), nullptr) << "nothing loaded";
  ASSERT_EQ(load("Zoom,1:Z\n"), nullptr);
  // Loading only a Zoom line creates no Settings entries, so neither a control nor the window
  // itself finds help.
  EXPECT_EQ(help_lookup(SETTINGS, 1), nullptr);
  EXPECT_EQ(help_lookup(SETTINGS, -1), nullptr);
}

TEST_F(Help, ALaterFileAddsBehindTheWindowsEntries) {
  ASSERT_EQ(load("Settings,1:First file\nZoom,1:Zoom\n"), nullptr);
  // The second file's Settings,1 goes behind the first file's entry, so the first text still
  // answers. Settings,2 and the new bitmap window are added.
  ASSERT_EQ(load("Settings,1:Second file\nSettings,2:Two\nbitmap,-1:Bitmap\n"), nullptr);
  expect({{SETTINGS, 1, "First file"},
          {SETTINGS, 2, "Two"},
          {ZOOM, 1, "Zoom"},
          {ZOOM, 2, nullptr},
          {BITMAP, -1, "Bitmap"}},
         "two files");
}

TEST_F(Help, LongLinesAreCut) {
  std::string text(1100, 'x');
  // In memory the rest of a long line is dropped; from a file it is read as
  // a further line (a window name of x's, which no template has).
  ASSERT_EQ(load("Settings,1:" + text + "\nSettings,2:Two\n"), nullptr);
  // Lines are cut at 1023 characters. "Settings,1:" takes 11 of them, leaving 1012 x's as the
  // text.
  EXPECT_EQ(std::string(help_lookup(SETTINGS, 1)), std::string(1023 - 11, 'x'));
  EXPECT_STREQ(help_lookup(SETTINGS, 2), "Two");
  help_forget();
  ASSERT_EQ(load_file("Settings,1:" + text + "\nSettings,2:Two\n"), nullptr);
  // The leftover x's from the file are read as a line of their own. Its window name is unknown and
  // it is skipped, so Settings,2 still loads.
  EXPECT_EQ(std::string(help_lookup(SETTINGS, 1)), std::string(1023 - 11, 'x'));
  EXPECT_STREQ(help_lookup(SETTINGS, 2), "Two");
}

TEST_F(Help, AFileIsReadLineByLineAndItsUnfinishedLastLineIsNotUsed) {
  ASSERT_EQ(load_file("Settings,1:One\r\nSettings,2:Two"), nullptr);
  EXPECT_STREQ(help_lookup(SETTINGS, 1), "One");
  EXPECT_EQ(help_lookup(SETTINGS, 2), nullptr) << "no line end: not used";
  help_forget();
  ASSERT_EQ(load("Settings,1:One\r\nSettings,2:Two"), nullptr);
  EXPECT_STREQ(help_lookup(SETTINGS, 2), "Two") << "in memory the data's end ends the line";
}

TEST_F(Help, AMissingFileIsError28) {
  ErrorBlock *e = helpfile_load(folder_.path().c_str(), "NoHelp.txt", window_number);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 28);
  ASSERT_EQ(load("Settings,1:Kept\n"), nullptr);
  EXPECT_NE(helpfile_load(folder_.path().c_str(), "NoHelp.txt", window_number), nullptr);
  EXPECT_STREQ(help_lookup(SETTINGS, 1), "Kept") << "tables loaded before stay";
}

TEST_F(Help, ATextOf300CharactersIsKeptWhole) {
  std::string text(300, 'h');
  ASSERT_EQ(load("Settings,1:" + text + "\n"), nullptr);
  EXPECT_EQ(std::string(help_lookup(SETTINGS, 1)), text) << "the popup cuts it, not the tables";
}

TEST_F(Help, RefusedMemoryStopsTheLoadingAndKeepsWhatCameBefore) {
  // Enough lines to grow every table past its first step.
  std::string file;
  std::vector<Lookup> lookups;
  static std::vector<std::string> texts;
  // As a static, texts keeps its strings if the test runs again, so it is emptied first.
  texts.clear();
  // Each text has one more y than the one before, so the lines differ in length and the text
  // storage has to grow several times.
  for (int i = 0; i < 60; i++)
    texts.push_back("Text number " + std::to_string(i) + " " +
                    std::string(static_cast<size_t>(i), 'y'));
  for (int i = 0; i < 60; i++) {
    // Lines rotate over three windows, and each line names two controls, i and i + 100, before one
    // colon. Every line therefore adds two entries to one window.
    const char *window = i % 3 == 0 ? "Settings" : i % 3 == 1 ? "Zoom" : "bitmap";
    file += std::string(window) + "," + std::to_string(i) + "," + std::to_string(i + 100) + ":" +
            texts[static_cast<size_t>(i)] + "\n";
  }
  // Follows the same rotation as the loop that wrote the file.
  auto number_of = [](int i) { return i % 3 == 0 ? SETTINGS : i % 3 == 1 ? ZOOM : BITMAP; };
  int64_t refuse = 1;
  // Each pass refuses one request later than the one before: from the first request, then the
  // second, and so on. Every allocation the load makes is refused in turn, until a pass makes no
  // request at or past the refusal point.
  for (;; refuse++) {
    help_forget();
    memory_refuse_from(refuse);
    ErrorBlock *e = load(file);
    // Refusal is lifted before the lookups, so only the load itself runs short of memory.
    memory_refuse_from(0);
    // Every line is there with its own text, or not there at all, and the
    // loaded ones form a start of the file.
    bool missing = false;
    // Both controls of a line must appear together with the line's own text, or not at all, and
    // once a line is missing no later line may appear.
    for (int i = 0; i < 60; i++) {
      const char *got = help_lookup(number_of(i), i);
      const char *got_second = help_lookup(number_of(i), i + 100);
      if (!got) {
        missing = true;
        EXPECT_EQ(got_second, nullptr) << "refused at " << refuse << ", line " << i;
        continue;
      }
      EXPECT_FALSE(missing) << "refused at " << refuse << ": line " << i << " after a gap";
      EXPECT_EQ(got, texts[static_cast<size_t>(i)]) << "refused at " << refuse;
      EXPECT_STREQ(got_second, got) << "refused at " << refuse;
    }
    // No error means no request was refused, so every line must be present and the loop ends.
    if (!e) {
      EXPECT_FALSE(missing) << "a load that succeeded has every line";
      break;
    }
    // A refused request comes back as error 2, the same number a refused memory block gives.
    EXPECT_EQ(e->number, 2) << "refused at " << refuse;
    // This bound ends the test if the load keeps failing.
    ASSERT_LT(refuse, 100) << "the load never succeeded";
  }
  // The loop stops at the first refusal point past the load's last request, so refuse is one more
  // than the number of requests a full load makes. Passing this check means at least six requests
  // were made.
  EXPECT_GT(refuse, 6) << "the three tables each grew more than once";
}

}  // namespace
