#include "toolkit/scroll.h"

#include "services/sys_win32.h"
#include "toolkit/events.h"
#include "toolkit/gadgets/coords.h"
#include "toolkit/gadgets/dragbox.h"
#include "toolkit/task.h"
#include "toolkit/window.h"

namespace {

const UINT kAll = SIF_RANGE | SIF_PAGE | SIF_POS;

bool has_bar(const WindowRecord *record, bool vertical) {
  return (record->style & (vertical ? WS_VSCROLL : WS_HSCROLL)) != 0;
}

void read_one(const WindowRecord *record, HWND window, bool vertical, SCROLLINFO *info) {
  *info = SCROLLINFO{};
  info->cbSize = sizeof(SCROLLINFO);
  info->fMask = kAll;
  if (has_bar(record, vertical)) {
    sys_get_scroll_info(window, vertical ? SB_VERT : SB_HORZ, info);
    // A centred position lies below nMin, where the bar cannot keep it.
    if (record->flags & WF_CENTRE) info->nPos = vertical ? record->pos_y : record->pos_x;
    return;
  }
  info->nMin = vertical ? record->extent_y0 : record->extent_x0;
  info->nMax = vertical ? record->extent_y1 : record->extent_x1;
  info->nPos = vertical ? record->pos_y : record->pos_x;
  info->nPage = static_cast<UINT>(vertical ? record->page_y : record->page_x);
}

void write_one(WindowRecord *record, HWND window, bool vertical, const SCROLLINFO *info) {
  int32_t &pos = vertical ? record->pos_y : record->pos_x;
  if (has_bar(record, vertical)) {
    if ((record->flags & WF_CENTRE) && (info->fMask & SIF_POS)) pos = info->nPos;
    SCROLLINFO copy = *info;
    copy.cbSize = sizeof copy;
    sys_set_scroll_info(window, vertical ? SB_VERT : SB_HORZ, &copy, TRUE);
    return;
  }
  if (info->fMask & SIF_RANGE) {
    (vertical ? record->extent_y0 : record->extent_x0) = info->nMin;
    (vertical ? record->extent_y1 : record->extent_x1) = info->nMax;
  }
  if (info->fMask & SIF_POS) pos = info->nPos;
  if (info->fMask & SIF_PAGE) (vertical ? record->page_y : record->page_x) = info->nPage;
}

int32_t to_px(bool vertical, int32_t units) {
  return vertical ? units_to_px_y(units) : units_to_px_x(units);
}
int32_t to_units(bool vertical, int32_t px) {
  return vertical ? px_to_units_y(px) : px_to_units_x(px);
}

// Moves the pixels shown by (dx, dy) and invalidates the uncovered strip; the
// drag box is taken off the screen around it so it is not smeared. Whatever
// waits to be drawn is drawn first: moving pixels that were never drawn
// (the steps of one wheel turn, each uncovering a strip) leaves garbage that
// the system does not always mark for drawing again.
ErrorBlock *scroll_contents(const WindowRecord *record, HWND window, int dx, int dy) {
  UINT flags = SW_INVALIDATE | SW_ERASE;
  if (!(record->flags & WF_SCROLL_ALONE)) flags |= SW_SCROLLCHILDREN;
  UpdateWindow(window);
  dragbox_toggle(window);
  ErrorBlock *e =
      sys_scroll_window_ex(window, dx, dy, nullptr, nullptr, nullptr, nullptr, flags, nullptr);
  dragbox_toggle(window);
  return e;
}

ErrorBlock *scroll_by(const WindowRecord *record, HWND window, bool vertical, int32_t pixels) {
  return vertical ? scroll_contents(record, window, 0, pixels)
                  : scroll_contents(record, window, pixels, 0);
}

ErrorBlock *set_range(WindowRecord *record, HWND window, bool vertical, int32_t min, int32_t max) {
  RECT client;
  if (ErrorBlock *e = sys_get_client_rect(window, &client)) return e;
  int32_t v = vertical ? client.bottom - client.top : client.right - client.left;
  SCROLLINFO info;
  read_one(record, window, vertical, &info);
  int32_t old = to_px(vertical, info.nPos);
  info.fMask = kAll;
  info.nMin = min;
  info.nMax = max;
  info.nPage = static_cast<UINT>(to_units(vertical, v));
  int32_t now = scroll_position_rule(to_px(vertical, min), to_px(vertical, max), v, old,
                                     (record->flags & WF_CENTRE) != 0);
  info.nPos = to_units(vertical, now);
  write_one(record, window, vertical, &info);
  return now != old ? scroll_by(record, window, vertical, old - now) : nullptr;
}

ErrorBlock *set_scroll(HWND window, bool vertical, int32_t position) {
  WindowRecord *record = window_record(window);
  if (!record) return nullptr;
  RECT client;
  if (ErrorBlock *e = sys_get_client_rect(window, &client)) return e;
  int32_t v = vertical ? client.bottom - client.top : client.right - client.left;
  SCROLLINFO info;
  read_one(record, window, vertical, &info);
  if (info.nMin >= info.nMax) return nullptr;
  int32_t old = to_px(vertical, info.nPos);
  int32_t now = scroll_position_rule(to_px(vertical, info.nMin), to_px(vertical, info.nMax), v,
                                     to_px(vertical, position), (record->flags & WF_CENTRE) != 0);
  if (now == old) return nullptr;
  info.fMask = SIF_POS;
  info.nPos = to_units(vertical, now);
  write_one(record, window, vertical, &info);
  return scroll_by(record, window, vertical, old - now);
}

// Nesting count of scroll_resync: size messages caused by its own writes
// (a scroll bar appearing or going) arrive while it runs.
int32_t resync_depth = 0;

// One pass of scroll_resync over one direction; *moved grows by the pixels
// the contents must move.
void resync_direction(WindowRecord *record, HWND window, bool vertical, const RECT &client,
                      int32_t *moved) {
  SCROLLINFO info;
  read_one(record, window, vertical, &info);
  if (info.nMin >= info.nMax) return;
  int32_t v = vertical ? client.bottom - client.top : client.right - client.left;
  int32_t current = to_px(vertical, info.nPos);
  int32_t now = scroll_position_rule(to_px(vertical, info.nMin), to_px(vertical, info.nMax), v,
                                     current, (record->flags & WF_CENTRE) != 0);
  if (now == current && v == to_px(vertical, static_cast<int32_t>(info.nPage))) return;
  info.fMask = SIF_PAGE | SIF_POS;
  info.nPos = to_units(vertical, now);
  info.nPage = static_cast<UINT>(to_units(vertical, v));
  write_one(record, window, vertical, &info);
  *moved += current - now;
}

}  // namespace

ErrorBlock *scroll_resync(HWND window, int32_t *busy) {
  if (resync_depth != 0) {
    resync_depth++;
    *busy = 1;
    return nullptr;
  }
  *busy = 0;
  WindowRecord *record = window_record(window);
  if (!record) return nullptr;
  resync_depth = 1;
  int32_t moved_y = 0, moved_x = 0;
  ErrorBlock *e = nullptr;
  // Scroll bars that come and go with each other's page size could make the
  // passes go on for ever; a few settle every real layout.
  int passes = 0;
  do {
    resync_depth = 1;
    RECT client;
    if ((e = sys_get_client_rect(window, &client))) break;
    // Re-read the record each pass: a nested message may have deleted the window.
    if (!(record = window_record(window))) break;
    resync_direction(record, window, true, client, &moved_y);
    resync_direction(record, window, false, client, &moved_x);
  } while (resync_depth != 1 && ++passes < 8);
  if (!e && record && moved_y) e = scroll_by(record, window, true, moved_y);
  if (!e && record && moved_x) e = scroll_by(record, window, false, moved_x);
  // The window changed size while its pixels moved: what the system kept
  // of its old area cannot be trusted at the new offsets, so all of it is
  // drawn again.
  if (!e && record && (moved_x || moved_y)) InvalidateRect(window, nullptr, TRUE);
  resync_depth = 0;
  return e;
}

void scroll_bar(HWND window, bool vertical, int32_t code) {
  RECT client;
  if (!GetClientRect(window, &client)) return;
  int32_t page = to_units(vertical, vertical ? client.bottom : client.right);
  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_POS;
  if (code == SB_THUMBPOSITION || code == SB_THUMBTRACK) info.fMask |= SIF_TRACKPOS;
  sys_get_scroll_info(window, vertical ? SB_VERT : SB_HORZ, &info);
  int32_t limit = info.nMax - page;
  int32_t line = page / 10;
  int32_t now = info.nPos;
  switch (code) {
    case SB_LINEUP:
      now = info.nPos - line < info.nMin ? info.nMin : info.nPos - line;
      break;
    case SB_LINEDOWN:
      now = info.nPos + line > limit ? limit : info.nPos + line;
      break;
    case SB_PAGEUP:
      now = info.nPos - page < info.nMin ? info.nMin : info.nPos - page;
      break;
    case SB_PAGEDOWN:
      now = info.nPos + page > limit ? limit : info.nPos + page;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      now = info.nTrackPos > limit ? limit : info.nTrackPos;
      if (now < info.nMin) now = info.nMin;
      break;
    case SB_TOP:
      now = info.nMin;
      break;
    case SB_BOTTOM:
      now = limit;
      break;
    default:
      break;
  }
  if (now == info.nPos) return;
  if (ErrorBlock *e = vertical ? set_scroll_y(window, now) : set_scroll_x(window, now)) {
    error_report(e);
    return;
  }
  // The uncovered strip is drawn at once: the steps of one wheel turn come
  // one after another with no drawing between them, and pixels the system
  // moves before they were ever drawn stay garbage.
  UpdateWindow(window);
  OpenBlock open = {};
  if (ErrorBlock *e = window_get_state(window, &open.state)) {
    error_report(e);
    return;
  }
  event_open(window, &open);
}

int32_t wheel_accumulate(HWND window, int32_t delta, bool horizontal) {
  WindowRecord *record = window_record(window);
  if (!record) return 0;
  int32_t &total = horizontal ? record->wheel_x : record->wheel_y;
  int32_t &stored_sign = horizontal ? record->wheel_x_sign : record->wheel_y_sign;
  int32_t sign = delta < 0 ? -1 : 1;
  if (sign != stored_sign) {
    total = delta;
    stored_sign = sign;
  } else {
    total += delta;
  }
  int32_t steps = 0;
  while (total >= WHEEL_STEP) {
    steps++;
    total -= WHEEL_STEP;
  }
  while (total <= -WHEEL_STEP) {
    steps--;
    total += WHEEL_STEP;
  }
  return steps;
}

bool wheel_turn(HWND window, int32_t delta, int32_t keys, bool horizontal) {
  if (event_wheel(window, delta, keys, horizontal ? 1 : 0)) return true;
  WindowRecord *record = window_record(window);
  if (!record || !(record->style & (WS_HSCROLL | WS_VSCROLL))) return false;
  int32_t steps = wheel_accumulate(window, delta, horizontal);
  UINT message = horizontal ? WM_HSCROLL : WM_VSCROLL;
  // A positive turn is the wheel rolled away from the user, which moves the
  // view up, or the wheel tilted to the right, which moves it right.
  WPARAM code =
      horizontal ? (steps > 0 ? SB_LINERIGHT : SB_LINELEFT) : (steps > 0 ? SB_LINEUP : SB_LINEDOWN);
  for (int32_t i = steps < 0 ? -steps : steps; i > 0 && IsWindow(window); i--)
    SendMessageA(window, message, code, 0);
  return true;
}

bool wheel_message(HWND window, WPARAM wparam, LPARAM lparam, bool horizontal) {
  int32_t delta = GET_WHEEL_DELTA_WPARAM(wparam);
  int32_t keys = GET_KEYSTATE_WPARAM(wparam);
  if (wheel_turn(window, delta, keys, horizontal)) return true;
  // The pointer's position: two signed halves, negative on screens left of or
  // above the primary one.
  POINT at = {static_cast<int16_t>(LOWORD(lparam)), static_cast<int16_t>(HIWORD(lparam))};
  ScreenToClient(window, &at);
  HWND current = window;
  for (;;) {
    HWND child = ChildWindowFromPoint(current, at);
    if (!child || child == current || !window_record(child)) return false;
    // The position in the child's own client area.
    MapWindowPoints(current, child, &at, 1);
    current = child;
    if (wheel_turn(current, delta, keys, horizontal)) return true;
  }
}

void scroll_read(const WindowRecord *record, HWND window, SCROLLINFO *horizontal,
                 SCROLLINFO *vertical) {
  if (horizontal) read_one(record, window, false, horizontal);
  if (vertical) read_one(record, window, true, vertical);
}

void scroll_write(WindowRecord *record, HWND window, const SCROLLINFO *horizontal,
                  const SCROLLINFO *vertical) {
  if (horizontal) write_one(record, window, false, horizontal);
  if (vertical) write_one(record, window, true, vertical);
}

int32_t scroll_position_rule(int32_t min, int32_t max, int32_t v, int32_t wanted, bool centre) {
  if (centre && max - min < v) return min - (v - (max - min)) / 2;
  int32_t now = wanted;
  if (now > max - v) now = max - v;
  if (now < min) now = min;
  return now;
}

ErrorBlock *set_extent(HWND window, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  WindowRecord *record = window_record(window);
  if (!record) return nullptr;
  record->extent_x0 = x0;
  record->extent_x1 = x1;
  record->extent_y0 = y0;
  record->extent_y1 = y1;
  if (ErrorBlock *e = set_range(record, window, true, -y1, -y0)) return e;
  return set_range(record, window, false, x0, x1);
}

ErrorBlock *set_scroll_x(HWND window, int32_t position) {
  return set_scroll(window, false, position);
}
ErrorBlock *set_scroll_y(HWND window, int32_t position) {
  return set_scroll(window, true, position);
}
