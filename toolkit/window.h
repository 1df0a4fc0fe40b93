// Toolkit windows: a window of the class "Task" made from a dialog template,
// with the toolkit's record for it. Positions are in toolkit units (1/180
// inch), screen coordinates, y upward.
#ifndef ZARIR_TOOLKIT_WINDOW_H
#define ZARIR_TOOLKIT_WINDOW_H

#include <windows.h>

#include <cstdint>

#include "services/error.h"

// Window flags (WindowRecord.flags).
enum {
  WF_PANE = 0x8,             // a pane of its parent: focus and activation go to the parent
  WF_NO_MOVE = 0x10,         // the system move command is refused
  WF_NO_DIALOG_KEYS = 0x20,  // messages skip dialog navigation
  WF_SCROLL_ALONE = 0x40,    // scrolling does not move the child windows
  WF_POSITIONING = 0x80,     // only while window_open places the window
  WF_FIT_EXTENT = 0x100,     // largest size = the work area
  WF_CENTRE = 0x200,         // a small work area is centred
  WF_UNICODE = 0x800,        // the window procedure runs as a Unicode window
};

// The toolkit's data of one window, zero-filled when the window is made and
// reached through the window's user data. The handles and links are
// pointer-sized.
struct WindowRecord {
  int32_t flags;
  int32_t style;  // GWL_STYLE when the record was made
  int32_t pos_x, pos_y;
  int32_t extent_x0, extent_x1;
  int32_t extent_y0, extent_y1;
  int32_t wheel_y, wheel_y_sign;
  int32_t wheel_x, wheel_x_sign;
  int32_t background;  // colour code: the low byte is the kind
  int32_t page_y, page_x;
  HWND window;
  HWND owner;
  WindowRecord *next, *prev;
};

// Stacking codes for WindowState.behind.
enum {
  BEHIND_TOP = -1,
  BEHIND_BOTTOM = -2,
  BEHIND_KEEP = -3,
  BEHIND_TOPMOST = -4,
  BEHIND_NOTOPMOST = -5,
  BEHIND_HIDE = -6,
};

// WindowState.state_flags.
enum : uint32_t {
  STATE_OPEN = 0x10000,  // the window itself is shown (WS_VISIBLE), minimised or not
  STATE_MAXIMISED = 0x40000,
  STATE_POSITIONING = 0x200000,
  STATE_MINIMISED = 0x400000,
  STATE_VALID = 0x80000000u,
};

// A window's place: its visible (client) area in screen units, the work-area
// coordinates of the visible area's top left corner, what it is stacked
// behind (a window or a BEHIND_ code) and its state flags.
struct WindowState {
  HWND window;
  int32_t x0, y0, x1, y1;
  int32_t scroll_x, scroll_y;
  intptr_t behind;
  uint32_t state_flags;
};

// What a window's EV_OPEN handlers get when it moves, changes size, is shown
// or scrolled: its state, and the message that caused the event (0 for a
// scroll bar).
struct OpenBlock {
  WindowState state;
  UINT message;
  LPARAM lparam;
  WPARAM wparam;
};

// Creates a window from the template bytes `data`, owned by `owner` when
// given (the owner is its parent window for the system). The dialog manager
// runs it with a dialog procedure that handles nothing, so the toolkit's
// window procedure does all the work. On failure no window is left: the
// error of making its record (window_make_record), else "CreateDialogIndirect".
ErrorBlock *window_create(const void *data, HWND *window, HWND owner);

// The window's record; null for a window that is not a toolkit window or
// whose record is gone.
WindowRecord *window_record(HWND window);

// Makes and links the record of a window being created (WM_CREATE). On
// failure (no memory, or the user data cannot be set) there is no record and
// the window must not be made: WM_CREATE refuses it, and window_create
// returns this error.
ErrorBlock *window_make_record(HWND window);

// Deletes the window, its record and the records of the windows it owns; the
// first EV_DELETED handler of each owned window is called first.
ErrorBlock *window_delete(HWND window);

// Hides the window and calls the first EV_HIDDEN handler of each window it
// owns (which stay visible).
void window_close(HWND window);

// Places, sizes, stacks, shows and scrolls the window in one step; the window
// is never activated. _outline takes x0..y1 as the outline, frame included.
ErrorBlock *window_open(const WindowState *state);
ErrorBlock *window_open_outline(const WindowState *state);

ErrorBlock *window_get_state(HWND window, WindowState *state);
// Fills x0..y1 of `state` (whose window is set) with the window's outline.
ErrorBlock *window_get_outline(WindowState *state);

// Raises the window without activating it, then calls `then` (when given)
// with the window's state.
typedef ErrorBlock *(*WindowFrontFn)(HWND window, intptr_t word, WindowState *state);
ErrorBlock *window_front(HWND window, intptr_t word, WindowFrontFn then);

ErrorBlock *window_set_flags(HWND window, int32_t set, int32_t clear);
ErrorBlock *window_get_flags(HWND window, int32_t *flags);
ErrorBlock *window_set_background(HWND window, int32_t colour_code);

// Erases the window's background by its colour code (WM_ERASEBKGND); the
// answer for the message: 0 lets the class brush erase.
LRESULT window_erase_background(HWND window, HDC dc);

#endif
