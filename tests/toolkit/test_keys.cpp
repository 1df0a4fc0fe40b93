/*
 * Drives key presses and focus changes into a toolkit window and checks the key events its handler
 * receives. SetUp builds a window holding an edit field and a combo box, registers on_key for the
 * window's key events and gives the window the focus. Each test then presses keys through test_key
 * and calls pump, which hands queued messages to task_dispatch the way the poll loop does. on_key
 * records each event in keys_seen as the icon in decimal and the code in hex. When claim_key_downs
 * is set, on_key also rewrites any code carrying KEY_VIRTUAL to -1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/toolkit_test.h"
#include "toolkit/gadgets/winops.h"
#include "toolkit/handlers.h"
#include "toolkit/keys.h"
#include "toolkit/task.h"
#include "toolkit/window.h"

namespace {

// Shared with on_key, a plain function that cannot reach the fixture; SetUp resets both so no test
// sees another test's events.
std::vector<std::string> keys_seen;
bool claim_key_downs = false;

// Logs the icon in decimal and the code in hex, so icon -1 with code 0x41 gives "-1:41", the form
// the tests compare against. Writing -1 back into a KEY_VIRTUAL code claims the key, and
// AClaimedKeyDownHasNoCharacter shows that no character event follows a claimed key-down.
ErrorBlock *on_key(HWND, intptr_t, int32_t icon, int32_t *code) {
  char text[64];
  snprintf(text, sizeof text, "%d:%x", icon, *code);
  keys_seen.push_back(text);
  if (claim_key_downs && (*code & KEY_VIRTUAL)) *code = -1;
  return nullptr;
}

// A toolkit window with an edit field (id 55) and a drop-down combo box
// (id 56), shown and holding the focus, its messages read as the poll loop
// reads them.
class Keys : public testing::Test {
 protected:
  void SetUp() override {
    keys_seen.clear();
    claim_key_downs = false;
    window = CreateWindowExA(0, "Task", "keys", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                             nullptr, task_instance(), nullptr);
    edit = CreateWindowExA(0, "Edit", "hello", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, window,
                           reinterpret_cast<HMENU>(55), task_instance(), nullptr);
    combo = CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 10, 40, 100,
                            100, window, reinterpret_cast<HMENU>(56), task_instance(), nullptr);
    // Registration must succeed before any key is pressed; TearDown removes the handler with
    // exactly the same arguments.
    ASSERT_EQ(handler_add<EV_KEY>(0, reinterpret_cast<intptr_t>(window), 0, on_key, nullptr),
              nullptr);
    // The window needs both foreground and focus for test_key's presses to land in it; pump then
    // drains what the focus change queued before the test begins.
    SetForegroundWindow(window);
    SetFocus(window);
    pump();
  }
  void TearDown() override {
    handler_remove<EV_KEY>(0, reinterpret_cast<intptr_t>(window), 0, on_key, nullptr);
    DestroyWindow(window);
    test_pump();
  }
  // Messages through the poll loop's own dispatch.
  void pump() {
    MSG msg;
    // Five rounds with a 10 ms sleep leave time for messages posted in reply to earlier ones, such
    // as the character that follows a key-down; a single pass could miss them.
    for (int round = 0; round < 5; round++) {
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        task_dispatch(&msg, msg.hwnd ? task_toolkit_window(msg.hwnd) : nullptr);
      Sleep(10);
    }
  }

  // Shift down, A down and up, then Shift up: a key-down for Shift, a key-down for A with the
  // shift bit, then the character 0x41.
  void shift_a() {
    test_key(VK_SHIFT, false);
    test_key('A', false);
    test_key('A', true);
    test_key(VK_SHIFT, true);
    pump();
  }
  HWND window = nullptr, edit = nullptr, combo = nullptr;
};

TEST_F(Keys, ShiftAGivesTheKeyDownThenTheCharacter) {
  shift_a();
  ASSERT_GE(keys_seen.size(), 2u);
  char down[32], shift[32];
  // Shift's own key-down already carries KEY_SHIFT alongside its virtual code.
  snprintf(shift, sizeof shift, "-1:%x", KEY_VIRTUAL | VK_SHIFT | KEY_SHIFT);
  snprintf(down, sizeof down, "-1:%x", KEY_VIRTUAL | KEY_SHIFT | 'A');
  // The character comes after both key-downs, carries no KEY_VIRTUAL, and like them names icon -1,
  // the window with no field.
  std::vector<std::string> expected = {shift, down, "-1:41"};
  EXPECT_EQ(keys_seen, expected);
}

TEST_F(Keys, AClaimedKeyDownHasNoCharacter) {
  claim_key_downs = true;
  shift_a();
  // With every virtual key claimed, the character 0x41 must not appear, whatever key-downs are
  // logged.
  for (const std::string &k : keys_seen) EXPECT_NE(k, "-1:41") << "no character event";
}

TEST_F(Keys, EscapeInAFieldOfAWindowWithoutCancelIsTheKeyWithTheField) {
  SetFocus(edit);
  pump();
  keys_seen.clear();
  test_key(VK_ESCAPE, false);
  test_key(VK_ESCAPE, true);
  pump();
  // With the focus in the edit field, Escape gives one event naming the field (55) with code 0x1b,
  // and the key-up adds nothing.
  EXPECT_EQ(keys_seen, (std::vector<std::string>{"55:1b"}));
}

TEST_F(Keys, TheCaretNamesTheFieldAndItsSelection) {
  // The text is set first so the selection from 2 to 5 below has characters to cover.
  SendMessageA(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("combo text"));
  SetFocus(combo);  // the focus goes to the edit box inside it
  SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(2, 5));
  CaretBlock caret;
  caret_get(&caret);
  EXPECT_EQ(caret.window, window);
  EXPECT_EQ(caret.icon, 56) << "the combo box, not its edit box";
  EXPECT_EQ(caret.sel_start, 2);
  EXPECT_EQ(caret.sel_end, 5);

  // Moving the caret to the end of field 55, whose text "hello" has five characters, leaves it at
  // 5 with an empty selection.
  ASSERT_EQ(caret_to_end(window, 55), nullptr);
  caret_get(&caret);
  EXPECT_EQ(caret.icon, 55);
  EXPECT_EQ(caret.sel_start, 5);
  EXPECT_EQ(caret.sel_end, 5) << "after the last character, nothing selected";

  SetFocus(window);
  caret_get(&caret);
  EXPECT_EQ(caret.window, window);
  // With the focus on the window itself, no field is named and icon is -1.
  EXPECT_EQ(caret.icon, -1);
}

TEST_F(Keys, TheUnicodeProbeIsNoKey) {
  // TRUE tells the system that the window takes Unicode characters.
  EXPECT_EQ(SendMessageA(window, WM_UNICHAR, UNICODE_NOCHAR, 0), 1);
  // Answering the probe logs no key event.
  EXPECT_TRUE(keys_seen.empty());
  // A real Unicode or input-method character is a key like any other.
  SendMessageA(window, WM_UNICHAR, 0x20AC, 0);
  SendMessageA(window, WM_IME_CHAR, 0xE9, 0);
  // Each character is logged with its full code, 0x20AC and 0xE9, as the window's own key.
  EXPECT_EQ(keys_seen, (std::vector<std::string>{"-1:20ac", "-1:e9"}));
}

TEST_F(Keys, AClickedPaneHandsTheFocusToItsParent) {
  // A pane of its own (not a child window), owned by the window.
  HWND pane = CreateWindowExA(0, "Task", "", WS_POPUP | WS_VISIBLE, 450, 100, 100, 100, window,
                              nullptr, task_instance(), nullptr);
  SetFocus(pane);
  ASSERT_EQ(focus_on_click(pane), nullptr);
  EXPECT_EQ(GetFocus(), pane) << "without WF_PANE the pane keeps it";
  // Once the pane is flagged WF_PANE, a click hands the focus to the window that owns it.
  window_set_flags(pane, WF_PANE, 0);
  ASSERT_EQ(focus_on_click(pane), nullptr);
  EXPECT_EQ(GetFocus(), window);
  DestroyWindow(pane);
}

}  // namespace
