#include "toolkit/scroll.h"

#include "gadgets/coords.h"
#include "gadgets/dragbox.h"
#include "services/sys_win32.h"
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
// drag box is taken off the screen around it so it is not smeared.
ErrorBlock *scroll_contents(const WindowRecord *record, HWND window, int dx, int dy) {
  UINT flags = SW_INVALIDATE | SW_ERASE;
  if (!(record->flags & WF_SCROLL_ALONE)) flags |= SW_SCROLLCHILDREN;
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

}  // namespace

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
