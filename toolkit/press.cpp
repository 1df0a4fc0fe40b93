#include "toolkit/press.h"

#include "services/sys.h"
#include "services/sys_win32.h"
#include "toolkit/gadgets/abx.h"
#include "toolkit/gadgets/coords.h"
#include "toolkit/keys.h"
#include "toolkit/task.h"

namespace {

PressState state = PRESS_IDLE;
PointerBlock stored = {};
HWND drag_window = nullptr;
DragEndFn end_function = nullptr;
intptr_t end_data1 = 0, end_data2 = 0;

// The block of a mouse message: its client position in screen units; while a
// drag runs, the window under the pointer.
PointerBlock block_of(const WinMessage *m) {
  POINT at = {static_cast<int16_t>(LOWORD(m->lparam)), static_cast<int16_t>(HIWORD(m->lparam))};
  ClientToScreen(m->window, &at);
  PointerBlock block = {px_to_units_x(at.x), screen_y_to_units(at.y), 0, m->window, -1};
  if (state == PRESS_DRAGGING) block.window = WindowFromPoint(at);
  return block;
}

// The drag is over: the state and the end function are cleared first, so the
// capture change that ReleaseCapture causes finds nothing left to end and the
// end function runs exactly once. `release` is false when the capture has
// already gone elsewhere.
void finish_drag(bool release = true) {
  DragEndFn end = end_function;
  intptr_t data1 = end_data1, data2 = end_data2;
  end_function = nullptr;
  state = PRESS_IDLE;
  drag_window = nullptr;
  if (release) ReleaseCapture();
  int32_t box[4] = {0, 0, 0, 0};
  dragbox_end(box);
  if (end) {
    if (ErrorBlock *e = end(data1, data2, box)) error_report(e);
  }
}

void press(PointerBlock *block, int32_t buttons) {
  error_report(focus_on_click(block->window));
  if (state == PRESS_DRAGGING) {
    finish_drag();
    return;
  }
  if (state == PRESS_HELD) {
    state = PRESS_IDLE;
    ReleaseCapture();
  }
  block->buttons = buttons;
  stored = *block;
  state = PRESS_HELD;
  SetCapture(block->window);
  event_click(block->window, block);
}

void double_click(PointerBlock *block, int32_t buttons) {
  error_report(focus_on_click(block->window));
  if (state == PRESS_DRAGGING) finish_drag();
  if (state == PRESS_HELD) {
    state = PRESS_IDLE;
    ReleaseCapture();
  }
  block->buttons = buttons;
  stored = *block;
  state = PRESS_IDLE;
  event_click(block->window, block);
}

}  // namespace

void press_message(const WinMessage *m) {
  PointerBlock block = block_of(m);
  switch (m->message) {
    case WM_MOUSEMOVE:
      if (state == PRESS_IDLE) {
        event_pointer(m->window, &block);
      } else if (state == PRESS_HELD) {
        // The first movement with the button still down: a drag start at the
        // place of the press.
        state = PRESS_IDLE;
        ReleaseCapture();
        PointerBlock start = stored;
        start.buttons = start.buttons == BUTTON_LEFT ? BUTTON_DRAG_LEFT : BUTTON_DRAG_RIGHT;
        event_click(start.window, &start);
      } else {
        dragbox_move(static_cast<int16_t>(LOWORD(m->lparam)),
                     static_cast<int16_t>(HIWORD(m->lparam)));
      }
      break;
    case WM_LBUTTONDOWN:
      press(&block, BUTTON_LEFT);
      break;
    case WM_RBUTTONDOWN:
      press(&block, BUTTON_RIGHT);
      break;
    case WM_LBUTTONDBLCLK:
      double_click(&block, BUTTON_DOUBLE_LEFT);
      break;
    case WM_RBUTTONDBLCLK:
      double_click(&block, BUTTON_DOUBLE_RIGHT);
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (state == PRESS_HELD) {
        state = PRESS_IDLE;
        ReleaseCapture();
      } else if (state == PRESS_DRAGGING) {
        finish_drag();
      }
      break;
  }
}

LRESULT press_capture_changed(HWND window) {
  if (state == PRESS_DRAGGING && window == drag_window) {
    // The capture went elsewhere (another program, a system menu): the drag
    // ends here, once.
    finish_drag(false);
    return 0;
  }
  if (state == PRESS_HELD) {
    state = PRESS_IDLE;
    return 0;
  }
  return 1;
}

ErrorBlock *drag_start(const DragBlock *block) {
  state = PRESS_IDLE;
  drag_window = block->window;
  if (block->type == DRAG_MOVE_WINDOW) {
    ReleaseCapture();
    // SC_MOVE with the caption hit-test code: the system moves the window
    // with the pointer.
    SendMessageA(block->window, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
    return nullptr;
  }
  SetCapture(block->window);
  if (GetCapture() != block->window) {
    drag_window = nullptr;
    return syserr_last_always("SetCapture", nullptr);
  }
  dragbox_start(block);
  state = PRESS_DRAGGING;
  return nullptr;
}

ErrorBlock *drag_cancel() {
  if (state != PRESS_DRAGGING) return nullptr;
  state = PRESS_IDLE;
  drag_window = nullptr;
  // A cancelled drag never calls its end function, now or at a later drag.
  end_function = nullptr;
  ErrorBlock *e = sys_release_capture();
  dragbox_end(nullptr);
  return e;
}

void drag_on_end(intptr_t data1, intptr_t data2, DragEndFn end) {
  end_data1 = data1;
  end_data2 = data2;
  end_function = end;
}

void window_cancel_pointer(HWND window) {
  abx_cancel_press(window);
  if (state == PRESS_HELD && stored.window == window) {
    state = PRESS_IDLE;
    ReleaseCapture();
  } else if (state == PRESS_DRAGGING && (drag_window == window || stored.window == window)) {
    finish_drag();
  }
}

PressState press_state() { return state; }
