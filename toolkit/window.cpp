#include "toolkit/window.h"

#include "services/memblock.h"
#include "services/sys_win32.h"
#include "services/text.h"
#include "toolkit/events.h"
#include "toolkit/gadgets/coords.h"
#include "toolkit/gadgets/paint.h"
#include "toolkit/press.h"
#include "toolkit/scroll.h"
#include "toolkit/task.h"
#include "toolkit/winproc.h"

namespace {

// Kept program-wide: the record made during WM_CREATE takes its owner from here.
HWND creation_owner = nullptr;

// Set when the WM_CREATE of the window being made could not make its record
// and so refused the window; window_create returns the reason. A copy, as
// the error block itself may be written again before the creation returns.
bool creation_refused = false;
ErrorBlock creation_error;

// Every record, newest first.
WindowRecord *records = nullptr;

// One walk over the record list, on the stack of the function walking. The
// walks now running form a list, innermost first, so any depth of nesting is
// protected: a handler called from a walk may delete windows, and with them
// walk again, as deep as the stack allows.
struct RecordWalk {
  WindowRecord *current;  // the record being visited, or the one to visit next
  RecordWalk *outer;
};
RecordWalk *walks = nullptr;

INT_PTR CALLBACK handles_nothing(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Unlinks and frees the record, and clears the window's user data. A walk
// standing on the record moves on to its next.
void free_record(WindowRecord *record) {
  for (RecordWalk *walk = walks; walk; walk = walk->outer) {
    if (walk->current == record) walk->current = record->next;
  }
  if (record->prev) record->prev->next = record->next;
  if (record->next) record->next->prev = record->prev;
  if (records == record) records = record->next;
  SetWindowLongPtrA(record->window, GWLP_USERDATA, 0);
  heap_free(&record);
}

// Calls call(&current, record) for every record owned by `owner`. A handler
// the call runs may delete windows, and so free records, this one included:
// a freed record moves the walk on to its next, and a record that is still
// there is left through its link as it is after the call.
template <class F>
void for_each_owned(HWND owner, F call) {
  RecordWalk walk = {records, walks};
  walks = &walk;
  while (walk.current) {
    WindowRecord *was = walk.current;
    if (was->owner == owner) call(&walk.current, was);
    if (walk.current == was) walk.current = was->next;
  }
  walks = walk.outer;
}

bool is_child(HWND window) { return (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) != 0; }

// Where and how big the window's client area is on the screen, in pixels.
struct ClientPlace {
  RECT outline;
  RECT client;
  POINT origin;
};

ErrorBlock *read_place(HWND window, ClientPlace *place, bool origin_even_on_error) {
  ErrorBlock *e = sys_get_window_rect(window, &place->outline);
  if (!e) e = sys_get_client_rect(window, &place->client);
  if (e && !origin_even_on_error) return e;
  place->origin = POINT{0, 0};
  ErrorBlock *o = sys_client_to_screen(window, &place->origin);
  return e ? e : o;
}

// The window to insert after and the SetWindowPos flags for a stacking code.
void stacking(HWND window, intptr_t behind, bool hide_means_hide, HWND *after, UINT *flags) {
  *after = nullptr;
  if (hide_means_hide && behind == BEHIND_HIDE) {
    *flags = SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER;
    return;
  }
  *flags = SWP_SHOWWINDOW | SWP_NOACTIVATE;
  switch (behind) {
    case BEHIND_KEEP:
      *flags |= SWP_NOZORDER;
      break;
    case BEHIND_TOP:
      *after = HWND_TOP;
      break;
    case BEHIND_BOTTOM:
      *after = HWND_BOTTOM;
      break;
    case BEHIND_TOPMOST:
      *after = HWND_TOPMOST;
      break;
    case BEHIND_NOTOPMOST:
      *after = HWND_NOTOPMOST;
      break;
    default:
      if (reinterpret_cast<HWND>(behind) == window) {
        *flags |= SWP_NOZORDER;
      } else {
        *after = reinterpret_cast<HWND>(behind);
        // A child put behind its own parent goes below its siblings.
        if (is_child(window) && *after == GetParent(window)) *after = HWND_BOTTOM;
      }
  }
}

// SetWindowPos with WF_POSITIONING set around it, so that the size and move
// messages it causes do not reach the open handlers.
ErrorBlock *place_window(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags) {
  WindowRecord *record = window_record(window);
  if (record) record->flags |= WF_POSITIONING;
  ErrorBlock *e = sys_set_window_pos(window, after, x, y, cx, cy, flags);
  record = window_record(window);
  if (record) record->flags &= ~WF_POSITIONING;
  return e;
}

ErrorBlock *apply_scroll(const WindowState *state) {
  if (ErrorBlock *e = set_scroll_x(state->window, state->scroll_x)) return e;
  return set_scroll_y(state->window, -state->scroll_y);
}

// Subtracts the parent's client origin from a child window's position. On
// failure the position is unchanged and the window must not be placed.
ErrorBlock *to_parent(HWND window, POINT *position) {
  if (!is_child(window)) return nullptr;
  HWND parent = nullptr;
  if (ErrorBlock *e = sys_get_parent(window, &parent)) return e;
  if (!parent) return nullptr;
  POINT origin = {0, 0};
  if (ErrorBlock *e = sys_client_to_screen(parent, &origin)) return e;
  position->x -= origin.x;
  position->y -= origin.y;
  return nullptr;
}

}  // namespace

ErrorBlock *window_create(const void *data, HWND *window, HWND owner) {
  creation_owner = owner;
  creation_refused = false;
  ErrorBlock *e = sys_create_dialog_indirect(task_instance(), static_cast<LPCDLGTEMPLATEA>(data),
                                             owner, handles_nothing, 0, window);
  // The system's own report of a refused WM_CREATE says nothing of why.
  if (e && creation_refused) e = error_copy(&creation_error);
  creation_refused = false;
  return e;
}

WindowRecord *window_record(HWND window) {
  if (!window) return nullptr;
  // Only a "Task" window's user data is ours to read.
  char name[8];
  if (!GetClassNameA(window, name, sizeof name)) return nullptr;
  if (text_compare_nocase(name, "Task") != 0) return nullptr;
  WindowRecord *record = reinterpret_cast<WindowRecord *>(GetWindowLongPtrA(window, GWLP_USERDATA));
  return record && record->window == window ? record : nullptr;
}

ErrorBlock *window_make_record(HWND window) {
  WindowRecord *record = nullptr;  // zero-filled
  ErrorBlock *e = heap_alloc(&record, sizeof(WindowRecord));
  if (!e)
    e = sys_set_window_long(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record), nullptr);
  if (e) {
    heap_free(&record);
    creation_refused = true;
    creation_error = *e;
    return e;
  }
  record->style = GetWindowLongA(window, GWL_STYLE);
  record->window = window;
  record->owner = creation_owner;
  record->next = records;
  if (records) records->prev = record;
  records = record;
  return nullptr;
}

ErrorBlock *window_delete(HWND window) {
  window_cancel_pointer(window);
  if (WindowRecord *record = window_record(window)) {
    for_each_owned(window, [](WindowRecord **current, WindowRecord *owned) {
      window_cancel_pointer(owned->window);
      event_deleted(owned->window);
      // Unless the handler deleted that window itself, its record goes now;
      // the system destroys the window with its owner.
      if (*current == owned) free_record(owned);
    });
    if ((record = window_record(window))) free_record(record);
  }
  return sys_destroy_window(window);
}

void window_close(HWND window) {
  window_cancel_pointer(window);
  ShowWindow(window, SW_HIDE);
  if (!window_record(window)) return;
  for_each_owned(window, [](WindowRecord **, WindowRecord *owned) {
    window_cancel_pointer(owned->window);
    event_hidden(owned->window);
  });
}

ErrorBlock *window_open(const WindowState *state) {
  HWND window = state->window;
  ClientPlace place;
  if (ErrorBlock *e = read_place(window, &place, false)) return e;
  int left = units_to_px_x(state->x0);
  int top = units_to_screen_y(state->y1);
  int width = units_to_px_x(state->x1) - left;
  int height = units_to_screen_y(state->y0) - top;
  POINT position = {place.outline.left + (left - place.origin.x),
                    place.outline.top + (top - place.origin.y)};
  width += (place.outline.right - place.outline.left) - (place.client.right - place.client.left);
  height += (place.outline.bottom - place.outline.top) - (place.client.bottom - place.client.top);
  if (ErrorBlock *e = to_parent(window, &position)) return e;
  HWND after;
  UINT flags;
  stacking(window, state->behind, true, &after, &flags);
  if (ErrorBlock *e = place_window(window, after, position.x, position.y, width, height, flags))
    return e;
  return apply_scroll(state);
}

ErrorBlock *window_open_outline(const WindowState *state) {
  HWND window = state->window;
  ClientPlace place;
  read_place(window, &place, true);  // only the origin is needed, and read regardless
  POINT position = {units_to_px_x(state->x0), units_to_screen_y(state->y1)};
  int width = units_to_px_x(state->x1) - position.x;
  int height = units_to_screen_y(state->y0) - position.y;
  if (ErrorBlock *e = to_parent(window, &position)) return e;
  HWND after;
  UINT flags;
  stacking(window, state->behind, false, &after, &flags);
  ErrorBlock *placed = place_window(window, after, position.x, position.y, width, height, flags);
  ErrorBlock *scrolled = apply_scroll(state);
  return placed ? placed : scrolled;
}

ErrorBlock *window_get_state(HWND window, WindowState *state) {
  WindowRecord *record = window_record(window);
  state->window = window;
  state->behind = 0;
  state->state_flags = 0;
  RECT client;
  POINT origin = {0, 0};
  if (ErrorBlock *e = sys_get_client_rect(window, &client)) return e;
  if (ErrorBlock *e = sys_client_to_screen(window, &origin)) return e;
  state->x0 = px_to_units_x(origin.x + client.left);
  state->y0 = screen_y_to_units(origin.y + client.bottom);
  state->x1 = px_to_units_x(origin.x + client.right);
  state->y1 = screen_y_to_units(origin.y + client.top);
  if (record) {
    SCROLLINFO horizontal, vertical;
    scroll_read(record, window, &horizontal, &vertical);
    state->scroll_x = horizontal.nPos;
    state->scroll_y = -vertical.nPos;
  }
  HWND above = GetWindow(window, GW_HWNDPREV);
  state->behind = above ? reinterpret_cast<intptr_t>(above) : intptr_t{BEHIND_TOP};
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  uint32_t flags = STATE_VALID;
  // The placement's show command is never SW_HIDE, not even for a window
  // that was never shown: whether the window is open is its own visibility.
  if (GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) flags |= STATE_OPEN;
  if (GetWindowPlacement(window, &placement)) {
    if (placement.showCmd == SW_SHOWMAXIMIZED) flags |= STATE_MAXIMISED;
    if (placement.showCmd == SW_SHOWMINIMIZED) flags |= STATE_MINIMISED;
  }
  if (record && (record->flags & WF_POSITIONING)) flags |= STATE_POSITIONING;
  state->state_flags = flags;
  return nullptr;
}

ErrorBlock *window_get_outline(WindowState *state) {
  RECT outline;
  if (ErrorBlock *e = sys_get_window_rect(state->window, &outline)) return e;
  state->x0 = px_to_units_x(outline.left);
  state->x1 = px_to_units_x(outline.right);
  state->y0 = screen_y_to_units(outline.bottom);
  state->y1 = screen_y_to_units(outline.top);
  return nullptr;
}

ErrorBlock *window_front(HWND window, intptr_t word, WindowFrontFn then) {
  WindowState state;
  if (ErrorBlock *e = window_get_state(window, &state)) return e;
  state.behind = BEHIND_TOP;
  if (ErrorBlock *e = window_open(&state)) return e;
  return then ? then(window, word, &state) : nullptr;
}

ErrorBlock *window_set_flags(HWND window, int32_t set, int32_t clear) {
  WindowRecord *record = window_record(window);
  if (!record) return nullptr;
  int32_t old = record->flags;
  record->flags = (old & ~clear) | set;
  if ((old ^ record->flags) & WF_UNICODE) {
    // Setting the procedure again through the W or A call switches how the
    // system passes text to the window.
    LONG_PTR procedure = GetWindowLongPtrA(window, GWLP_WNDPROC);
    if (record->flags & WF_UNICODE)
      SetWindowLongPtrW(window, GWLP_WNDPROC, procedure);
    else
      SetWindowLongPtrA(window, GWLP_WNDPROC, procedure);
  }
  return nullptr;
}

ErrorBlock *window_get_flags(HWND window, int32_t *flags) {
  WindowRecord *record = window_record(window);
  *flags = record ? record->flags : 0;
  return nullptr;
}

ErrorBlock *window_set_background(HWND window, int32_t colour_code) {
  if (WindowRecord *record = window_record(window)) record->background = colour_code;
  return nullptr;
}

LRESULT window_erase_background(HWND window, HDC dc) {
  WindowRecord *record = window_record(window);
  if (!record) return 0;
  uint32_t code = static_cast<uint32_t>(record->background);
  if ((code & 0xFF) == COLOUR_CODE_NONE) return 0;  // the system erases
  RECT client;
  if (GetClientRect(window, &client)) colour_fill(dc, &client, code);
  return 1;
}
