// Interactive help under Wine: the program's help file from its resource,
// F1, the right click and Shift+F1 with real input, and what reaches HTML
// Help (caught at the program's one call of it).
#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <htmlhelp.h>  // needs the system's declarations first
// clang-format on

#include <cstring>
#include <string>
#include <vector>

#include "services/help.h"
#include "tests/support/support.h"
#include "tests/toolkit/toolkit_test.h"
#include "toolkit/events.h"
#include "toolkit/gadgets/template.h"
#include "toolkit/handlers.h"
#include "toolkit/help.h"
#include "toolkit/hook.h"
#include "toolkit/task.h"

namespace {

// Template numbers that the help file's names resolve to through the registered table.
enum { BITMAP = 257, VECTOR = 258, SETTINGS = 261 };

// The all-zero row ends the table.
TemplateRow help_rows[] = {{BITMAP, 0, nullptr, "BITMAP"},
                           {VECTOR, 0, nullptr, "VECTOR"},
                           {SETTINGS, 0, nullptr, "SETTINGS"},
                           {0, 0, nullptr, nullptr}};
TemplateTableLink help_link;

// One call that reached HTML Help.
struct HtmlHelpCall {
  HWND caller;
  std::string file;
  UINT command;
  int cb_struct;
  std::string text;
  POINT at;
  COLORREF foreground, background;
  RECT margins;
  std::string font;
};
// Every call that reached HTML Help during one test, in order.
std::vector<HtmlHelpCall> calls;

// Copies the popup's fields so the tests can read them after the call has returned. Only text
// popups carry an HH_POPUP in data.
HWND WINAPI record_html_help(HWND caller, LPCSTR file, UINT command, DWORD_PTR data) {
  // A null file becomes an empty string, since constructing std::string from a null pointer is
  // undefined.
  HtmlHelpCall call = {caller, file ? file : "", command, 0, "", {0, 0}, 0, 0, {0, 0, 0, 0}, ""};
  if (command == HH_DISPLAY_TEXT_POPUP) {
    const HH_POPUP *popup = reinterpret_cast<const HH_POPUP *>(data);
    call.cb_struct = popup->cbStruct;
    call.text = popup->pszText;
    call.at = popup->pt;
    call.foreground = popup->clrForeground;
    call.background = popup->clrBackground;
    call.margins = popup->rcMargins;
    call.font = popup->pszFont;
  }
  calls.push_back(call);
  return nullptr;
}

// Screen position of the window's client origin, where each help popup is expected.
POINT client_corner(HWND window) {
  POINT corner = {0, 0};
  ClientToScreen(window, &corner);
  return corner;
}

class Help : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The table must be registered before the help file is loaded, because loading turns names
    // into numbers with template_tag_of.
    ASSERT_EQ(template_register(help_rows, &help_link), nullptr);
    help_forget();
    ErrorBlock *e = helpfile_load(nullptr, "IntHelp.txt", template_tag_of);
    // e->text is read only when the assertion fails, that is when e is not null.
    ASSERT_EQ(e, nullptr) << e->text;
  }
  void SetUp() override {
    calls.clear();
    // Routes the program's HTML Help call to the recorder; TearDown passes nullptr to restore the
    // real call.
    help_replace_html_help(record_html_help);
  }
  void TearDown() override {
    help_replace_html_help(nullptr);
    if (settings) {
      // The registration is removed before the window is destroyed.
      deregister_help(nullptr, settings, SETTINGS);
      DestroyWindow(settings);
    }
    test_remove_all_handlers();
    test_destroy_windows();
  }
  static void press(WORD vk) {
    // A key-down then a key-up, followed by a pump so the toolkit routes the input before the test
    // checks the calls.
    test_key(vk, false);
    test_key(vk, true);
    test_pump_routed();
  }
  // The Settings window, shown, active and registered for help by its
  // template number, as the tracer opens it.
  void open_settings() {
    ASSERT_EQ(template_create(SETTINGS, nullptr, nullptr, &settings), nullptr);
    ASSERT_EQ(register_help(nullptr, settings, SETTINGS), nullptr);
    SetWindowPos(settings, HWND_TOP, 200, 200, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    SetForegroundWindow(settings);
    test_pump_routed();
  }
  // A pane-like toolkit window holding the focus itself.
  HWND open_pane(int32_t number) {
    HWND pane = test_toolkit_window(600, 200, 200, 150, true);
    EXPECT_EQ(register_help(nullptr, pane, number), nullptr);
    SetForegroundWindow(pane);
    SetFocus(pane);
    test_pump_routed();
    return pane;
  }
  static void expect_popup(const char *text, POINT at, const std::string &what) {
    // An ASSERT here returns only from this helper, so callers that index calls afterwards must
    // check that it is not empty.
    ASSERT_EQ(calls.size(), 1u) << what;
    EXPECT_EQ(calls[0].command, static_cast<UINT>(HH_DISPLAY_TEXT_POPUP)) << what;
    EXPECT_EQ(calls[0].text, text) << what;
    EXPECT_EQ(calls[0].at.x, at.x) << what;
    EXPECT_EQ(calls[0].at.y, at.y) << what;
  }
  HWND settings = nullptr;
};

TEST_F(Help, TheProgramsHelpFileComesFromItsResource) {
  const struct {
    int32_t window, control;
    const char *text;
  } cases[] = {
      {BITMAP, -1, "Bitmap image"},
      {VECTOR, -1, "Vector image"},
      {SETTINGS, 1010,
       "Average error measured in pixels. For example 0.5 is an error of half a pixel."},
      {SETTINGS, 2, "Close the settings window leaving the values unchanged"},
      {SETTINGS, 1, "Close the settings window and make the new values current"},
  };
  // A control of -1 asks for the text of the window itself.
  for (const auto &c : cases) EXPECT_STREQ(help_lookup(c.window, c.control), c.text) << c.text;
  // The settings window has texts only for its controls.
  EXPECT_EQ(help_lookup(SETTINGS, -1), nullptr);
  ErrorBlock *e = helpfile_load(nullptr, "NoHelp.txt", template_tag_of);
  ASSERT_NE(e, nullptr);
  // 1814 is the system's ERROR_RESOURCE_NAME_NOT_FOUND, reported with the failing call's name.
  EXPECT_EQ(e->number, 1814) << e->text;
  EXPECT_NE(strstr(e->text, "(FindResource) (1814)"), nullptr) << e->text;
}

TEST_F(Help, F1OnTheSettingsOkButtonShowsItsTextAtItsCorner) {
  open_settings();
  HWND ok = GetDlgItem(settings, IDOK);
  SetFocus(ok);
  test_pump_routed();
  press(VK_F1);
  expect_popup("Close the settings window and make the new values current", client_corner(ok),
               "F1");
  // Guards the indexing below when expect_popup failed.
  if (calls.empty()) return;
  EXPECT_EQ(calls[0].caller, settings);
  // -1 leaves the colours and margins to HTML Help's defaults.
  EXPECT_EQ(calls[0].foreground, static_cast<COLORREF>(-1));
  EXPECT_EQ(calls[0].background, static_cast<COLORREF>(-1));
  EXPECT_EQ(calls[0].margins.left, -1);
  EXPECT_EQ(calls[0].margins.bottom, -1);
  // The dialog's font: 8 points at the screen's 96 pixels per inch.
  EXPECT_EQ(calls[0].font.substr(calls[0].font.size() - 6), ", 8, ,") << calls[0].font;
}

TEST_F(Help, F1GivesTheHelpOfTheFieldWithTheFocus) {
  open_settings();
  const struct {
    int id;
    const char *text;
  } controls[] = {
      {1010, "Average error measured in pixels. For example 0.5 is an error of half a pixel."},
      {IDCANCEL, "Close the settings window leaving the values unchanged"},
  };
  for (const auto &c : controls) {
    calls.clear();
    HWND control = GetDlgItem(settings, c.id);
    SetFocus(control);
    test_pump_routed();
    press(VK_F1);
    // The popup is placed at the focused control's corner, not at the dialog's.
    expect_popup(c.text, client_corner(control), c.text);
  }
}

TEST_F(Help, F1OverAPaneShowsTheWindowsOwnText) {
  const struct {
    int32_t number;
    const char *text;
  } panes[] = {{BITMAP, "Bitmap image"}, {VECTOR, "Vector image"}};
  for (const auto &p : panes) {
    calls.clear();
    HWND pane = open_pane(p.number);
    press(VK_F1);
    expect_popup(p.text, client_corner(pane), p.text);
    // Each pane is destroyed before the next is opened, so F1 cannot reach an earlier pane.
    test_destroy_windows();
  }
}

TEST_F(Help, F1WithCtrlOrWithoutARegistrationShowsNothing) {
  HWND pane = open_pane(BITMAP);
  // Ctrl is held across the F1 press and released before the check.
  test_key(VK_CONTROL, false);
  press(VK_F1);
  test_key(VK_CONTROL, true);
  test_pump_routed();
  EXPECT_TRUE(calls.empty()) << "Ctrl+F1";
  // Without a registration F1 on the same pane gives nothing.
  deregister_help(nullptr, pane, BITMAP);
  press(VK_F1);
  EXPECT_TRUE(calls.empty()) << "no registration";
}

TEST_F(Help, ARightClickGivesTheHelpOfWhatWasClicked) {
  open_settings();
  HWND cancel = GetDlgItem(settings, IDCANCEL);
  RECT box;
  GetWindowRect(cancel, &box);
  // Puts the pointer at the centre of the Cancel button before the right click.
  SetCursorPos((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  test_mouse(MOUSEEVENTF_RIGHTDOWN);
  test_mouse(MOUSEEVENTF_RIGHTUP);
  test_pump_routed();
  expect_popup("Close the settings window leaving the values unchanged", client_corner(cancel),
               "right click on Cancel");

  // The toolkit answers a right click in a window's own client area itself,
  // so the system makes no context-menu message of it; one that arrives for
  // a client position (as the system sends for Shift+F10) is help for the
  // window itself.
  calls.clear();
  HWND pane = open_pane(VECTOR);
  POINT inside = client_corner(pane);
  LRESULT result = SendMessageA(pane, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(pane),
                                MAKELPARAM(inside.x + 50, inside.y + 50));
  // The toolkit reports the message handled, and the popup goes to the pane's corner, not to the
  // click position.
  EXPECT_EQ(result, 0);
  expect_popup("Vector image", client_corner(pane), "context menu in a pane");
}

// What count_click last received and how many clicks it saw, to show whether a click reached the
// settings window's handlers.
PointerBlock last_click;
int clicks = 0;
ErrorBlock *count_click(HWND, intptr_t, PointerBlock *pointer) {
  last_click = *pointer;
  clicks++;
  return nullptr;
}

TEST_F(Help, ShiftF1ThenAClickGivesTheHelpOfTheControlClicked) {
  open_settings();
  ASSERT_EQ(register_click(count_click, settings, 0), nullptr);
  clicks = 0;
  test_key(VK_SHIFT, false);
  press(VK_F1);
  test_key(VK_SHIFT, true);
  test_pump_routed();
  // Shift+F1 only turns click mode on and installs one mouse hook; no popup appears yet.
  ASSERT_TRUE(help_click_mode_on());
  EXPECT_EQ(mouse_hook_registrations(), 1);
  EXPECT_TRUE(calls.empty());
  // A second Shift+F1 while the mode is on changes nothing.
  ASSERT_EQ(help_click_mode(settings), nullptr);
  EXPECT_EQ(mouse_hook_registrations(), 1);

  HWND cancel = GetDlgItem(settings, IDCANCEL);
  RECT box;
  GetWindowRect(cancel, &box);
  SetCursorPos((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  test_mouse(MOUSEEVENTF_LEFTDOWN);
  test_mouse(MOUSEEVENTF_LEFTUP);
  test_pump_routed();
  expect_popup("Close the settings window leaving the values unchanged", client_corner(cancel),
               "the click after Shift+F1");
  EXPECT_FALSE(help_click_mode_on());
  // The click that gives the help also ends the mode and removes the hook.
  EXPECT_EQ(mouse_hook_registrations(), 0) << "the hook is gone";
  EXPECT_EQ(clicks, 0) << "the click went to help, not to the button";

  // The next click is an ordinary click again.
  calls.clear();
  test_mouse(MOUSEEVENTF_LEFTDOWN);
  test_mouse(MOUSEEVENTF_LEFTUP);
  test_pump_routed();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(clicks, 1);
  // An ordinary click reaches the handler and names the clicked control in its pointer block.
  EXPECT_EQ(last_click.icon, IDCANCEL);
}

TEST_F(Help, ShiftF1ThenAClickOnAPaneShowsThePanesText) {
  HWND pane = open_pane(BITMAP);
  ASSERT_EQ(help_click_mode(pane), nullptr);
  POINT inside = client_corner(pane);
  SetCursorPos(inside.x + 40, inside.y + 40);
  // In click mode the right button gives help the same way as the left.
  test_mouse(MOUSEEVENTF_RIGHTDOWN);
  test_mouse(MOUSEEVENTF_RIGHTUP);
  test_pump_routed();
  expect_popup("Bitmap image", client_corner(pane), "the right button after Shift+F1");
  EXPECT_FALSE(help_click_mode_on());
}

// A window whose help handler supplies the text.
const char *handler_text = nullptr;
// Hands back whatever handler_text holds; nullptr means there is no text.
ErrorBlock *help_handler(HWND, intptr_t, int32_t control, const char **text) {
  *text = handler_text;
  return nullptr;
}

TEST_F(Help, ThePopupShowsAtMost256CharactersWithBarEscapesDecoded) {
  HWND window = test_toolkit_window(100, 100, 200, 100);
  ASSERT_EQ(register_help(help_handler, window, 0), nullptr);
  const struct {
    std::string text, shown;
  } cases[] = {
      {std::string(300, 'a'), std::string(256, 'a')},
      {std::string(256, 'b'), std::string(256, 'b')},
      {"Two|Mlines", "Two\rlines"},
  };
  // 300 characters are cut to 256, exactly 256 are kept whole, and "|M" becomes a carriage return.
  for (const auto &c : cases) {
    calls.clear();
    handler_text = c.text.c_str();
    ASSERT_EQ(help_request(window, -1, nullptr), nullptr);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, c.shown);
    // cbStruct must carry the structure's size for HTML Help to accept it.
    EXPECT_EQ(calls[0].cb_struct, static_cast<int>(sizeof(HH_POPUP)));
  }
  calls.clear();
  handler_text = nullptr;
  // A handler that gives no text produces no popup and no error.
  ASSERT_EQ(help_request(window, 5, nullptr), nullptr);
  EXPECT_TRUE(calls.empty()) << "no text, no popup";
}

TEST_F(Help, HtmlHelpThatCannotBeLoadedIsAnError) {
  help_replace_html_help(nullptr);
  // Points the program at a library that cannot be loaded; the call after the popup restores the
  // default library.
  help_html_help_library("nohtmlhelp.ocx");
  ErrorBlock *e = help_popup(nullptr, "text", 0, 0);
  help_html_help_library(nullptr);
  ASSERT_NE(e, nullptr);
  // 126 is the system's ERROR_MOD_NOT_FOUND from LoadLibrary, followed by the library's name.
  EXPECT_TRUE(testsupport_ends_with(e, "(LoadLibrary) (126) (nohtmlhelp.ocx)")) << e->text;
}

// The App Paths entry of the program, naming directory, while the object lives.
class AppPathsEntry {
 public:
  // Creates the program's App Paths key and sets its Path value to directory; the destructor
  // deletes the key again.
  explicit AppPathsEntry(const std::string &directory) {
    HKEY opened;
    created_ = RegCreateKeyExA(HKEY_LOCAL_MACHINE, KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                               &opened, nullptr) == ERROR_SUCCESS;
    if (!created_) return;
    RegSetValueExA(opened, "Path", 0, REG_SZ, reinterpret_cast<const BYTE *>(directory.c_str()),
                   static_cast<DWORD>(directory.size() + 1));
    RegCloseKey(opened);
  }
  ~AppPathsEntry() {
    // Deletes the key only when this object created it.
    if (created_) RegDeleteKeyA(HKEY_LOCAL_MACHINE, KEY);
  }
  bool created() const { return created_; }

 private:
  static constexpr const char *KEY =
      "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\DAVivaz.exe";
  bool created_;
};

// What the Help command opens.
const char *const HELP_PATH =
    "<HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App "
    "Paths\\DAVivaz.exe\\Path>\\Zarir.chm>";

TEST_F(Help, TheHelpFileIsFoundThroughTheProgramsAppPathsEntry) {
  HWND window = test_toolkit_window(100, 100, 200, 100);
  {
    AppPathsEntry entry("C:\\Program Files\\Zarir");
    ASSERT_TRUE(entry.created());
    ErrorBlock *e = help_open_file(window, HELP_PATH);
    ASSERT_EQ(e, nullptr) << e->text;
  }
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].command, static_cast<UINT>(HH_DISPLAY_TOPIC));
  // The part in angle brackets is replaced by the registry's Path value.
  EXPECT_EQ(calls[0].file, "C:\\Program Files\\Zarir\\Zarir.chm>");
  EXPECT_EQ(calls[0].caller, window);
}

// The user's guide that the build puts beside the test program, opened by
// the system's HTML Help: its viewer shows the guide's title. (Wine's viewer
// shows the contents; its page view needs a browser engine the tests leave
// out, and it has no text popup, which it answers with no window.)
TEST_F(Help, TheSystemsHtmlHelpOpensTheUsersGuide) {
  help_replace_html_help(nullptr);
  char program[MAX_PATH];
  GetModuleFileNameA(nullptr, program, sizeof program);
  std::string directory(program);
  // Cuts the program's path at its last backslash to keep only its directory.
  directory.resize(directory.rfind('\\'));
  AppPathsEntry entry(directory);
  ASSERT_TRUE(entry.created());
  ASSERT_EQ(help_open_file(nullptr, HELP_PATH), nullptr);
  // The viewer is found by its window class and by the guide's title.
  HWND viewer = FindWindowA("HH Parent", "Zarir Help");
  EXPECT_NE(viewer, nullptr) << "no help viewer for " << directory << "\\Zarir.chm";
  if (viewer) DestroyWindow(viewer);
  // The popup call under the real HTML Help returns no error, although the viewer shows no popup
  // window; the pump then handles whatever messages the call left queued.
  EXPECT_EQ(help_popup(nullptr, "A short tip", 100, 100), nullptr);
  test_pump();
}

}  // namespace
