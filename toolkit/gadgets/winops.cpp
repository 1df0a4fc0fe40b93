/*
 * Turns the toolkit's window, pointer, text and caret requests into Win32 calls and toolkit
 * services, converting pixels to toolkit units and between a window's state and its info. The
 * results of plain Win32 calls are dropped, so errors come only from the services called. The one
 * piece of shared state is a text buffer: gadget_text and caret_to_end both fill it, so each call
 * overwrites the text an earlier gadget_text handed out.
 */
#include "toolkit/gadgets/winops.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "services/messages.h"
#include "services/sys.h"
#include "services/sys_win32.h"
#include "services/text.h"
#include "toolkit/gadgets/coords.h"
#include "toolkit/gadgets/mode.h"
#include "toolkit/gadgets/process.h"
#include "toolkit/keys.h"
#include "toolkit/redraw.h"
#include "toolkit/scroll.h"
#include "toolkit/task.h"

namespace {

// Shared by gadget_text and caret_to_end; a pointer from gadget_text shows whatever the latest of
// those calls read.
char text_buffer[1024];

// Halves toward minus infinity, as an arithmetic shift does.
int32_t half_down(int32_t value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

}  // namespace

// The position comes from the system cursor in pixels. Only a failure to read it gives an error.
ErrorBlock *pointer_read(PointerBlock *pointer) {
  POINT at;
  if (ErrorBlock *e = sys_get_cursor_pos(&at)) return e;
  pointer->x = px_to_units_x(at.x);
  pointer->y = screen_y_to_units(at.y);
  HWND under = WindowFromPoint(at);
  pointer->window = under ? under : reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
  pointer->icon = -1;
  // A negative GetKeyState means the button is down. Left is tested first, so holding both gives
  // 4.
  pointer->buttons = GetKeyState(VK_LBUTTON) < 0 ? 4 : GetKeyState(VK_RBUTTON) < 0 ? 1 : 0;
  if (!under) return nullptr;
  uint32_t process = 0;
  // Its error is not checked, and process then stays 0. Only this process's windows are mapped to
  // a toolkit window and searched for a control.
  window_process_id(under, -1, &process);
  if (process != process_id()) return nullptr;  // another program's window, as it is
  if (HWND toolkit = task_toolkit_window(under)) pointer->window = toolkit;
  // The deepest child under the pointer.
  HWND deepest = under;
  // Each step converts the screen point to the current window's client coordinates.
  // ChildWindowFromPoint returns null outside the window and the window itself where there is no
  // child; either ends the descent.
  for (;;) {
    POINT local = at;
    ScreenToClient(deepest, &local);
    HWND child = ChildWindowFromPoint(deepest, local);
    if (!child || child == deepest) break;
    deepest = child;
  }
  if (deepest != pointer->window) pointer->icon = GetDlgCtrlID(deepest);
  return nullptr;
}

ErrorBlock *window_process_id(HWND window, int32_t icon, uint32_t *process) {
  HWND target = window;
  if (icon >= 0) {
    if (ErrorBlock *e = sys_get_dlg_item(window, icon, &target)) return e;
  }
  DWORD id = 0;
  GetWindowThreadProcessId(target, &id);
  *process = id;
  return nullptr;
}

ErrorBlock *window_enable(HWND window, bool enable) {
  EnableWindow(window, enable ? TRUE : FALSE);
  return nullptr;
}

int32_t window_activate(HWND window) {
  SetActiveWindow(window);
  return 0;
}

ErrorBlock *window_parent(HWND window, HWND *parent) { return sys_get_parent(window, parent); }

// The origin is the work area's top-left on screen: x0 100 with scroll_x 20 gives origin_x 80, and
// y1 900 with scroll_y -40 gives origin_y 940.
ErrorBlock *window_info(HWND window, WindowInfo *info) {
  WindowState state = {};
  if (ErrorBlock *e = window_get_state(window, &state)) return e;
  info->x0 = state.x0;
  info->y0 = state.y0;
  info->x1 = state.x1;
  info->y1 = state.y1;
  info->scroll_x = state.scroll_x;
  info->scroll_y = state.scroll_y;
  info->behind = state.behind;
  info->state_flags = state.state_flags;
  info->origin_x = state.x0 - state.scroll_x;
  info->origin_y = state.y1 - state.scroll_y;
  return nullptr;
}

// Only x0 and y1 are rebuilt from the origin; y0 and x1 are copied as they are. So moving origin_x
// by 10 shifts the left edge while x1 stays put, and origin_x 80 with scroll_x 20 gives x0 100.
void window_info_to_open(HWND window, const WindowInfo *info, WindowState *state) {
  state->window = window;
  state->x0 = info->origin_x + info->scroll_x;
  state->y0 = info->y0;
  state->x1 = info->x1;
  state->y1 = info->origin_y + info->scroll_y;
  state->scroll_x = info->scroll_x;
  state->scroll_y = info->scroll_y;
  state->behind = info->behind;
  state->state_flags = info->state_flags;
}

ErrorBlock *window_set_extent(HWND window, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return set_extent(window, x0, y0, x1, y1);
}

ErrorBlock *window_outline(HWND window, int32_t box[4]) {
  WindowState state = {};
  state.window = window;
  if (ErrorBlock *e = window_get_outline(&state)) return e;
  box[0] = state.x0;
  box[1] = state.y0;
  box[2] = state.x1;
  box[3] = state.y1;
  return nullptr;
}

// Subtracting the origin puts the visible box in work-area coordinates. With x0 100, x1 400 and
// scroll_x 20 (origin 80), box x runs from 20 to 320.
ErrorBlock *window_redraw_all(HWND window) {
  WindowInfo info;
  if (ErrorBlock *e = window_info(window, &info)) return e;
  RedrawBlock box = {};
  box.window = window;
  box.x0 = info.x0 - info.origin_x;
  box.y0 = info.y0 - info.origin_y;
  box.x1 = info.x1 - info.origin_x;
  box.y1 = info.y1 - info.origin_y;
  return window_invalidate(&box);
}

// With width_units 1280 and a window 400 wide, half_down(880) gives 440, and cascade 5 adds one
// step (5 % 4 = 1). For a window wider than the screen, -5 halves to -3. A negative cascade gives
// a negative remainder and moves the window the other way.
ErrorBlock *window_open_centred(HWND window, int32_t cascade) {
  WindowState state;
  if (ErrorBlock *e = window_get_state(window, &state)) return e;
  const ScreenMode *mode = mode_current();
  int32_t w = state.x1 - state.x0;
  int32_t h = state.y1 - state.y0;
  state.x0 = half_down(mode->width_units - w) + (cascade % 4) * mode->hscroll_height_units;
  state.x1 = state.x0 + w;
  state.y0 = half_down(mode->height_units - h) - (cascade % 5) * mode->vscroll_width_units;
  state.y1 = state.y0 + h;
  state.behind = BEHIND_TOP;
  return window_open(&state);
}

// The result of the close is dropped. The handle is cleared even when deleting fails, and that
// error is returned.
ErrorBlock *window_discard(HWND *window) {
  if (!*window) return nullptr;
  window_close(*window);
  ErrorBlock *e = window_delete(*window);
  *window = nullptr;
  return e;
}

ErrorBlock *window_set_title(HWND window, const char *title) {
  char text[1024];
  text_copy_bounded(text, title, sizeof text);
  if (ErrorBlock *e = messages_expand(text, sizeof text)) return e;
  return sys_set_window_text(window, text);
}

ErrorBlock *gadget_text(HWND window, int32_t icon, const char **text) {
  *text = text_buffer;
  return gadget_text_read(window, icon, text_buffer, sizeof text_buffer);
}

ErrorBlock *gadget_text_read(HWND window, int32_t icon, char *buffer, int32_t capacity) {
  if (capacity > 0) buffer[0] = '\0';
  GetDlgItemTextA(window, icon, buffer, capacity);
  return nullptr;
}

ErrorBlock *gadget_text_set(HWND window, int32_t icon, const char *text) {
  SetDlgItemTextA(window, icon, text);
  return nullptr;
}

ErrorBlock *gadget_text_setf(HWND window, int32_t icon, const char *format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  vsnprintf(text, sizeof text, format, args);
#pragma GCC diagnostic pop
  va_end(args);
  if (ErrorBlock *e = messages_expand(text, sizeof text)) return e;
  return gadget_text_set(window, icon, text);
}

ErrorBlock *caret_place(HWND window, int32_t icon, int32_t x, int32_t y, int32_t height,
                        int32_t index) {
  CaretBlock caret = {window, icon, x, y, height, index, index};
  return caret_set(&caret);
}

ErrorBlock *caret_to_end(HWND window, int32_t icon) {
  const char *text;
  if (ErrorBlock *e = gadget_text(window, icon, &text)) return e;
  // Height -1 with x and y 0, and index strlen, put the caret after the last character. This reads
  // into the shared buffer, replacing any earlier gadget_text result.
  return caret_place(window, icon, 0, 0, -1, static_cast<int32_t>(strlen(text)));
}

ErrorBlock *env_expand(const char *source, char *destination, int32_t capacity) {
  if (capacity <= 0) return nullptr;
  // When source and destination are one buffer, the source is copied to a 1024-byte work area
  // first, so expansion never reads bytes it is writing. The outcome of the expansion is not
  // checked.
  if (source == destination) {
    char work[1024];
    text_copy_line(work, source, sizeof work);
    sys_expand_environment(work, destination, static_cast<uint32_t>(capacity));
  } else {
    sys_expand_environment(source, destination, static_cast<uint32_t>(capacity));
  }
  return nullptr;
}
