// The About window under Wine: its texts, the three ways to close it, and
// the links handed to the shell (caught at the one function that opens them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "services/messages.h"
#include "tests/support/support.h"
#include "tests/toolkit/toolkit_test.h"
#include "toolkit/about.h"
#include "toolkit/events.h"
#include "toolkit/gadgets/template.h"
#include "toolkit/gadgets/winops.h"
#include "toolkit/handlers.h"
#include "toolkit/task.h"

namespace {

// One template row ties ABOUT_TEMPLATE to "INFO", and the all-zero row ends the table.
TemplateRow about_rows[] = {{ABOUT_TEMPLATE, 0, nullptr, "INFO"}, {0, 0, nullptr, nullptr}};
TemplateTableLink about_link;

// Every target that About hands to its opener lands here in order, and no shell is started.
std::vector<std::string> opened;
void record_open(HWND, const char *target) { opened.push_back(target); }

class About : public testing::Test {
 protected:
  // Registration happens once for the whole suite, and each test then opens the window from this
  // table.
  static void SetUpTestSuite() { ASSERT_EQ(template_register(about_rows, &about_link), nullptr); }
  void SetUp() override {
    opened.clear();
    about_replace_opener(record_open);
    // The handler count before About opens; the tests check that About adds exactly 4 entries and
    // that closing it takes all of them away.
    entries_ = handler_count();
  }
  void TearDown() override {
    about_close();
    about_replace_opener(nullptr);
    // The link test replaces the messages store with a single entry, so each test reloads the full
    // messages for the tests that follow.
    testsupport_load_messages();
    test_pump();
  }
  static std::string text(int32_t icon) {
    char buffer[256] = "";
    GetDlgItemTextA(about_window(), icon, buffer, sizeof buffer);
    return buffer;
  }
  static void click(int32_t icon) {
    // The buttons value 4 is the one the gadget tests see for a left press.
    PointerBlock block = {0, 0, 4, about_window(), icon};
    event_click(about_window(), &block);
  }
  int32_t entries_ = 0;
};

TEST_F(About, ShowsTheProgramsNameVersionAndNotices) {
  ASSERT_EQ(about_open(nullptr, 220, "(04-February-18)", nullptr), nullptr);
  HWND window = about_window();
  ASSERT_TRUE(IsWindow(window));
  char title[64] = "";
  GetWindowTextA(window, title, sizeof title);
  EXPECT_STREQ(title, "About Zarir");
  EXPECT_EQ(text(ABOUT_NAME), "Zarir");
  EXPECT_EQ(text(ABOUT_VERSION), "2.20 (04-February-18)");
  EXPECT_EQ(text(ABOUT_AUTHOR), "The Zarir authors");
  EXPECT_EQ(text(ABOUT_COPY), "Copyright (c) 2026 the Zarir authors");
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(GetFocus(), GetDlgItem(window, ABOUT_OK)) << "the focus is on OK";
  // Checked against the baseline taken in SetUp, so handlers left behind by other code do not
  // matter.
  EXPECT_EQ(handler_count(), entries_ + 4) << "click, close, key and help";

  // Asking again shows the same window.
  ASSERT_EQ(about_open(nullptr, 220, "(04-February-18)", nullptr), nullptr);
  EXPECT_EQ(about_window(), window);
  // A second open adds no handlers, so it reuses the entries as well as the window.
  EXPECT_EQ(handler_count(), entries_ + 4);

  // For a screenshot: ZARIR_TEST_HOLD_MS keeps the window on screen a while.
  if (const char *hold = getenv("ZARIR_TEST_HOLD_MS")) {
    // The wait is in 50 ms steps, and the pump keeps the window painted and answering meanwhile.
    for (int waited = 0; waited < atoi(hold); waited += 50) {
      test_pump_routed();
      Sleep(50);
    }
  }
}

// The version is shown as hundredths with two decimals and then a space, even when the text is
// empty: 205 becomes "2.05 (test)" and 1000 becomes "10.00 ". A null name gives the NAME message,
// and a given name has {NAME} expanded in it.
TEST_F(About, TheVersionAndNameComeFromTheCaller) {
  const struct {
    int32_t version;
    const char *version_text, *name, *version_line, *name_line;
  } cases[] = {
      {205, "(test)", nullptr, "2.05 (test)", "Zarir"},
      {1000, "", "Other {NAME}", "10.00 ", "Other Zarir"},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(about_open(nullptr, c.version, c.version_text, c.name), nullptr);
    EXPECT_EQ(text(ABOUT_VERSION), c.version_line);
    EXPECT_EQ(text(ABOUT_NAME), c.name_line);
    about_close();
  }
}

TEST_F(About, EscapeOkAndTheCloseBoxCloseIt) {
  const struct {
    const char *how;
    void (*close)();
  } ways[] = {
      {"Escape",
       [] {
         // The key goes down and then up, and only then are messages routed.
         test_key(VK_ESCAPE, false);
         test_key(VK_ESCAPE, true);
         test_pump_routed();
       }},
      {"OK",
       [] {
         SendMessageA(GetDlgItem(about_window(), ABOUT_OK), BM_CLICK, 0, 0);
         test_pump_routed();
       }},
      {"the close box",
       [] {
         SendMessageA(about_window(), WM_SYSCOMMAND, SC_CLOSE, 0);
         test_pump_routed();
       }},
  };
  for (const auto &w : ways) {
    ASSERT_EQ(about_open(nullptr, 220, "(04-February-18)", nullptr), nullptr);
    HWND window = about_window();
    // The window is brought to the front with the focus on OK, so that the Escape keys reach it.
    SetForegroundWindow(window);
    SetFocus(GetDlgItem(window, ABOUT_OK));
    test_pump_routed();
    w.close();
    EXPECT_EQ(about_window(), nullptr) << w.how;
    EXPECT_FALSE(IsWindow(window)) << w.how;
    EXPECT_EQ(handler_count(), entries_) << w.how << ": its handlers are gone";
  }
  // A later About opens a fresh window.
  ASSERT_EQ(about_open(nullptr, 220, "(04-February-18)", nullptr), nullptr);
  EXPECT_TRUE(IsWindow(about_window()));
}

TEST_F(About, ALinkClickedHandsItsAddressToTheShell) {
  ASSERT_EQ(about_open(nullptr, 220, "(04-February-18)", nullptr), nullptr);
  click(ABOUT_EMAIL);
  click(ABOUT_WEB);
  click(ABOUT_HOME);
  // ABOUT_NAME is not a link, so the click adds nothing to the three targets.
  click(ABOUT_NAME);  // not a link
  EXPECT_EQ(opened,
            (std::vector<std::string>{"mailto:zarir@example.org", "https://www.example.org/",
                                      "https://zarir.example.org/"}));
  EXPECT_NE(about_window(), nullptr) << "the window stays open";

  // Without an EMAIL entry the bare word stands for the address.
  about_close();
  opened.clear();
  messages_init();
  // 11 is the length of "NAME:Zarir\n". With no EMAIL entry, the lookup gives back the key itself,
  // and so the mail target becomes "mailto:EMAIL".
  ASSERT_EQ(messages_load_memory("NAME:Zarir\n", 11), nullptr);
  ASSERT_EQ(about_open(nullptr, 220, "(04-February-18)", nullptr), nullptr);
  click(ABOUT_EMAIL);
  EXPECT_EQ(opened, (std::vector<std::string>{"mailto:EMAIL"}));
}

}  // namespace
