// Work areas and scroll positions. A toolkit window shows part of a work area
// (toolkit units, y upward); the scroll data of each direction lives in the
// system's scroll bar when the window has one, in its record otherwise:
//   horizontal: nMin x0, nMax x1, nPage visible width,  nPos scroll_x
//   vertical:   nMin -y1, nMax -y0, nPage visible height, nPos -scroll_y
#ifndef ZARIR_TOOLKIT_SCROLL_H
#define ZARIR_TOOLKIT_SCROLL_H

#include <windows.h>

#include <cstdint>

#include "services/error.h"

struct WindowRecord;

// Reads the range, page and position of each direction asked for (null: not
// read). A scroll bar that cannot be read gives zeros.
void scroll_read(const WindowRecord *record, HWND window, SCROLLINFO *horizontal,
                 SCROLLINFO *vertical);
// Writes the parts that each given set's fMask names.
void scroll_write(WindowRecord *record, HWND window, const SCROLLINFO *horizontal,
                  const SCROLLINFO *vertical);

// The work area: x0..x1 across, y0..y1 up. Positions are clamped (or the
// area centred, with WF_CENTRE) and the contents scrolled to match.
ErrorBlock *set_extent(HWND window, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// Scrolls to a position given as nPos (vertical: -scroll_y), clamped by the
// position rule. Nothing happens without a range or a record.
ErrorBlock *set_scroll_x(HWND window, int32_t position);
ErrorBlock *set_scroll_y(HWND window, int32_t position);

// Fits page sizes and positions to the window's current size (WM_MOVE,
// WM_SIZE, WM_SHOWWINDOW). *busy = 1 when it is already running for an outer
// message: the size messages it causes itself are counted and answered by
// another pass of the outer call.
ErrorBlock *scroll_resync(HWND window, int32_t *busy);

// A scroll bar message (WM_HSCROLL, WM_VSCROLL) with its code: moves the
// position by a line (a tenth of the page), a page, to the thumb or an end,
// then tells the window's open handlers.
void scroll_bar(HWND window, bool vertical, int32_t code);

// One third of a standard wheel notch: a line step.
enum { WHEEL_STEP = 40 };

// A wheel turn: the window's first EV_WHEEL handler, or line steps of a
// window with scroll bars (a positive delta scrolls up, or right for the
// horizontal wheel, which is tilted right then). True when the turn was used.
bool wheel_turn(HWND window, int32_t delta, int32_t keys, bool horizontal);
// WM_MOUSEWHEEL / WM_MOUSEHWHEEL: the turn goes to the window, and when it
// cannot use it, to the toolkit windows under the pointer, innermost last.
bool wheel_message(HWND window, WPARAM wparam, LPARAM lparam, bool horizontal);

// Adds delta to the direction's running total and answers the whole steps
// taken out of it; a turn the other way starts the total again.
int32_t wheel_accumulate(HWND window, int32_t delta, bool horizontal);

// Where a direction's position goes, in pixels: `wanted` clamped to the range
// [min, max] less the visible size v, or, with `centre` and a range smaller
// than v, the work area centred (the position below min).
int32_t scroll_position_rule(int32_t min, int32_t max, int32_t v, int32_t wanted, bool centre);

#endif
