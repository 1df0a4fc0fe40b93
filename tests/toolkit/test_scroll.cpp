/*
 * Exercises the toolkit's scrolling and redraw code on real windows whose client areas have an
 * exact pixel size. Each test sets a work-area extent in units, then drives scroll positions,
 * wheel input, scroll-bar messages or paints, and checks window state, child positions, update
 * regions or clip boxes. Work-area y runs downward into negative values, so scrolling down n
 * pixels gives a scroll_y of minus n in units. The file-level lines vector and painted block are
 * filled by handler callbacks and read by the tests that install them, which clear or reset them
 * first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/toolkit_test.h"
#include "toolkit/gadgets/coords.h"
#include "toolkit/handlers.h"
#include "toolkit/redraw.h"
#include "toolkit/scroll.h"
#include "toolkit/task.h"
#include "toolkit/window.h"

namespace {

// A toolkit window at (100, 100) with a client area of w by h pixels.
HWND client_window(int w, int h, DWORD extra_style = 0) {
  HWND window = test_toolkit_window(100, 100, w, h, true);
  // Only when an extra style is asked for is the helper's window replaced by one of class Task
  // made with that style.
  if (extra_style) {
    // The record keeps the style it was made with: make it again.
    DestroyWindow(window);
    window = CreateWindowExA(0, "Task", "scroll", WS_POPUP | WS_VISIBLE | extra_style, 100, 100, w,
                             h, nullptr, nullptr, task_instance(), nullptr);
  }
  RECT client;
  GetClientRect(window, &client);
  // Grows the outer size by whatever the frame or scroll bars take from the client area: a
  // 200-wide window with a 183-wide client becomes 200 + 17 = 217, leaving a client of exactly
  // 200.
  SetWindowPos(window, nullptr, 0, 0, w + (w - client.right), h + (h - client.bottom),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Lets the messages from the resize run before the window is handed back.
  test_pump();
  return window;
}

// A block naming the window and a work-area box.
RedrawBlock block_of(HWND window, int32_t x0 = 0, int32_t y0 = 0, int32_t x1 = 0, int32_t y1 = 0) {
  RedrawBlock block = {};
  block.window = window;
  block.x0 = x0;
  block.y0 = y0;
  block.x1 = x1;
  block.y1 = y1;
  return block;
}

int32_t scroll_x_of(HWND window) {
  WindowState state;
  window_get_state(window, &state);
  return state.scroll_x;
}
int32_t scroll_y_of(HWND window) {
  WindowState state;
  window_get_state(window, &state);
  return state.scroll_y;
}

TEST(Scroll, ASmallWorkAreaSitsAtTheLeftOrInTheMiddle) {
  HWND window = client_window(500, 200);
  int32_t x0 = px_to_units_x(40);
  // A 300-pixel work area fits in a 500-pixel client, so without centring the view's left edge is
  // the work area's left edge, x0.
  ASSERT_EQ(set_extent(window, x0, -px_to_units_y(100), x0 + px_to_units_x(300), 0), nullptr);
  EXPECT_EQ(scroll_x_of(window), x0);
  window_set_flags(window, WF_CENTRE, 0);
  ASSERT_EQ(set_extent(window, x0, -px_to_units_y(100), x0 + px_to_units_x(300), 0), nullptr);
  // With WF_CENTRE the 200 spare pixels split evenly: the view starts 100 pixels left of x0, at 40
  // - 100 = -60 pixels.
  EXPECT_EQ(scroll_x_of(window), px_to_units_x(40 - 100));
  DestroyWindow(window);
}

TEST(Scroll, PositionsStopAtTheEndsAndAnUnchangedOneRedrawsNothing) {
  HWND window = client_window(200, 100);
  ASSERT_EQ(set_extent(window, 0, -px_to_units_y(1000), px_to_units_x(1000), 0), nullptr);
  ASSERT_EQ(set_scroll_x(window, px_to_units_x(5000)), nullptr);
  // The furthest right is the extent less the client width, 1000 - 200 = 800 pixels.
  EXPECT_EQ(scroll_x_of(window), px_to_units_x(800));
  ASSERT_EQ(set_scroll_x(window, -px_to_units_x(50)), nullptr);
  EXPECT_EQ(scroll_x_of(window), 0);
  ASSERT_EQ(set_scroll_y(window, px_to_units_y(300)), nullptr);
  // A positive request moves down, and scroll_y holds it negated because the work area lies below
  // y = 0.
  EXPECT_EQ(scroll_y_of(window), -px_to_units_y(300));
  test_pump();
  // With the update region emptied, any region seen next can only come from the scroll call.
  ValidateRect(window, nullptr);
  ASSERT_EQ(set_scroll_y(window, px_to_units_y(300)), nullptr);
  EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE)) << "nothing to redraw";
  // Scrolling by 20 pixels redraws only the uncovered strip.
  ASSERT_EQ(set_scroll_y(window, px_to_units_y(320)), nullptr);
  RECT strip;
  // The contents move up 20 pixels, exposing rows 80 to 100 of the 100-pixel client.
  ASSERT_TRUE(GetUpdateRect(window, &strip, FALSE));
  EXPECT_EQ(strip.top, 80);
  EXPECT_EQ(strip.bottom, 100);
  DestroyWindow(window);
}

TEST(Scroll, GrowingPastTheWorkAreaMovesBackToItsStart) {
  HWND window = client_window(200, 100);
  ASSERT_EQ(set_extent(window, 0, -px_to_units_y(300), px_to_units_x(200), 0), nullptr);
  // 200 pixels is the furthest down: 300 of work area less 100 of client.
  ASSERT_EQ(set_scroll_y(window, px_to_units_y(200)), nullptr);
  EXPECT_EQ(scroll_y_of(window), -px_to_units_y(200));
  // At 400 pixels high the window is taller than the 300-pixel work area, leaving nothing to
  // scroll, so scroll_y is expected back at 0.
  SetWindowPos(window, nullptr, 0, 0, 200, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  test_pump();
  EXPECT_EQ(scroll_y_of(window), 0);
  DestroyWindow(window);
}

// Scroll codes recorded by note_scroll in arrival order; tests clear it before each case.
std::vector<int> lines;
// Handler for WM_VSCROLL or WM_HSCROLL: keeps the scroll code from the low word of wparam and
// reports no error.
ErrorBlock *note_scroll(const WinMessage *m, intptr_t, int32_t *, intptr_t *, intptr_t *) {
  lines.push_back(LOWORD(m->wparam));
  return nullptr;
}

TEST(Scroll, WheelTurnsAreCountedInThirdsOfANotch) {
  HWND window = client_window(200, 100, WS_VSCROLL);
  ASSERT_EQ(set_extent(window, 0, -px_to_units_y(2000), px_to_units_x(150), 0), nullptr);
  ASSERT_EQ(handler_add<EV_WINPROC_MSG>(WM_VSCROLL, reinterpret_cast<intptr_t>(window), 0,
                                        note_scroll, nullptr),
            nullptr);
  struct Row {
    std::vector<int> turns;
    std::vector<int> expected;
  };
  // Every 40 wheel units make one line, positive turns going up: 120 gives three, 80 gives two,
  // and two turns of 30 together give one, so part-turns are totalled rather than dropped.
  const Row rows[] = {
      {{120}, {SB_LINEUP, SB_LINEUP, SB_LINEUP}},
      {{80}, {SB_LINEUP, SB_LINEUP}},
      {{40, -40}, {SB_LINEUP, SB_LINEDOWN}},
      {{30, 30}, {SB_LINEUP}},
      {{-120}, {SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN}},
  };
  for (const Row &r : rows) {
    SendMessageA(window, WM_KILLFOCUS, 0, 0);  // the totals start at 0
    lines.clear();
    for (int turn : r.turns) SendMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, turn), 0);
    EXPECT_EQ(lines, r.expected) << r.turns[0];
  }
  handler_remove<EV_WINPROC_MSG>(WM_VSCROLL, reinterpret_cast<intptr_t>(window), 0, note_scroll,
                                 nullptr);
  DestroyWindow(window);
}

// The horizontal wheel through real input. A positive turn is a tilt to the
// right (so the system's input documents it): the view moves right, as the
// scroll bar's right arrow moves it, and a tilt to the left moves it back.
TEST(Scroll, TiltingTheWheelRightScrollsRight) {
  HWND window = client_window(200, 100, WS_HSCROLL);
  ASSERT_EQ(set_extent(window, 0, -px_to_units_y(80), px_to_units_x(2000), 0), nullptr);
  ASSERT_EQ(handler_add<EV_WINPROC_MSG>(WM_HSCROLL, reinterpret_cast<intptr_t>(window), 0,
                                        note_scroll, nullptr),
            nullptr);
  // Wheel messages go to the window with the keyboard.
  SetForegroundWindow(window);
  SetFocus(window);
  POINT centre = {100, 40};
  ClientToScreen(window, &centre);
  // Focus and cursor both sit on the window, at client point (100, 40), so the real input reaches
  // it.
  SetCursorPos(centre.x, centre.y);
  test_pump();
  struct Row {
    int turn;
    std::vector<int> expected;
  };
  const Row rows[] = {
      {120, {SB_LINERIGHT, SB_LINERIGHT, SB_LINERIGHT}},
      {-120, {SB_LINELEFT, SB_LINELEFT, SB_LINELEFT}},
  };
  for (const Row &r : rows) {
    lines.clear();
    int32_t before = scroll_x_of(window);
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_HWHEEL;
    input.mi.mouseData = static_cast<DWORD>(r.turn);
    // SendInput goes through the system input queue, so the tilt arrives as real hardware input
    // would, not by SendMessage.
    SendInput(1, &input, sizeof input);
    test_pump();
    EXPECT_EQ(lines, r.expected) << r.turn;
    // Besides the line codes, the position must move in the turn's direction: up in x for
    // positive, down for negative.
    EXPECT_EQ(scroll_x_of(window) > before, r.turn > 0) << r.turn;
    EXPECT_NE(scroll_x_of(window), before) << r.turn;
  }
  // A turn the window used is answered with 1: the default procedure, which
  // would pass it on to a parent, does not run.
  EXPECT_EQ(SendMessageA(window, WM_MOUSEHWHEEL, MAKEWPARAM(0, 120), 0), 1);
  handler_remove<EV_WINPROC_MSG>(WM_HSCROLL, reinterpret_cast<intptr_t>(window), 0, note_scroll,
                                 nullptr);
  DestroyWindow(window);
}

// Scrolling moves a window's child windows with its contents, unless the
// window scrolls alone.
TEST(Scroll, ChildWindowsMoveWithTheContentsUnlessTheWindowScrollsAlone) {
  // Runs once with no flags and once with WF_SCROLL_ALONE, each on a fresh window.
  for (int32_t flags : {0, static_cast<int32_t>(WF_SCROLL_ALONE)}) {
    HWND window = client_window(200, 100);
    window_set_flags(window, flags, 0);
    HWND child = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 20, 10, 30, 20, window,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(set_extent(window, 0, -px_to_units_y(1000), px_to_units_x(1000), 0), nullptr);
    RECT before, after;
    GetWindowRect(child, &before);
    ASSERT_EQ(set_scroll_x(window, px_to_units_x(40)), nullptr);
    ASSERT_EQ(set_scroll_y(window, px_to_units_y(30)), nullptr);
    GetWindowRect(child, &after);
    // Scrolling right 40 and down 30 pixels shifts the contents 40 left and 30 up on screen; a
    // child that moves with them shifts the same.
    EXPECT_EQ(after.left - before.left, flags ? 0 : -40) << flags;
    EXPECT_EQ(after.top - before.top, flags ? 0 : -30) << flags;
    DestroyWindow(window);
  }
}

TEST(Scroll, ALineIsATenthOfThePageAndStopsAtTheEnd) {
  HWND window = client_window(200, 100, WS_VSCROLL);
  int32_t page = px_to_units_y(100);
  // The extent is one page, one line (page / 10) and 3 units tall, so after one line only 3 units
  // of travel remain.
  ASSERT_EQ(set_extent(window, 0, -(page + page / 10 + 3), px_to_units_x(150), 0), nullptr);
  SendMessageA(window, WM_VSCROLL, SB_LINEDOWN, 0);
  // Positions are set in whole pixels.
  EXPECT_EQ(scroll_y_of(window), -px_to_units_y(units_to_px_y(page / 10)));
  // A full second line would pass the end; the position stops at the extent less the page, page /
  // 10 + 3 units.
  SendMessageA(window, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(scroll_y_of(window), -(page / 10 + 3)) << "no further than the end";
  DestroyWindow(window);
}

TEST(Redraw, NothingInvalidBeginsNoPaint) {
  HWND window = client_window(200, 100);
  test_pump();
  ValidateRect(window, nullptr);
  RedrawBlock block = block_of(window);
  // Starting at -1 shows that the 0 was written by redraw_start.
  int32_t more = -1;
  ASSERT_EQ(redraw_start(&block, &more), nullptr);
  EXPECT_EQ(more, 0);
  DestroyWindow(window);
}

// Last rectangle handed out in paint_handler's loop, read by the test once UpdateWindow returns.
RedrawBlock painted;
// Redraw handler: redraw_start opens the window's invalid area and redraw_next steps through its
// rectangles while more is nonzero, returning at the first error.
ErrorBlock *paint_handler(HWND window, intptr_t) {
  RedrawBlock block = block_of(window);
  int32_t more;
  if (ErrorBlock *e = redraw_start(&block, &more)) return e;
  while (more) {
    painted = block;
    if (ErrorBlock *e = redraw_next(&block, &more)) return e;
  }
  return nullptr;
}

TEST(Redraw, APaintsClipBoxIsOneUnitWiderAnUpdatesIsNot) {
  HWND window = client_window(200, 100);
  // Registered for this window with 0; the handler_remove below passes the same pair.
  ASSERT_EQ(register_redraw(paint_handler, window, 0), nullptr);
  test_pump();
  RECT r = {20, 10, 60, 30};
  InvalidateRect(window, &r, FALSE);
  painted = RedrawBlock{};
  UpdateWindow(window);
  EXPECT_EQ(painted.window, window);
  // Pixel x 20..60 becomes units widened by one unit on each side; pixel y 10..30 flips to
  // work-area y -10..-30, also widened by one.
  EXPECT_EQ(painted.clip_x0, px_to_units_x(20) - 1);
  EXPECT_EQ(painted.clip_x1, px_to_units_x(60) + 1);
  EXPECT_EQ(painted.clip_y1, px_to_units_y(-10) + 1);
  EXPECT_EQ(painted.clip_y0, px_to_units_y(-30) - 1);
  // y0 and y1 give the visible work area at scroll 0: from 0 down to 100 pixels below, in units.
  EXPECT_EQ(painted.y1, 0);
  EXPECT_EQ(painted.y0, -px_to_units_y(100));
  handler_remove<EV_REDRAW>(0, reinterpret_cast<intptr_t>(window), 0, paint_handler, nullptr);

  // An update of a work-area box: clipped to it exactly.
  RedrawBlock box = block_of(window, px_to_units_x(20), -px_to_units_y(30), px_to_units_x(60),
                             -px_to_units_y(10));
  int32_t more = 0;
  ASSERT_EQ(update_start(&box, &more), nullptr);
  ASSERT_EQ(more, 2);
  EXPECT_EQ(box.clip_x0, px_to_units_x(20));
  EXPECT_EQ(box.clip_x1, px_to_units_x(60));
  // After the single box rectangle, redraw_next ends the sequence.
  ASSERT_EQ(redraw_next(&box, &more), nullptr);
  EXPECT_EQ(more, 0);
  // A box wholly outside the visible area draws nothing and is no error.
  RedrawBlock outside = block_of(window, px_to_units_x(500), -px_to_units_y(30), px_to_units_x(600),
                                 -px_to_units_y(10));
  // The box starts at x 500 pixels, past the 200-pixel client, so no part of it is visible.
  ASSERT_EQ(update_start(&outside, &more), nullptr);
  EXPECT_EQ(more, 0);
  DestroyWindow(window);
}

}  // namespace
