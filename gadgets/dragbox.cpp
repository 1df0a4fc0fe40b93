/*
 * Draws a drag outline or a split bar by inverting pixels, so drawing the same place twice removes
 * it, and tracks one drag at a time in file-scope state. dragbox_start turns the unit corners into
 * client pixels, dragbox_move erases and redraws in one pass, dragbox_toggle and
 * dragbox_around_redraw hide or show it, and dragbox_end erases it and reports the final box in
 * units.
 */
#include "gadgets/dragbox.h"

#include "gadgets/coords.h"
#include "services/sys_win32.h"

namespace {

struct DragState {
  DragBlock block;       // as the caller gave it
  RECT box_px;           // the corners in client pixels of the drag window
  POINT start;           // pointer at the start, client pixels
  POINT current;         // pointer now, client pixels
  HWND window;           // null when no drag box shows
};

// Zeroed at start: window is null, so no drag shows.
DragState drag;

POINT pointer_in_client(HWND window) {
  POINT p = {0, 0};
  GetCursorPos(&p);
  ScreenToClient(window, &p);
  return p;
}

POINT units_to_client(HWND window, int32_t x, int32_t y) {
  POINT p = {units_to_px_x(x), units_to_screen_y(y)};
  ScreenToClient(window, &p);
  return p;
}

void draw_dotted(HDC dc, const POINT *offsets, int count) {
  // The null brush leaves the inside alone, the transparent background leaves the gaps between
  // dots alone, and XOR with white inverts each dot.
  int old_mode = SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  HPEN pen = CreatePen(PS_DOT, 0, RGB(255, 255, 255));
  HGDIOBJ old_pen = SelectObject(dc, pen);
  int old_rop = SetROP2(dc, R2_XORPEN);
  const RECT &b = drag.box_px;
  for (int i = 0; i < count; i++)
    Rectangle(dc, b.left + offsets[i].x, b.top + offsets[i].y, b.right + offsets[i].x,
              b.bottom + offsets[i].y);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  SetBkMode(dc, old_mode);
  SetROP2(dc, old_rop);
  DeleteObject(pen);
}

// A checkerboard of single pixels, inverted onto the bar: the same pattern
// twice leaves the screen as it was.
void draw_split_bar(HDC dc, const POINT *offsets, int count) {
  // Monochrome bitmap rows are word aligned; the alternating bytes make the checkerboard.
  static const WORD rows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  HBITMAP bits = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH brush = CreatePatternBrush(bits);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  const RECT &b = drag.box_px;
  // A box of no width is a vertical bar four pixels wide that moves only sideways; any other box
  // is a horizontal bar four pixels high that moves only up or down.
  bool vertical = b.left == b.right;
  for (int i = 0; i < count; i++) {
    int x = vertical ? b.left + offsets[i].x : b.left;
    int y = vertical ? b.top : b.top + offsets[i].y;
    if (i > 0) UnrealizeObject(brush);
    // The pattern's origin follows the bar, so erasing inverts exactly the pixels that drawing
    // inverted.
    SetBrushOrgEx(dc, x, y, nullptr);
    if (vertical)
      PatBlt(dc, x, y, 4, b.bottom - b.top, PATINVERT);
    else
      PatBlt(dc, x, y, b.right - b.left, 4, PATINVERT);
  }
  SelectObject(dc, old_brush);
  DeleteObject(brush);
  DeleteObject(bits);
}

// One drawing pass: the outline at the current position, and when moving, a
// second one at the new position (which erases the first if equal).
void draw_pass(HDC given_dc, const POINT *moved_to) {
  // Offsets are taken from the start pointer, because box_px holds the box where the drag began.
  POINT offsets[2] = {{drag.current.x - drag.start.x, drag.current.y - drag.start.y}, {0, 0}};
  int count = 1;
  if (moved_to) offsets[count++] = {moved_to->x - drag.start.x, moved_to->y - drag.start.y};
  if (drag.block.type != DRAG_BOX && drag.block.type != DRAG_SPLIT_BAR) return;
  HDC dc = given_dc ? given_dc : GetDC(drag.window);
  if (drag.block.type == DRAG_BOX)
    draw_dotted(dc, offsets, count);
  else
    draw_split_bar(dc, offsets, count);
  if (!given_dc) ReleaseDC(drag.window, dc);
}

}  // namespace

ErrorBlock *dragbox_start(const DragBlock *block) {
  drag.block = *block;
  drag.window = block->window;
  drag.start = drag.current = pointer_in_client(block->window);
  POINT low_left = units_to_client(block->window, block->x0, block->y0);
  POINT up_right = units_to_client(block->window, block->x1, block->y1);
  // Units count up and pixels count down, so the upper corner gives the top.
  drag.box_px = RECT{low_left.x, up_right.y, up_right.x, low_left.y};
  draw_pass(nullptr, nullptr);
  return nullptr;
}

ErrorBlock *dragbox_move(int32_t x, int32_t y) {
  if (!drag.window) return nullptr;
  POINT to = {x, y};
  // Drawn before current changes, so the pass erases at the old position.
  draw_pass(nullptr, &to);
  drag.current = to;
  return nullptr;
}

ErrorBlock *dragbox_end(int32_t *box) {
  if (drag.window) draw_pass(nullptr, nullptr);
  if (box) {
    const DragBlock &b = drag.block;
    box[0] = b.x0;
    box[1] = b.y0;
    box[2] = b.x1;
    box[3] = b.y1;
    // A split bar moves by the pointer's travel. A vertical bar dragged 10 pixels right gets both
    // x values set to x0 + px_to_units_x(10).
    if (b.type == DRAG_SPLIT_BAR) {
      if (drag.box_px.left == drag.box_px.right) {
        box[0] = box[2] = b.x0 + px_to_units_x(drag.current.x - drag.start.x);
      } else {
        // Pixel rows count down, units count up.
        box[1] = box[3] = b.y0 - px_to_units_y(drag.current.y - drag.start.y);
      }
    }
  }
  // Later move, toggle and redraw calls do nothing until the next start.
  drag.window = nullptr;
  return nullptr;
}

ErrorBlock *dragbox_toggle(HWND window) {
  if (window && window == drag.window) draw_pass(nullptr, nullptr);
  return nullptr;
}

// The pass before the window's redraw hides the outline; the pass after shows it over the new
// contents.
ErrorBlock *dragbox_around_redraw(HWND window, HDC dc, bool after) {
  if (!window || window != drag.window) return nullptr;
  // Resets the mapping mode and both origins so that box_px, in client pixels, lands where it did.
  // If any of these fails, the function returns with the outline undrawn.
  if (after) {
    if (ErrorBlock *e = sys_set_map_mode(dc, MM_TEXT, nullptr)) return e;
    if (ErrorBlock *e = sys_set_window_org_ex(dc, 0, 0, nullptr)) return e;
    if (ErrorBlock *e = sys_set_viewport_org_ex(dc, 0, 0, nullptr)) return e;
  }
  draw_pass(dc, nullptr);
  return nullptr;
}

HWND dragbox_window() { return drag.window; }
