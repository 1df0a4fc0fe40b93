// The pointer: presses, double clicks and movements of the mouse become click,
// double-click and drag-start events, and a click handler can start a user
// drag with a drag box that follows the pointer until a button is released.
//
// Owned here: the one press state of the program (idle, held or dragging),
// the stored press, and the running drag's window and end function.
#ifndef ZARIR_TOOLKIT_PRESS_H
#define ZARIR_TOOLKIT_PRESS_H

#include <windows.h>

#include <cstdint>

#include "services/error.h"
#include "toolkit/events.h"
#include "toolkit/gadgets/dragbox.h"

// Button codes of a PointerBlock.
enum {
  BUTTON_RIGHT = 1,
  BUTTON_LEFT = 4,
  BUTTON_DRAG_RIGHT = 16,
  BUTTON_DRAG_LEFT = 64,
  BUTTON_DOUBLE_RIGHT = 256,
  BUTTON_DOUBLE_LEFT = 1024,
};

enum PressState { PRESS_IDLE, PRESS_HELD, PRESS_DRAGGING };

// Starts a drag of the block's window: DRAG_MOVE_WINDOW hands the window to
// the system's move loop; any other type captures the pointer and shows the
// drag box. The failure to capture is returned, the state left idle.
ErrorBlock *drag_start(const DragBlock *block);
// Cancels the running drag: the box goes, the end function is not called.
ErrorBlock *drag_cancel();

// Called once when the running drag ends, with the two words and the final
// box (x0, y0, x1, y1); its error is shown.
typedef ErrorBlock *(*DragEndFn)(intptr_t data1, intptr_t data2, const int32_t *box);
void drag_on_end(intptr_t data1, intptr_t data2, DragEndFn end);

// Ends the press or drag of this window (the drag's end function runs), so
// nothing is left captured by a window that goes away or hides.
void window_cancel_pointer(HWND window);

// The window procedure's mouse messages and WM_CAPTURECHANGED; the latter
// answers the message's result.
void press_message(const WinMessage *message);
LRESULT press_capture_changed(HWND window);

PressState press_state();

#endif
