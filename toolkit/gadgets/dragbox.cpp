#include "toolkit/gadgets/dragbox.h"

#include "services/sys_win32.h"
#include "toolkit/gadgets/coords.h"

namespace {

struct DragState {
  DragBlock block;  // as the caller gave it
  RECT box_px;      // the corners in client pixels of the drag window
  POINT start;      // pointer at the start, client pixels
  POINT current;    // pointer now, client pixels
  HWND window;      // null when no drag box shows
};

DragState drag;

// Keeps the first error of a sequence; later ones (usually of putting things
// back after the first) are dropped.
void keep_first(ErrorBlock **first, ErrorBlock *later) {
  if (!*first) *first = later;
}

ErrorBlock *pointer_in_client(HWND window, POINT *p) {
  *p = POINT{0, 0};
  if (ErrorBlock *e = sys_get_cursor_pos(p)) return e;
  return sys_screen_to_client(window, p);
}

ErrorBlock *units_to_client(HWND window, int32_t x, int32_t y, POINT *p) {
  *p = POINT{units_to_px_x(x), units_to_screen_y(y)};
  return sys_screen_to_client(window, p);
}

// What a drawing changed in the device context, put back by restore_dc.
struct SavedDc {
  int bk_mode;  // 0: not changed
  int rop;      // 0: not changed
  HGDIOBJ brush;
  HGDIOBJ pen;
};

ErrorBlock *restore_dc(HDC dc, const SavedDc &saved, ErrorBlock *e) {
  if (saved.brush) keep_first(&e, sys_select_object(dc, saved.brush, nullptr));
  if (saved.pen) keep_first(&e, sys_select_object(dc, saved.pen, nullptr));
  if (saved.bk_mode) keep_first(&e, sys_set_bk_mode(dc, saved.bk_mode, nullptr));
  if (saved.rop) keep_first(&e, sys_set_rop2(dc, saved.rop, nullptr));
  return e;
}

ErrorBlock *draw_dotted(HDC dc, const POINT *offsets, int count) {
  HPEN pen = nullptr;
  if (ErrorBlock *e = sys_create_pen(PS_DOT, 0, RGB(255, 255, 255), &pen)) return e;
  SavedDc saved = {};
  ErrorBlock *e = sys_set_bk_mode(dc, TRANSPARENT, &saved.bk_mode);
  if (!e) e = sys_select_object(dc, sys_get_stock_object(NULL_BRUSH), &saved.brush);
  if (!e) e = sys_select_object(dc, pen, &saved.pen);
  if (!e) e = sys_set_rop2(dc, R2_XORPEN, &saved.rop);
  const RECT &b = drag.box_px;
  for (int i = 0; !e && i < count; i++)
    e = sys_rectangle(dc, b.left + offsets[i].x, b.top + offsets[i].y, b.right + offsets[i].x,
                      b.bottom + offsets[i].y);
  e = restore_dc(dc, saved, e);
  keep_first(&e, sys_delete_object(pen));
  return e;
}

// A checkerboard of single pixels, inverted onto the bar: the same pattern
// twice leaves the screen as it was.
ErrorBlock *draw_split_bar(HDC dc, const POINT *offsets, int count) {
  static const WORD rows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  HBITMAP bits = nullptr;
  HBRUSH brush = nullptr;
  SavedDc saved = {};
  ErrorBlock *e = sys_create_bitmap(8, 8, 1, 1, rows, &bits);
  if (!e) e = sys_create_pattern_brush(bits, &brush);
  if (!e) e = sys_select_object(dc, brush, &saved.brush);
  const RECT &b = drag.box_px;
  bool vertical = b.left == b.right;
  for (int i = 0; !e && i < count; i++) {
    int x = vertical ? b.left + offsets[i].x : b.left;
    int y = vertical ? b.top : b.top + offsets[i].y;
    if (i > 0) e = sys_unrealize_object(brush);
    if (!e) e = sys_set_brush_org_ex(dc, x, y, nullptr);
    if (!e) {
      if (vertical)
        e = sys_pat_blt(dc, x, y, 4, b.bottom - b.top, PATINVERT);
      else
        e = sys_pat_blt(dc, x, y, b.right - b.left, 4, PATINVERT);
    }
  }
  e = restore_dc(dc, saved, e);
  if (brush) keep_first(&e, sys_delete_object(brush));
  if (bits) keep_first(&e, sys_delete_object(bits));
  return e;
}

// One drawing pass: the outline at the current position, and when moving, a
// second one at the new position (which erases the first if equal).
ErrorBlock *draw_pass(HDC given_dc, const POINT *moved_to) {
  POINT offsets[2] = {{drag.current.x - drag.start.x, drag.current.y - drag.start.y}, {0, 0}};
  int count = 1;
  if (moved_to) offsets[count++] = {moved_to->x - drag.start.x, moved_to->y - drag.start.y};
  if (drag.block.type != DRAG_BOX && drag.block.type != DRAG_SPLIT_BAR) return nullptr;
  HDC dc = given_dc;
  if (!dc)
    if (ErrorBlock *e = sys_get_dc(drag.window, &dc)) return e;
  ErrorBlock *e = drag.block.type == DRAG_BOX ? draw_dotted(dc, offsets, count)
                                              : draw_split_bar(dc, offsets, count);
  if (!given_dc) keep_first(&e, sys_release_dc(drag.window, dc));
  return e;
}

}  // namespace

ErrorBlock *dragbox_start(const DragBlock *block) {
  // Everything is read before the drag state changes: a failure starts no drag.
  POINT start, low_left, up_right;
  if (ErrorBlock *e = pointer_in_client(block->window, &start)) return e;
  if (ErrorBlock *e = units_to_client(block->window, block->x0, block->y0, &low_left)) return e;
  if (ErrorBlock *e = units_to_client(block->window, block->x1, block->y1, &up_right)) return e;
  drag.block = *block;
  drag.window = block->window;
  drag.start = drag.current = start;
  drag.box_px = RECT{low_left.x, up_right.y, up_right.x, low_left.y};
  return draw_pass(nullptr, nullptr);
}

ErrorBlock *dragbox_move(int32_t x, int32_t y) {
  if (!drag.window) return nullptr;
  POINT to = {x, y};
  ErrorBlock *e = draw_pass(nullptr, &to);
  drag.current = to;
  return e;
}

ErrorBlock *dragbox_end(int32_t *box) {
  ErrorBlock *e = drag.window ? draw_pass(nullptr, nullptr) : nullptr;
  if (box) {
    const DragBlock &b = drag.block;
    box[0] = b.x0;
    box[1] = b.y0;
    box[2] = b.x1;
    box[3] = b.y1;
    if (b.type == DRAG_SPLIT_BAR) {
      if (drag.box_px.left == drag.box_px.right) {
        box[0] = box[2] = b.x0 + px_to_units_x(drag.current.x - drag.start.x);
      } else {
        // Pixel rows count down, units count up.
        box[1] = box[3] = b.y0 - px_to_units_y(drag.current.y - drag.start.y);
      }
    }
  }
  drag.window = nullptr;
  return e;
}

ErrorBlock *dragbox_toggle(HWND window) {
  if (window && window == drag.window) return draw_pass(nullptr, nullptr);
  return nullptr;
}

ErrorBlock *dragbox_around_redraw(HWND window, HDC dc, bool after) {
  if (!window || window != drag.window) return nullptr;
  if (after) {
    if (ErrorBlock *e = sys_set_map_mode(dc, MM_TEXT, nullptr)) return e;
    if (ErrorBlock *e = sys_set_window_org_ex(dc, 0, 0, nullptr)) return e;
    if (ErrorBlock *e = sys_set_viewport_org_ex(dc, 0, 0, nullptr)) return e;
  }
  return draw_pass(dc, nullptr);
}

HWND dragbox_window() { return drag.window; }
