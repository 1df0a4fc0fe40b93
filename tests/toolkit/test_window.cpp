#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "services/memblock.h"
#include "tests/toolkit/toolkit_test.h"
#include "toolkit/events.h"
#include "toolkit/gadgets/coords.h"
#include "toolkit/gadgets/template.h"
#include "toolkit/gadgets/winops.h"
#include "toolkit/handlers.h"
#include "toolkit/scroll.h"
#include "toolkit/window.h"

namespace {

std::string calls;

// Registers a window handler of one of the kinds that get (window, user).
template <int32_t Kind>
void add_window_handler(WindowEventFn fn, HWND window, intptr_t user) {
  ErrorBlock *e = handler_add<Kind>(0, reinterpret_cast<intptr_t>(window), user, fn, nullptr);
  ASSERT_EQ(e, nullptr) << e->text;
}

ErrorBlock *note(HWND, intptr_t user) {
  calls += static_cast<char>(user);
  return nullptr;
}

// A plain popup toolkit window made from the tracer's Zoom template, hidden,
// owned by `owner` when given.
HWND make_window(HWND owner = nullptr) {
  HWND window = nullptr;
  ErrorBlock *e = template_create(260, nullptr, owner, &window);
  EXPECT_EQ(e, nullptr) << e->text;
  return window;
}

TemplateRow window_rows[] = {{260, 0, nullptr, "ZOOM"},
                             {256, 0, nullptr, "MAIN"},
                             {257, 0, nullptr, "BITMAP"},
                             {0, 0, nullptr, nullptr}};
TemplateTableLink link;

class Windows : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(test_restart_task(nullptr), nullptr);
    ASSERT_EQ(template_register(window_rows, &link), nullptr);
    calls.clear();
  }
  void TearDown() override { test_remove_all_handlers(); }
};

TEST_F(Windows, ARecordIsMadeForEveryTaskWindowAndOnlyForThose) {
  HWND owner = make_window();
  HWND owned = make_window(owner);
  WindowRecord *record = window_record(owned);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->window, owned);
  EXPECT_EQ(record->owner, owner);
  EXPECT_EQ(record->style, GetWindowLongA(owned, GWL_STYLE));
  EXPECT_EQ(record->flags, 0);
  EXPECT_EQ(window_record(owner)->owner, nullptr);
  // A button inside it is no toolkit window: flags and background do nothing.
  HWND button = GetDlgItem(owned, IDOK);
  EXPECT_EQ(window_record(button), nullptr);
  EXPECT_EQ(window_set_flags(button, WF_CENTRE, 0), nullptr);
  int32_t flags = -1;
  EXPECT_EQ(window_get_flags(button, &flags), nullptr);
  EXPECT_EQ(flags, 0);
  window_delete(owner);
}

TEST_F(Windows, DeletingAnOwnerCallsEachOwnedWindowsDeletedHandlerOnce) {
  HWND owner = make_window();
  HWND first = make_window(owner);
  HWND second = make_window(owner);
  HWND stranger = make_window();
  add_window_handler<EV_DELETED>(note, first, '1');
  add_window_handler<EV_DELETED>(note, first, 'x');  // only the first handler is called
  add_window_handler<EV_DELETED>(note, second, '2');
  add_window_handler<EV_DELETED>(note, stranger, 's');
  int64_t blocks = memory_live_blocks();
  ASSERT_EQ(window_delete(owner), nullptr);
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_NE(calls.find('1'), std::string::npos);
  EXPECT_NE(calls.find('2'), std::string::npos);
  EXPECT_EQ(memory_live_blocks(), blocks - 3) << "three records freed";
  EXPECT_FALSE(IsWindow(owner));
  EXPECT_FALSE(IsWindow(first));
  EXPECT_NE(window_record(stranger), nullptr);
  EXPECT_EQ(handler_count(), 4) << "the handlers stay registered";
  window_delete(stranger);
}

HWND victim;
ErrorBlock *delete_victim(HWND, intptr_t) {
  calls += 'd';
  if (victim) window_delete(victim);
  victim = nullptr;
  return nullptr;
}

// A deleted handler that deletes the other owned window (the next one the
// walk would visit) and itself: the walk must neither visit freed records
// nor stop early.
TEST_F(Windows, ADeletedHandlerThatDeletesWindowsKeepsTheWalkCorrect) {
  HWND owner = make_window();
  HWND a = make_window(owner);
  HWND b = make_window(owner);
  HWND c = make_window(owner);
  // The list is newest first: c, b, a. c's handler deletes b.
  victim = b;
  add_window_handler<EV_DELETED>(delete_victim, c, 0);
  add_window_handler<EV_DELETED>(note, b, 'b');
  add_window_handler<EV_DELETED>(note, a, 'a');
  int64_t blocks = memory_live_blocks();
  ASSERT_EQ(window_delete(owner), nullptr);
  EXPECT_EQ(calls, "da");
  EXPECT_EQ(memory_live_blocks(), blocks - 4);
}

// Deletions nested deeper than any fixed number of protected walks: the
// deleted handler of level k deletes the owner of level k + 1 (a walk inside
// its walk), then the sibling of its own window, the record its walk visits
// next. When only sixteen walk pointers were protected, the ninth walk went
// on into its freed sibling: that sibling's handler ran, and its record was
// freed twice.
const int kLevels = 12;
struct Level {
  HWND owner, first, sibling;
};
Level levels[kLevels];

ErrorBlock *delete_deeper(HWND, intptr_t level) {
  calls += static_cast<char>('a' + level);
  if (level + 1 < kLevels) {
    EXPECT_EQ(window_delete(levels[level + 1].owner), nullptr);
  }
  EXPECT_EQ(window_delete(levels[level].sibling), nullptr);
  return nullptr;
}

TEST_F(Windows, DeletionsNestedAtAnyDepthKeepEveryWalkCorrect) {
  for (Level &l : levels) l.owner = make_window();
  // The list is newest first: each first window directly before its sibling.
  for (Level &l : levels) {
    l.sibling = make_window(l.owner);
    l.first = make_window(l.owner);
  }
  for (int k = 0; k < kLevels; k++) {
    add_window_handler<EV_DELETED>(delete_deeper, levels[k].first, k);
    add_window_handler<EV_DELETED>(note, levels[k].sibling, 'X');
  }
  int64_t blocks = memory_live_blocks();
  ASSERT_EQ(window_delete(levels[0].owner), nullptr);
  EXPECT_EQ(calls, "abcdefghijkl") << "X: a deleted sibling visited";
  EXPECT_EQ(memory_live_blocks(), blocks - 3 * kLevels);
  for (const Level &l : levels) {
    EXPECT_FALSE(IsWindow(l.owner));
    EXPECT_FALSE(IsWindow(l.first));
    EXPECT_FALSE(IsWindow(l.sibling));
  }
}

BOOL CALLBACK count_task_window(HWND window, LPARAM count) {
  char name[8] = "";
  GetClassNameA(window, name, sizeof name);
  if (strcmp(name, "Task") == 0) ++*reinterpret_cast<int *>(count);
  return TRUE;
}
int task_windows() {
  int count = 0;
  EnumThreadWindows(GetCurrentThreadId(), count_task_window, reinterpret_cast<LPARAM>(&count));
  return count;
}

// A toolkit window without its record would ignore its flags, background
// and scrolling. Without memory for the record the window is not made at
// all, and the caller hears why: each heap request refused in turn.
TEST_F(Windows, AWindowWhoseRecordCannotBeMadeIsNotMade) {
  int before = task_windows();
  HWND window = nullptr;
  for (int64_t refused = 1;; refused++) {
    int64_t blocks = memory_live_blocks();
    memory_refuse_from(refused);
    ErrorBlock *e = template_create(260, nullptr, nullptr, &window);
    memory_refuse_from(0);
    if (!e) break;
    EXPECT_EQ(e->number, ERR_MEMORY) << refused << ": " << e->text;
    EXPECT_EQ(window, nullptr) << refused;
    EXPECT_EQ(task_windows(), before) << refused;
    EXPECT_EQ(memory_live_blocks(), blocks) << refused;
    ASSERT_LT(refused, 10);
  }
  EXPECT_NE(window_record(window), nullptr);
  window_delete(window);
}

TEST_F(Windows, ClosingAnOwnerLeavesItsOwnedWindowsShown) {
  HWND owner = make_window();
  HWND owned = make_window(owner);
  ShowWindow(owner, SW_SHOWNA);
  ShowWindow(owned, SW_SHOWNA);
  add_window_handler<EV_HIDDEN>(note, owned, 'h');
  add_window_handler<EV_HIDDEN>(note, owner, 'o');
  window_close(owner);
  EXPECT_FALSE(IsWindowVisible(owner));
  EXPECT_TRUE(IsWindowVisible(owned));
  EXPECT_EQ(calls, "h");
  window_delete(owner);
}

TEST_F(Windows, OpeningPlacesTheVisibleAreaAndStacks) {
  HWND window = make_window();
  WindowState state = {window,
                       px_to_units_x(100),
                       screen_y_to_units(300),
                       px_to_units_x(400),
                       screen_y_to_units(120),
                       0,
                       0,
                       BEHIND_TOP,
                       0};
  ASSERT_EQ(window_open(&state), nullptr);
  EXPECT_TRUE(IsWindowVisible(window));
  RECT client;
  GetClientRect(window, &client);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  EXPECT_EQ(origin.x, 100);
  EXPECT_EQ(origin.y, 120);
  EXPECT_EQ(client.right, 300);
  EXPECT_EQ(client.bottom, 180);

  // Its own state puts it back exactly where it is.
  WindowState now;
  ASSERT_EQ(window_get_state(window, &now), nullptr);
  EXPECT_TRUE(now.state_flags & STATE_VALID);
  EXPECT_TRUE(now.state_flags & STATE_OPEN);
  now.behind = BEHIND_KEEP;
  ASSERT_EQ(window_open(&now), nullptr);
  ClientToScreen(window, &(origin = POINT{0, 0}));
  EXPECT_EQ(origin.x, 100);
  EXPECT_EQ(origin.y, 120);

  // Hiding keeps the place in the stacking order.
  HWND other = make_window();
  WindowState other_state = state;
  other_state.window = other;
  ASSERT_EQ(window_open(&other_state), nullptr);
  ASSERT_EQ(window_get_state(window, &now), nullptr);
  ASSERT_EQ(window_get_state(other, &other_state), nullptr);
  EXPECT_EQ(now.behind, reinterpret_cast<intptr_t>(other));
  EXPECT_EQ(other_state.behind, BEHIND_TOP) << "the topmost window has nothing above it";
  now.behind = BEHIND_HIDE;
  ASSERT_EQ(window_open(&now), nullptr);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(GetWindow(other, GW_HWNDNEXT), window);
  // window_front raises it again, without taking the activation.
  HWND active = GetActiveWindow();
  ASSERT_EQ(window_front(window, 0, nullptr), nullptr);
  EXPECT_EQ(GetWindow(window, GW_HWNDNEXT), other);
  EXPECT_EQ(GetActiveWindow(), active);
  window_delete(other);
  window_delete(window);
}

// The state flags follow what the system shows of the window.
TEST_F(Windows, TheStateFlagsFollowTheShowState) {
  HWND window = make_window();
  struct Row {
    int show;
    uint32_t expected;
  };
  const Row rows[] = {
      {SW_SHOWNOACTIVATE, STATE_VALID | STATE_OPEN},
      {SW_SHOWMAXIMIZED, STATE_VALID | STATE_OPEN | STATE_MAXIMISED},
      {SW_SHOWMINNOACTIVE, STATE_VALID | STATE_OPEN | STATE_MINIMISED},
      {SW_RESTORE, STATE_VALID | STATE_OPEN | STATE_MAXIMISED},  // back to maximised
      {SW_RESTORE, STATE_VALID | STATE_OPEN},
      {SW_HIDE, STATE_VALID},
  };
  WindowState state;
  ASSERT_EQ(window_get_state(window, &state), nullptr);
  EXPECT_EQ(state.state_flags, static_cast<uint32_t>(STATE_VALID)) << "never shown";
  for (const Row &r : rows) {
    ShowWindow(window, r.show);
    test_pump();
    ASSERT_EQ(window_get_state(window, &state), nullptr);
    EXPECT_EQ(state.state_flags, r.expected)
        << "show " << r.show << std::hex << " got " << state.state_flags;
  }
  window_delete(window);
}

// The work area's origin is where the work area lies on the screen: left of
// and above the visible area by the scroll offsets. Turned back into a state
// it opens the window where it is; with other scroll offsets, the work area
// stays where it is on the screen and the visible area's near edges move over
// it.
TEST_F(Windows, TheWorkAreaOriginIsWhereTheWorkAreaLies) {
  HWND window = make_window();
  WindowState state = {window,
                       px_to_units_x(160),
                       screen_y_to_units(400),
                       px_to_units_x(480),
                       screen_y_to_units(160),
                       0,
                       0,
                       BEHIND_TOP,
                       0};
  ASSERT_EQ(window_open(&state), nullptr);
  ASSERT_EQ(set_extent(window, 0, -px_to_units_y(800), px_to_units_x(800), 0), nullptr);
  state.scroll_x = px_to_units_x(160);
  state.scroll_y = -px_to_units_y(96);
  ASSERT_EQ(window_open(&state), nullptr);
  WindowInfo info;
  ASSERT_EQ(window_info(window, &info), nullptr);
  ASSERT_EQ(info.scroll_x, state.scroll_x);
  ASSERT_EQ(info.scroll_y, state.scroll_y);
  // Work-area x 0 is 160 pixels left of the visible area's left edge, at
  // screen pixel 0; its y 0 is 96 pixels above the top edge, at row 64.
  POINT corner = {0, 0};
  ClientToScreen(window, &corner);
  EXPECT_EQ(info.origin_x, px_to_units_x(corner.x) - state.scroll_x);
  EXPECT_EQ(info.origin_y, screen_y_to_units(corner.y) - state.scroll_y);
  EXPECT_EQ(units_to_px_x(info.origin_x), corner.x - 160);
  EXPECT_EQ(units_to_screen_y(info.origin_y), corner.y - 96);

  WindowState back;
  window_info_to_open(window, &info, &back);
  EXPECT_EQ(back.x0, info.x0);
  EXPECT_EQ(back.y0, info.y0);
  EXPECT_EQ(back.x1, info.x1);
  EXPECT_EQ(back.y1, info.y1);
  ASSERT_EQ(window_open(&back), nullptr);
  POINT still = {0, 0};
  ClientToScreen(window, &still);
  EXPECT_EQ(still.x, corner.x);
  EXPECT_EQ(still.y, corner.y);

  info.scroll_x += px_to_units_x(48);
  info.scroll_y -= px_to_units_y(32);
  window_info_to_open(window, &info, &back);
  ASSERT_EQ(window_open(&back), nullptr);
  WindowInfo moved;
  ASSERT_EQ(window_info(window, &moved), nullptr);
  EXPECT_EQ(moved.origin_x, info.origin_x);
  EXPECT_EQ(moved.origin_y, info.origin_y);
  EXPECT_EQ(moved.x0, info.x0 + px_to_units_x(48));
  EXPECT_EQ(moved.y1, info.y1 - px_to_units_y(32));
  EXPECT_EQ(moved.x1, info.x1);
  EXPECT_EQ(moved.y0, info.y0);
  window_delete(window);
}

TEST_F(Windows, AChildOpenedBehindItsParentGoesBelowItsSiblings) {
  HWND parent = nullptr;  // the main window: no controls of its own
  ASSERT_EQ(template_create(256, nullptr, nullptr, &parent), nullptr);
  HWND first = nullptr, second = nullptr;
  ASSERT_EQ(template_create(257, nullptr, parent, &first), nullptr);
  ASSERT_EQ(template_create(257, nullptr, parent, &second), nullptr);
  ShowWindow(parent, SW_SHOWNA);
  WindowState state;
  ASSERT_EQ(window_get_state(first, &state), nullptr);
  state.behind = BEHIND_TOP;
  ASSERT_EQ(window_open(&state), nullptr);
  EXPECT_EQ(GetWindow(parent, GW_CHILD), first);
  // Its position stays where it was in the parent's client area.
  RECT before, after;
  GetWindowRect(first, &before);
  state.behind = reinterpret_cast<intptr_t>(parent);
  ASSERT_EQ(window_open(&state), nullptr);
  GetWindowRect(first, &after);
  EXPECT_EQ(before.left, after.left);
  EXPECT_EQ(before.top, after.top);
  EXPECT_EQ(GetWindow(parent, GW_CHILD), second);
  EXPECT_EQ(GetWindow(second, GW_HWNDNEXT), first);
  window_delete(parent);
}

TEST_F(Windows, TheUnicodeFlagSwitchesTheProcedureOnlyWhenItChanges) {
  HWND window = make_window();
  ASSERT_EQ(window_set_flags(window, WF_UNICODE | WF_CENTRE, 0), nullptr);
  ASSERT_EQ(window_set_flags(window, WF_UNICODE, 0), nullptr);
  EXPECT_TRUE(IsWindowUnicode(window));
  int32_t flags = 0;
  window_get_flags(window, &flags);
  EXPECT_EQ(flags, WF_UNICODE | WF_CENTRE);
  // Wine reports every dialog as Unicode whatever its procedure, so the way
  // back is checked by the window still being served by our procedure.
  ASSERT_EQ(window_set_flags(window, 0, WF_UNICODE), nullptr);
  window_get_flags(window, &flags);
  EXPECT_EQ(flags, WF_CENTRE);
  ShowWindow(window, SW_SHOWNA);
  SendMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(window)) << "a close request without a handler hides the window";
  window_delete(window);
}

// The colour of the window's client area at (x, y) after it has painted.
COLORREF client_pixel(HWND window, int x, int y) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ERASENOW | RDW_UPDATENOW);
  test_pump();
  HDC dc = GetDC(window);
  COLORREF colour = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  return colour;
}

TEST_F(Windows, TheBackgroundIsErasedByItsColourCode) {
  HWND window = make_window();
  WindowState state = {window,
                       px_to_units_x(500),
                       screen_y_to_units(600),
                       px_to_units_x(700),
                       screen_y_to_units(400),
                       0,
                       0,
                       BEHIND_TOP,
                       0};
  ASSERT_EQ(window_open(&state), nullptr);
  const int x = 2, y = 190;  // below every control of the template
  EXPECT_EQ(client_pixel(window, x, y), GetSysColor(COLOR_BTNFACE)) << "code 0: the class brush";
  window_set_background(window, 0x3366CC01);  // kind 1: 0xBBGGRR in the upper bits
  EXPECT_EQ(client_pixel(window, x, y), RGB(0xCC, 0x66, 0x33));
  // Kinds 43 to 45 are system colours 26 to 28, as in a gadget's `k`.
  window_set_background(window, 43);
  EXPECT_EQ(client_pixel(window, x, y), GetSysColor(COLOR_HOTLIGHT));
  window_set_background(window, 18 + COLOR_HIGHLIGHT);
  EXPECT_EQ(client_pixel(window, x, y), GetSysColor(COLOR_HIGHLIGHT));
  // 255 draws nothing: what was there stays.
  window_set_background(window, 255);
  EXPECT_EQ(client_pixel(window, x, y), GetSysColor(COLOR_HIGHLIGHT));
  window_delete(window);
}

TEST_F(Windows, ThePositionRuleClampsOrCentres) {
  struct Row {
    int32_t min, max, v, wanted;
    bool centre;
    int32_t expected;
  };
  const Row rows[] = {
      {0, 1000, 300, 200, false, 200}, {0, 1000, 300, 900, false, 700},
      {0, 1000, 300, -50, false, 0},   {0, 200, 300, 100, false, 0},
      {0, 200, 300, 100, true, -50},   {0, 201, 300, 0, true, -49},
      {0, 1000, 300, 900, true, 700},  {-500, 0, 300, -100, false, -300},
  };
  for (const Row &r : rows)
    EXPECT_EQ(scroll_position_rule(r.min, r.max, r.v, r.wanted, r.centre), r.expected)
        << r.min << " " << r.max << " " << r.v << " " << r.wanted << " " << r.centre;
}

TEST_F(Windows, OpeningScrollsTheWorkAreaToTheStatesOffsets) {
  HWND window = make_window();  // no scroll bars: the record keeps the data
  WindowState state = {window,
                       px_to_units_x(100),
                       screen_y_to_units(300),
                       px_to_units_x(300),
                       screen_y_to_units(100),
                       0,
                       0,
                       BEHIND_TOP,
                       0};
  ASSERT_EQ(window_open(&state), nullptr);
  // A work area four times the visible size.
  int32_t w = px_to_units_x(800), h = px_to_units_y(800);
  ASSERT_EQ(set_extent(window, 0, -h, w, 0), nullptr);
  state.scroll_x = px_to_units_x(150);
  state.scroll_y = -px_to_units_y(100);
  ASSERT_EQ(window_open(&state), nullptr);
  WindowState now;
  ASSERT_EQ(window_get_state(window, &now), nullptr);
  EXPECT_EQ(now.scroll_x, state.scroll_x);
  EXPECT_EQ(now.scroll_y, state.scroll_y);
  // Beyond the far edge the position stops at the edge.
  state.scroll_x = w * 2;
  ASSERT_EQ(window_open(&state), nullptr);
  ASSERT_EQ(window_get_state(window, &now), nullptr);
  EXPECT_EQ(now.scroll_x, px_to_units_x(600));
  window_delete(window);
}

}  // namespace
