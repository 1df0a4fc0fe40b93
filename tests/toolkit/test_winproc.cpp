/*
 * Tests how the toolkit's window procedure and dispatch turn system messages into toolkit events:
 * presses into clicks, drags and double-clicks, paints, dialog keys, system commands, dropped
 * files, app commands, hot keys, size limits, pane activation and system-change broadcasts. The
 * handlers write what they saw into namespace-scope vectors and strings, which each test clears
 * before acting and compares afterwards. Both fixtures remove every handler in TearDown so no
 * registration reaches the next test. The Pointer tests share a visible window that has click and
 * pointer handlers and a cursor already resting at client (50, 60).
 */
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "services/filetype.h"
#include "tests/support/support.h"
#include "tests/toolkit/toolkit_test.h"
#include "toolkit/broadcast.h"
#include "toolkit/events.h"
#include "toolkit/gadgets/coords.h"
#include "toolkit/gadgets/mode.h"
#include "toolkit/gadgets/template.h"
#include "toolkit/handlers.h"
#include "toolkit/keys.h"
#include "toolkit/press.h"
#include "toolkit/scroll.h"
#include "toolkit/task.h"
#include "toolkit/window.h"

namespace {

// What the handlers saw, one line per event.
std::vector<std::string> seen;
// Whole pointer blocks kept for position checks, while `seen` keeps only the order and the button
// words.
std::vector<PointerBlock> clicks;

std::string describe(const char *what, const PointerBlock *p) {
  return std::string(what) + " " + std::to_string(p->buttons);
}

ErrorBlock *on_click(HWND, intptr_t, PointerBlock *p) {
  seen.push_back(describe("click", p));
  clicks.push_back(*p);
  return nullptr;
}
// Consecutive pointer events collapse into one entry, so the test does not depend on how many
// movement messages the system sends.
ErrorBlock *on_pointer(HWND, intptr_t, PointerBlock *p) {
  if (seen.empty() || seen.back() != "pointer") seen.push_back("pointer");
  return nullptr;
}
// Records the key code, then overwrites it with -1 for whatever the dispatcher does with the code
// afterwards.
ErrorBlock *on_key(HWND, intptr_t, int32_t, int32_t *code) {
  seen.push_back("key " + std::to_string(*code));
  *code = -1;
  return nullptr;
}

// The handler's function type comes from HandlerOf<Kind>. An ASSERT failure inside this void
// helper returns only from the helper, not from the calling test.
template <int32_t Kind>
void add(typename HandlerOf<Kind>::Fn fn, HWND window, intptr_t user = 0) {
  ErrorBlock *e = handler_add<Kind>(0, reinterpret_cast<intptr_t>(window), user, fn, nullptr);
  ASSERT_EQ(e, nullptr) << e->text;
}

// Takes client coordinates and turns them into screen ones. The pump lets the toolkit see the
// movement before the test's next step.
void move_to(HWND window, int x, int y) {
  POINT p = {x, y};
  ClientToScreen(window, &p);
  SetCursorPos(p.x, p.y);
  test_pump();
}

class Pointer : public testing::Test {
 protected:
  void SetUp() override {
    seen.clear();
    clicks.clear();
    window = test_toolkit_window(200, 200, 300, 200, true);
    ASSERT_NE(window, nullptr);
    add<EV_CLICK>(on_click, window);
    add<EV_POINTER>(on_pointer, window);
    move_to(window, 50, 60);
    // Cleared after the cursor has moved to (50, 60), so the pointer event from that setup move is
    // not counted by any test.
    seen.clear();
  }
  void TearDown() override {
    test_remove_all_handlers();
    // Ends any drag a failed test left running, so the next test starts in PRESS_IDLE.
    drag_cancel();
  }
  HWND window = nullptr;
};

TEST_F(Pointer, APressAndReleaseIsOneClick) {
  test_mouse(MOUSEEVENTF_LEFTDOWN);
  test_mouse(MOUSEEVENTF_LEFTUP);
  // A press and release with no movement in between yield one click with button word 4 and nothing
  // else.
  EXPECT_EQ(seen, (std::vector<std::string>{"click 4"}));
  ASSERT_EQ(clicks.size(), 1u);
  POINT p = {50, 60};
  ClientToScreen(window, &p);
  EXPECT_EQ(clicks[0].x, px_to_units_x(p.x));
  EXPECT_EQ(clicks[0].y, screen_y_to_units(p.y));
  EXPECT_EQ(clicks[0].window, window);
  EXPECT_EQ(clicks[0].icon, -1);
  EXPECT_EQ(press_state(), PRESS_IDLE);
  // After the release the press machine is idle again and has let go of the mouse capture.
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Pointer, AMovementWhileHeldStartsADragAtThePress) {
  test_mouse(MOUSEEVENTF_RIGHTDOWN);
  move_to(window, 90, 100);
  move_to(window, 120, 110);
  test_mouse(MOUSEEVENTF_RIGHTUP);
  // The right press gives click 1; moving while it is held turns it into a drag start (16), and
  // pointer events follow the drag start.
  EXPECT_EQ(seen, (std::vector<std::string>{"click 1", "click 16", "pointer"}));
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[1].x, clicks[0].x) << "the drag start carries the press's position";
  EXPECT_EQ(clicks[1].y, clicks[0].y);
}

TEST_F(Pointer, ADoubleClickFollowsTheClickOfItsFirstPress) {
  test_mouse(MOUSEEVENTF_LEFTDOWN);
  test_mouse(MOUSEEVENTF_LEFTUP);
  test_mouse(MOUSEEVENTF_LEFTDOWN);
  test_mouse(MOUSEEVENTF_LEFTUP);
  // The second press inside the double-click time reports 1024 instead of a second 4.
  EXPECT_EQ(seen, (std::vector<std::string>{"click 4", "click 1024"}));
  EXPECT_EQ(press_state(), PRESS_IDLE);
}

int end_calls = 0;
int32_t end_box[4];
// Always fails, so the test can see how the failure of a drag's end is reported; it keeps the
// final box for the position check.
ErrorBlock *failing_end(intptr_t data1, intptr_t data2, const int32_t *box) {
  end_calls++;
  for (int i = 0; i < 4; i++) end_box[i] = box[i];
  return error_make(516, "The end of the drag failed.");
}
ErrorBlock *start_split_drag(HWND window, intptr_t, PointerBlock *p) {
  seen.push_back(describe("click", p));
  // Starts a drag only on a left drag start (64): a split bar fixed at the pointer's x and
  // spanning the window's height from y0 to y1, whose end then calls failing_end with 7 and 8.
  if (p->buttons != BUTTON_DRAG_LEFT) return nullptr;
  WindowState state;
  window_get_state(window, &state);
  DragBlock block = {window, DRAG_SPLIT_BAR, p->x, state.y0, p->x, state.y1, {0, 0, 0, 0}};
  if (ErrorBlock *e = drag_start(&block)) return e;
  drag_on_end(7, 8, failing_end);
  return nullptr;
}

// Closes every message box the thread shows, counting them.
int boxes = 0;
BOOL CALLBACK close_box(HWND candidate, LPARAM) {
  char name[16] = "";
  GetClassNameA(candidate, name, sizeof name);
  // Message boxes use the standard dialog class; only visible ones are counted, and posting IDOK
  // closes each one.
  if (strcmp(name, "#32770") == 0 && IsWindowVisible(candidate)) {
    boxes++;
    PostMessageA(candidate, WM_COMMAND, IDOK, 0);
  }
  return TRUE;
}
// A thread timer's callback still runs while a message box's modal loop is waiting, which lets the
// test close the failure box without blocking.
void CALLBACK box_closer(HWND, UINT, UINT_PTR, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), close_box, 0);
}

TEST_F(Pointer, ADragWhoseEndFailsReportsOnceAndEndsIdle) {
  // The plain click handler goes, so start_split_drag alone answers clicks.
  handler_remove<EV_CLICK>(0, reinterpret_cast<intptr_t>(window), 0, on_click, nullptr);
  add<EV_CLICK>(start_split_drag, window);
  end_calls = 0;
  boxes = 0;
  UINT_PTR timer = SetTimer(nullptr, 0, 50, box_closer);
  test_mouse(MOUSEEVENTF_LEFTDOWN);
  // The press was at x 50; moving to 80 while held starts the drag.
  move_to(window, 80, 60);
  EXPECT_EQ(press_state(), PRESS_DRAGGING);
  EXPECT_EQ(GetCapture(), window);
  move_to(window, 120, 60);
  test_mouse(MOUSEEVENTF_LEFTUP);
  // The timer is stopped at once so no box closer runs during later tests.
  KillTimer(nullptr, timer);
  EXPECT_EQ(seen, (std::vector<std::string>{"click 4", "click 64"}));
  EXPECT_EQ(end_calls, 1);
  EXPECT_EQ(boxes, 1) << "the failure is shown once";
  EXPECT_EQ(press_state(), PRESS_IDLE);
  EXPECT_EQ(GetCapture(), nullptr);
  // The bar starts at the press and moves as the pointer moved once the drag
  // had begun (from 80 to 120): 40 pixels right of the press.
  POINT bar = {50 + 40, 60};
  ClientToScreen(window, &bar);
  EXPECT_EQ(end_box[0], px_to_units_x(bar.x));
  EXPECT_EQ(end_box[2], px_to_units_x(bar.x));
}

TEST_F(Pointer, ACancelledDragNeverCallsItsEndFunction) {
  handler_remove<EV_CLICK>(0, reinterpret_cast<intptr_t>(window), 0, on_click, nullptr);
  add<EV_CLICK>(start_split_drag, window);
  end_calls = 0;
  test_mouse(MOUSEEVENTF_LEFTDOWN);
  move_to(window, 80, 60);
  ASSERT_EQ(press_state(), PRESS_DRAGGING);
  // Cancelling while the button is still down ends the drag; the later release then reports
  // nothing and never reaches failing_end.
  EXPECT_EQ(drag_cancel(), nullptr);
  test_mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(end_calls, 0);
  EXPECT_EQ(press_state(), PRESS_IDLE);
}

// Counts WM_PAINT through a raw hook that leaves the message to the toolkit.
int paints = 0;
// Leaves `claimed` untouched, so the toolkit still handles the paint after the count.
ErrorBlock *count_paint(const WinMessage *, intptr_t, int32_t *claimed, intptr_t *, intptr_t *) {
  paints++;
  return nullptr;
}

class Messages : public testing::Test {
 protected:
  void TearDown() override { test_remove_all_handlers(); }
};

TEST_F(Messages, PaintWithoutRedrawHandlersIsValidated) {
  HWND window = test_toolkit_window(100, 100, 200, 100, true);
  ASSERT_EQ(handler_add<EV_WINPROC_MSG>(WM_PAINT, reinterpret_cast<intptr_t>(window), 0,
                                        count_paint, nullptr),
            nullptr);
  paints = 0;
  InvalidateRect(window, nullptr, TRUE);
  for (int i = 0; i < 20; i++) test_pump();
  // Twenty pumps, yet one paint: without redraw handlers the toolkit still validates the area;
  // otherwise WM_PAINT would keep coming.
  EXPECT_EQ(paints, 1);
  EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));
}

TEST_F(Messages, ReturnAndEscapeAreKeysUnlessTheWindowHasTheButton) {
  static TemplateRow rows[] = {
      {260, 0, nullptr, "ZOOM"}, {256, 0, nullptr, "MAIN"}, {0, 0, nullptr, nullptr}};
  static TemplateTableLink link;
  ASSERT_EQ(template_register(rows, &link), nullptr);
  struct Row {
    int32_t tag;
    UINT key;
    const char *expected;
  };
  // Template 256 has no controls, so Return and Escape reach the key handler as codes 13 and 27.
  // Template 260 has buttons 1 and 2 (IDOK and IDCANCEL), so dialog navigation turns the keys into
  // a click 4 on that button.
  const Row table[] = {
      {256, VK_RETURN, "key 13"},
      {256, VK_ESCAPE, "key 27"},
      {260, VK_RETURN, "click 4 icon 1"},
      {260, VK_ESCAPE, "click 4 icon 2"},
  };
  for (const Row &r : table) {
    HWND window = nullptr;
    ASSERT_EQ(template_create(r.tag, nullptr, nullptr, &window), nullptr);
    seen.clear();
    clicks.clear();
    add<EV_CLICK>(on_click, window);
    add<EV_KEY>(on_key, window);
    // Dialog navigation as the poll loop does it.
    MSG msg = {window, WM_KEYDOWN, r.key, 0, 0, {0, 0}};
    IsDialogMessageA(window, &msg);
    std::string got = seen.empty() ? "nothing" : seen[0];
    if (!clicks.empty()) got += " icon " + std::to_string(clicks[0].icon);
    EXPECT_EQ(got, r.expected) << r.tag << " " << r.key;
    window_delete(window);
  }
}

TEST_F(Messages, ANoMoveWindowRefusesOnlyTheMoveCommand) {
  HWND window = test_toolkit_window(100, 100, 200, 100, true);
  ASSERT_EQ(window_set_flags(window, WF_NO_MOVE, 0), nullptr);
  RECT before, after;
  GetWindowRect(window, &before);
  // Refused: no move loop starts (it would wait for the mouse).
  EXPECT_EQ(SendMessageA(window, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0), 1);
  EXPECT_EQ(SendMessageA(window, WM_SYSCOMMAND, SC_MOVE, 0), 1);
  GetWindowRect(window, &after);
  EXPECT_EQ(before.left, after.left);
  // Minimising shows that only the move command is refused.
  SendMessageA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  test_pump();
  EXPECT_TRUE(IsIconic(window)) << "other system commands work";
}

TEST_F(Messages, ACloseRequestWithoutAHandlerHidesTheWindow) {
  HWND window = test_toolkit_window(100, 100, 200, 100, true);
  // SC_CLOSE is posted and pumped; the window survives, hidden.
  PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  test_pump();
  EXPECT_TRUE(IsWindow(window));
  EXPECT_FALSE(IsWindowVisible(window));
}

// A drop as the shell makes it: the files' paths after a DROPFILES header.
HDROP make_drop(const std::vector<std::string> &paths, POINT at) {
  // The header, each path with its own terminator, then one byte more for the empty string that
  // ends the list. GHND zeroes the block, so that byte and fWide are 0, marking ANSI paths. For
  // the single path C:\a.bmp this is the header plus 9 plus 1.
  size_t bytes = sizeof(DROPFILES) + 1;
  for (const std::string &p : paths) bytes += p.size() + 1;
  HGLOBAL memory = GlobalAlloc(GHND, bytes);
  DROPFILES *header = static_cast<DROPFILES *>(GlobalLock(memory));
  header->pFiles = sizeof(DROPFILES);
  header->pt = at;
  char *to = reinterpret_cast<char *>(header) + sizeof(DROPFILES);
  for (const std::string &p : paths) {
    memcpy(to, p.c_str(), p.size() + 1);
    to += p.size() + 1;
  }
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

std::vector<std::string> dropped;
ErrorBlock *on_drop_query(const char *path, int32_t type, PointerBlock *drop, intptr_t,
                          int32_t *claimed) {
  // Records path, file type and gadget, and claims only paths that contain ".bmp".
  dropped.push_back(std::string(path) + " " + std::to_string(type) + " " +
                    std::to_string(drop->icon));
  *claimed = strstr(path, ".bmp") != nullptr;
  return nullptr;
}
ErrorBlock *on_drop_load(const char *path, int32_t, intptr_t, int32_t) {
  dropped.push_back(std::string("load ") + path);
  return nullptr;
}
ErrorBlock *on_drop_done(intptr_t) {
  dropped.push_back("done");
  return nullptr;
}

TEST_F(Messages, DroppedFilesReachTheQueryHandlerInDropOrder) {
  HWND window = test_toolkit_window(100, 100, 200, 100);
  add<EV_DROP_QUERY>(on_drop_query, window);
  add<EV_DROP_LOAD>(on_drop_load, window);
  add<EV_DROP_DONE>(on_drop_done, window);
  static FileTypeLink types;
  filetype_register(testsupport_filetype_rows, &types);
  dropped.clear();
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  // GetTempPathA ends the path with a backslash; cutting it names the folder itself.
  folder[strlen(folder) - 1] = '\0';  // no trailing backslash
  SendMessageA(window, WM_DROPFILES,
               reinterpret_cast<WPARAM>(make_drop({"C:\\b.xyz", "C:\\a.bmp", folder}, {5, 5})), 0);
  ASSERT_EQ(dropped.size(), 5u);
  // Query, load and done arrive per file in drop order: b.xyz is queried and left, a.bmp is
  // queried, claimed, loaded and done, then the folder is queried. Icon -1 means no gadget under
  // the drop point.
  EXPECT_EQ(dropped[0], "C:\\b.xyz " + std::to_string(fs_file_type("b.xyz")) + " -1");
  EXPECT_EQ(dropped[1], "C:\\a.bmp 1692 -1");
  EXPECT_EQ(dropped[2], "load C:\\a.bmp");
  EXPECT_EQ(dropped[3], "done");
  EXPECT_EQ(dropped[4],
            std::string(folder) + " " + std::to_string(FILETYPE_DATA | FILE_TYPE_DIRECTORY) + " -1")
      << "a folder's type carries 0x1000";

  // A window without a query handler ignores the drop.
  HWND other = test_toolkit_window(100, 300, 200, 100);
  dropped.clear();
  // Removes the registered types again; the second window has no query handler, so its drop
  // reaches nobody.
  filetype_reset();
  SendMessageA(other, WM_DROPFILES, reinterpret_cast<WPARAM>(make_drop({"C:\\a.bmp"}, {5, 5})), 0);
  EXPECT_TRUE(dropped.empty());
}

// Destroys its own window without claiming the key.
ErrorBlock *destroy_without_claiming(HWND window, intptr_t, int32_t, int32_t *) {
  seen.push_back("destroyed");
  DestroyWindow(window);
  return nullptr;
}

TEST_F(Messages, AKeyHandlerThatDestroysItsWindowEndsTheDispatch) {
  HWND window = test_toolkit_window(100, 100, 200, 100);
  seen.clear();
  add<EV_KEY>(destroy_without_claiming, window);
  add<EV_KEY>(on_key, window);
  MSG msg = {window, WM_KEYDOWN, 'A', 0, 0, {0, 0}};
  task_dispatch(&msg, window);
  test_pump();
  // The second key handler never runs: once the window is gone the dispatch stops.
  EXPECT_EQ(seen, (std::vector<std::string>{"destroyed"}));
}

TEST_F(Messages, AWindowCanRefuseDialogNavigation) {
  static TemplateRow rows[] = {{260, 0, nullptr, "ZOOM"}, {0, 0, nullptr, nullptr}};
  static TemplateTableLink link;
  ASSERT_EQ(template_register(rows, &link), nullptr);
  for (bool refuse : {false, true}) {
    HWND window = nullptr;
    ASSERT_EQ(template_create(260, nullptr, nullptr, &window), nullptr);
    // WF_NO_DIALOG_KEYS keeps task_dispatch from applying dialog navigation, so Return produces no
    // button click.
    if (refuse) window_set_flags(window, WF_NO_DIALOG_KEYS, 0);
    seen.clear();
    clicks.clear();
    add<EV_CLICK>(on_click, window);
    MSG msg = {window, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    task_dispatch(&msg, window);
    test_pump();
    EXPECT_EQ(clicks.size(), refuse ? 0u : 1u) << "refused " << refuse;
    window_delete(window);
  }
}

TEST_F(Messages, AWindowOpensWhereItsStateSaysInUnitsAtEveryResolution) {
  static TemplateRow rows[] = {{259, 0, nullptr, "IMAGEINFO"}, {0, 0, nullptr, nullptr}};
  static TemplateTableLink link;
  ASSERT_EQ(template_register(rows, &link), nullptr);
  const ScreenMode saved = *mode_current();
  // At 96, 120 and 72 dpi the chosen corners are whole pixels, so opening and reading back through
  // pixels returns the same units exactly. The screen height is kept and the original mode
  // restored after the loop.
  for (int32_t dpi : {96, 120, 72}) {
    mode_set_resolution(dpi, dpi, saved.height_px);
    HWND window = nullptr;
    ASSERT_EQ(template_create(259, nullptr, nullptr, &window), nullptr);
    // A box whose corners are whole pixels at this resolution.
    WindowState state = {window,
                         px_to_units_x(120),
                         screen_y_to_units(400),
                         px_to_units_x(420),
                         screen_y_to_units(150),
                         0,
                         0,
                         BEHIND_TOP,
                         0};
    ASSERT_EQ(window_open(&state), nullptr);
    WindowState back;
    ASSERT_EQ(window_get_state(window, &back), nullptr);
    EXPECT_EQ(back.x0, state.x0) << dpi;
    EXPECT_EQ(back.y0, state.y0) << dpi;
    EXPECT_EQ(back.x1, state.x1) << dpi;
    EXPECT_EQ(back.y1, state.y1) << dpi;
    window_delete(window);
  }
  mode_set_resolution(saved.dpi_x, saved.dpi_y, saved.height_px);
}

// App commands: the first handler of the window gets the parts of lParam as
// the system's own macros read them; a command it does not claim goes on to
// the default procedure, which passes it up to the parent window.
std::vector<std::string> commands_seen;
ErrorBlock *on_app_command(HWND window, intptr_t user, HWND source, int32_t command, int32_t device,
                           int32_t keys, int32_t *claimed) {
  // Records the handler's user character, the command, device and key state, and whether the
  // source is the receiving window; only the handler registered with 'c' claims.
  commands_seen.push_back(std::string(1, static_cast<char>(user)) + " " + std::to_string(command) +
                          " " + std::to_string(device) + " " + std::to_string(keys) +
                          (source == window ? " self" : " other"));
  *claimed = user == 'c';
  return nullptr;
}

TEST_F(Messages, AnAppCommandGoesToTheFirstHandlerOrUpToTheParent) {
  HWND parent = test_toolkit_window(100, 100, 200, 100);
  // A plain child of the toolkit's "Task" class, created directly, so the parent's handler can see
  // commands passed up.
  HWND pane = CreateWindowExA(0, "Task", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, parent, nullptr,
                              task_instance(), nullptr);
  ASSERT_NE(pane, nullptr);
  add<EV_APP_COMMAND>(on_app_command, parent, 'p');
  struct Row {
    intptr_t user;  // 'c' claims
    WORD high, keys;
    const char *passed_up;  // what the parent's handler then sees, or ""
    LRESULT result;
  };
  const Row rows[] = {
      {'c', FAPPCOMMAND_MOUSE | APPCOMMAND_BROWSER_BACKWARD, MK_LBUTTON | MK_SHIFT, "", 1},
      {'c', FAPPCOMMAND_KEY | APPCOMMAND_VOLUME_UP, 0, "", 1},
      {'c', FAPPCOMMAND_OEM | 0x0FFF, MK_CONTROL, "", 1},  // the largest command number
      {'n', FAPPCOMMAND_KEY | APPCOMMAND_BROWSER_FORWARD, 0, "p", 0},
  };
  for (const Row &r : rows) {
    // Removes the previous row's handler, so this row's handler is the pane's first and 'x' comes
    // after it.
    handler_remove<EV_APP_COMMAND>(0, reinterpret_cast<intptr_t>(pane), 'c', on_app_command,
                                   nullptr);
    handler_remove<EV_APP_COMMAND>(0, reinterpret_cast<intptr_t>(pane), 'n', on_app_command,
                                   nullptr);
    add<EV_APP_COMMAND>(on_app_command, pane, r.user);
    add<EV_APP_COMMAND>(on_app_command, pane, 'x');  // never reached: only the first is called
    commands_seen.clear();
    // The key state goes in the low word and the device with the command in the high word.
    // FAPPCOMMAND_OEM | 0x0FFF sets every command bit the system's macro keeps.
    LPARAM lparam = MAKELPARAM(r.keys, r.high);
    std::string parts = std::to_string(GET_APPCOMMAND_LPARAM(lparam)) + " " +
                        std::to_string(GET_DEVICE_LPARAM(lparam)) + " " +
                        std::to_string(GET_KEYSTATE_LPARAM(lparam));
    std::vector<std::string> expected = {std::string(1, static_cast<char>(r.user)) + " " + parts +
                                         " self"};
    // An unclaimed command goes to the default procedure, which passes it to the parent; the
    // parent's handler sees the pane as the source, and since it does not claim either, the result
    // is 0.
    if (*r.passed_up) expected.push_back(std::string(r.passed_up) + " " + parts + " other");
    EXPECT_EQ(SendMessageA(pane, WM_APPCOMMAND, reinterpret_cast<WPARAM>(pane), lparam), r.result)
        << parts;
    EXPECT_EQ(commands_seen, expected) << parts;
    handler_remove<EV_APP_COMMAND>(0, reinterpret_cast<intptr_t>(pane), 'x', on_app_command,
                                   nullptr);
  }
}

// A hot key pressed for real reaches every handler of the window that was
// registered with its identifier, and no other.
std::string hotkeys_seen;
ErrorBlock *on_hotkey(HWND, intptr_t user, int32_t) {
  hotkeys_seen += std::to_string(user);
  return nullptr;
}

TEST_F(Messages, AHotKeyReachesEveryHandlerOfItsIdentifier) {
  HWND window = test_toolkit_window(100, 100, 200, 100);
  // Two identifiers on one window: 7 has two handlers (keys 0 and 1), 8 has one.
  ASSERT_TRUE(RegisterHotKey(window, 7, MOD_CONTROL | MOD_ALT, VK_F9));
  ASSERT_TRUE(RegisterHotKey(window, 8, MOD_CONTROL | MOD_ALT, VK_F10));
  ASSERT_EQ(handler_add<EV_HOTKEY>(0, reinterpret_cast<intptr_t>(window), 7, on_hotkey, nullptr),
            nullptr);
  ASSERT_EQ(handler_add<EV_HOTKEY>(1, reinterpret_cast<intptr_t>(window), 7, on_hotkey, nullptr),
            nullptr);
  ASSERT_EQ(handler_add<EV_HOTKEY>(0, reinterpret_cast<intptr_t>(window), 8, on_hotkey, nullptr),
            nullptr);
  hotkeys_seen.clear();
  test_key(VK_CONTROL, false);
  test_key(VK_MENU, false);
  test_key(VK_F9, false);
  // Only Ctrl+Alt+F9 is pressed, so both identifier-7 handlers run and the identifier-8 handler
  // does not: "77".
  test_key(VK_F9, true);
  test_key(VK_MENU, true);
  test_key(VK_CONTROL, true);
  test_pump_routed();
  // The hot keys are given back to the system so they stay free for later tests and other
  // programs.
  UnregisterHotKey(window, 7);
  UnregisterHotKey(window, 8);
  EXPECT_EQ(hotkeys_seen, "77");
}

// With WF_FIT_EXTENT the largest size, maximised or dragged, is the work
// area's size in pixels; a work area wider than 32 bits of units limits
// nothing (it once became a wrapped-round size).
TEST_F(Messages, AFitExtentWindowIsNoLargerThanItsWorkArea) {
  HWND window = test_toolkit_window(100, 100, 200, 100);
  // The work area is exactly 300 by 200 pixels in units.
  const int32_t w = px_to_units_x(300), h = px_to_units_y(200);
  struct Row {
    int32_t flags;
    int32_t x0, y0, x1, y1;
    bool applied;
  };
  // Without the flag nothing changes; with it, an extent on either side of zero gives 300 by 200.
  // A width of four thousand million units, or the full 32-bit height, cannot become a pixel size
  // and leaves the limits alone.
  const Row rows[] = {
      {0, 0, -h, w, 0, false},
      {WF_FIT_EXTENT, 0, -h, w, 0, true},
      {WF_FIT_EXTENT, -w, 0, 0, h, true},
      {WF_FIT_EXTENT, -2000000000, -h, 2000000000, 0, false},
      {WF_FIT_EXTENT, 0, INT32_MIN, w, INT32_MAX, false},
  };
  for (const Row &r : rows) {
    window_set_flags(window, r.flags, WF_FIT_EXTENT);
    WindowRecord *record = window_record(window);
    ASSERT_NE(record, nullptr);
    // The record alone: a window without scroll bars keeps its extent there.
    record->extent_x0 = r.x0;
    record->extent_x1 = r.x1;
    record->extent_y0 = r.y0;
    record->extent_y1 = r.y1;
    MINMAXINFO info = {};
    // Marker values show whether the toolkit changed each limit.
    info.ptMaxSize = POINT{1111, 2222};
    info.ptMaxTrackSize = POINT{3333, 4444};
    SendMessageA(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    std::string row = std::to_string(r.flags) + " " + std::to_string(r.x0) + ".." +
                      std::to_string(r.x1) + " " + std::to_string(r.y0) + ".." +
                      std::to_string(r.y1);
    EXPECT_EQ(info.ptMaxSize.x, r.applied ? 300 : 1111) << row;
    EXPECT_EQ(info.ptMaxSize.y, r.applied ? 200 : 2222) << row;
    EXPECT_EQ(info.ptMaxTrackSize.x, r.applied ? 300 : 3333) << row;
    EXPECT_EQ(info.ptMaxTrackSize.y, r.applied ? 200 : 4444) << row;
  }
  // Maximised for real: a popup has no frame, so its size is the limit.
  window_set_flags(window, WF_FIT_EXTENT, 0);
  ASSERT_EQ(set_extent(window, 0, -h, w, 0), nullptr);
  // With a real maximise and no frame, the outline equals the work-area limit.
  ShowWindow(window, SW_SHOWMAXIMIZED);
  test_pump();
  RECT outline;
  GetWindowRect(window, &outline);
  EXPECT_EQ(outline.right - outline.left, 300);
  EXPECT_EQ(outline.bottom - outline.top, 200);
}

// A pane's caption follows its parent's: the parent is told, and the pane's
// own default handling still answers (0 would refuse a deactivation).
std::vector<std::string> activations;
ErrorBlock *note_activation(const WinMessage *m, intptr_t, int32_t *, intptr_t *, intptr_t *) {
  // Records whether the caption turns active and leaves the message unclaimed.
  activations.push_back(std::to_string(m->wparam));
  return nullptr;
}

TEST_F(Messages, APaneHandsItsCaptionActivationToItsParent) {
  HWND parent = test_toolkit_window(100, 100, 200, 100);
  HWND pane = CreateWindowExA(0, "Task", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, parent, nullptr,
                              task_instance(), nullptr);
  ASSERT_NE(pane, nullptr);
  ASSERT_EQ(handler_add<EV_WINPROC_MSG>(WM_NCACTIVATE, reinterpret_cast<intptr_t>(parent), 0,
                                        note_activation, nullptr),
            nullptr);
  struct Row {
    int32_t flags;
    WPARAM active;
    std::vector<std::string> parent_saw;
  };
  // With WF_PANE the parent gets the same activation flag; without it the parent hears nothing.
  // Either way the pane's own default answer is nonzero.
  const Row rows[] = {
      {WF_PANE, TRUE, {"1"}},
      {WF_PANE, FALSE, {"0"}},
      {0, TRUE, {}},
      {0, FALSE, {}},
  };
  for (const Row &r : rows) {
    // The second argument clears WF_PANE, so the rows with 0 turn it off again.
    window_set_flags(pane, r.flags, WF_PANE);
    activations.clear();
    EXPECT_NE(SendMessageA(pane, WM_NCACTIVATE, r.active, 0), 0)
        << r.flags << " " << r.active << ": the default procedure answers";
    EXPECT_EQ(activations, r.parent_saw) << r.flags << " " << r.active;
  }
}

// Changes of the system reach the program as user messages; a display
// change reads the screen mode again before anybody hears of it.
std::vector<std::string> actions;
ErrorBlock *note_action(MessageBlock *block, int32_t *) {
  // The resolution is read inside the handler, showing whether the mode was read again before the
  // message went out.
  actions.push_back(std::to_string(block->action) + " " + std::to_string(mode_current()->dpi_x));
  return nullptr;
}

TEST_F(Messages, SystemChangesReachTheProgramAsUserMessages) {
  HWND window = test_toolkit_window(100, 100, 200, 100);
  HWND other = test_toolkit_window(100, 300, 200, 100);
  ASSERT_EQ(register_message(note_action, MESSAGE_PALETTE_CHANGED), nullptr);
  ASSERT_EQ(register_message(note_action, MESSAGE_FONTS_CHANGED), nullptr);
  const int32_t dpi = mode_current()->dpi_x;
  const std::string fonts = std::to_string(MESSAGE_FONTS_CHANGED);
  const std::string palette = std::to_string(MESSAGE_PALETTE_CHANGED);
  struct Row {
    UINT message;
    WPARAM wparam;
    std::string expected;  // action and the resolution its handler saw
  };
  // Fonts changing gives the fonts message with the mode untouched (50). A display change reads
  // the mode again, so its palette message already sees the real resolution. A palette change from
  // another window gives the palette message without rereading, and a setting change gives
  // nothing.
  const Row rows[] = {
      {WM_FONTCHANGE, 0, fonts + " 50"},
      {WM_DISPLAYCHANGE, 24, palette + " " + std::to_string(dpi)},
      {WM_PALETTECHANGED, reinterpret_cast<WPARAM>(other), palette + " 50"},
      {WM_SETTINGCHANGE, 0, ""},
  };
  for (const Row &r : rows) {
    // A resolution the display cannot have, so any rereading of the mode shows in the handler's
    // output.
    mode_set_resolution(50, 50, mode_current()->height_px);  // one the display does not have
    actions.clear();
    SendMessageA(window, r.message, r.wparam, 0);
    std::vector<std::string> expected;
    if (!r.expected.empty()) expected.push_back(r.expected);
    EXPECT_EQ(actions, expected) << std::hex << r.message;
    // Restores the real mode before the next row.
    mode_read();
  }
  EXPECT_EQ(mode_current()->dpi_x, dpi);
}

}  // namespace
