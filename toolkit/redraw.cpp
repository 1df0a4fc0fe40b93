/*
 * Draws a toolkit window in work-area units: redraw_start answers a paint message for the region
 * the system marked, while update_start draws a given work-area box at once through a device
 * context clipped to it. Both fill the RedrawBlock with the visible area, scroll offsets and clip
 * box in units, and make a new graphics state current for the caller's drawing. The scroll offsets
 * come from the window's scroll data, and box_in_pixels maps work-area boxes to client pixels.
 * After a start that sets *more, redraw_next must run: it ends the paint or releases the context,
 * puts the drag box back and frees the state.
 */
#include "toolkit/redraw.h"

#include "graphics/gstate_win32.h"
#include "services/sys_win32.h"
#include "toolkit/gadgets/coords.h"
#include "toolkit/gadgets/dragbox.h"
#include "toolkit/scroll.h"
#include "toolkit/window.h"

namespace {

// The horizontal and vertical scroll positions (nPos) of the window.
ErrorBlock *positions(HWND window, int32_t *h, int32_t *v) {
  // A window with no record reads as unscrolled, and no error is ever returned.
  WindowRecord *record = window_record(window);
  *h = *v = 0;
  if (!record) return nullptr;
  SCROLLINFO horizontal, vertical;
  scroll_read(record, window, &horizontal, &vertical);
  *h = horizontal.nPos;
  *v = vertical.nPos;
  return nullptr;
}

// A work-area box in client pixels.
RECT box_in_pixels(const RedrawBlock *box, int32_t h, int32_t v) {
  RECT r;
  r.left = units_to_px_x(box->x0 - h);
  r.right = units_to_px_x(box->x1 - h);
  // Work-area y grows upward and pixel y downward, so signs flip and y1 gives the top; with v = 0,
  // a box from y0 = -100 to y1 = 0 gives top 0 and a bottom of 100 units in pixels.
  r.top = -units_to_px_y(box->y1 + v);
  r.bottom = -units_to_px_y(box->y0 + v);
  return r;
}

void visible_area(RedrawBlock *block, const RECT &client, int32_t h, int32_t v) {
  block->x0 = px_to_units_x(client.left);
  block->x1 = px_to_units_x(client.right);
  block->y1 = 0;
  // client.top - client.bottom is minus the height, so y0 comes out negative.
  block->y0 = px_to_units_y(client.top - client.bottom);
  block->scroll_x = h;
  // Vertical nPos holds -scroll_y.
  block->scroll_y = -v;
}

PAINTSTRUCT *paint_of(GraphicsState *state) {
  static_assert(sizeof(PAINTSTRUCT) <= GSTATE_PAINT_BYTES, "the paint record fits");
  // The paint record lives in the state's own byte buffer, which the assertion above checks is
  // large enough.
  return reinterpret_cast<PAINTSTRUCT *>(state->paint);
}

}  // namespace

ErrorBlock *window_invalidate(const RedrawBlock *box) {
  int32_t h, v;
  if (ErrorBlock *e = positions(box->window, &h, &v)) return e;
  RECT r = box_in_pixels(box, h, v);
  InvalidateRect(box->window, &r, TRUE);
  return nullptr;
}

ErrorBlock *redraw_start(RedrawBlock *block, int32_t *more) {
  *more = REDRAW_NONE;
  HWND window = block->window;
  // An empty update region leaves *more at REDRAW_NONE, so the caller's loop never runs.
  if (!GetUpdateRect(window, nullptr, FALSE)) return nullptr;
  int32_t h, v;
  if (ErrorBlock *e = positions(window, &h, &v)) return e;
  GraphicsState *state;
  if (ErrorBlock *e = gstate_new(&state)) return e;
  state->hdc = BeginPaint(window, paint_of(state));
  if (ErrorBlock *e = gstate_init_window(state, -h, v)) {
    // BeginPaint has already run, so the paint is ended before the state is freed.
    EndPaint(window, paint_of(state));
    gstate_free(state);
    return e;
  }
  // Drawing through the state (the vector renderer) goes to the window.
  gstate_target_gdi(state);
  gstate_set_current(state);
  RECT client;
  GetClientRect(window, &client);
  visible_area(block, client, h, v);
  const RECT &paint = paint_of(state)->rcPaint;
  // One unit wider on every side, so rounding never leaves an edge undrawn.
  block->clip_x0 = px_to_units_x(paint.left) - 1;
  block->clip_x1 = px_to_units_x(paint.right) + 1;
  // Pixel rows are measured down from the client top and become negative units.
  block->clip_y0 = px_to_units_y(client.top - paint.bottom) - 1;
  block->clip_y1 = px_to_units_y(client.top - paint.top) + 1;
  block->context = state;
  *more = REDRAW_PAINT;
  return nullptr;
}

ErrorBlock *update_start(RedrawBlock *block, int32_t *more) {
  *more = REDRAW_NONE;
  HWND window = block->window;
  int32_t h, v;
  if (ErrorBlock *e = positions(window, &h, &v)) return e;
  GraphicsState *state;
  if (ErrorBlock *e = gstate_new(&state)) return e;
  HDC dc = GetDC(window);
  state->hdc = dc;
  state->flags |= GSTATE_FROM_GETDC;
  RECT box = box_in_pixels(block, h, v);
  RECT client;
  ErrorBlock *e = sys_get_client_rect(window, &client);
  bool overlaps = !e && box.right >= client.left && box.left <= client.right &&
                  box.bottom >= client.top && box.top <= client.bottom;
  RECT clip = {0, 0, 0, 0};
  if (overlaps) {
    e = sys_intersect_clip_rect(dc, box.left, box.top, box.right, box.bottom, nullptr);
    if (!e && GetClipBox(dc, &clip) != NULLREGION) {
      // The drag box is taken off before drawing; if setup fails it is put back here, otherwise
      // redraw_next puts it back.
      dragbox_around_redraw(window, dc, false);
      e = gstate_init_window(state, -h, v);
      if (e) dragbox_around_redraw(window, dc, true);
      if (!e) {
        gstate_target_gdi(state);
        gstate_set_current(state);
        // The clip box's bottom-left corner gives clip_x0 and clip_y0.
        gstate_to_units_exact(state, clip.left, clip.bottom, &block->clip_x0, &block->clip_y0);
        gstate_to_units_exact(state, clip.right, clip.top, &block->clip_x1, &block->clip_y1);
        visible_area(block, client, h, v);
        block->context = state;
        *more = REDRAW_UPDATE;
        return nullptr;
      }
    }
  }
  // Reached with no overlap, an empty clip or an error; e is null in the first two cases.
  ReleaseDC(window, dc);
  gstate_free(state);
  return e;
}

ErrorBlock *redraw_next(RedrawBlock *block, int32_t *more) {
  GraphicsState *state = block->context;
  // Only a started redraw holds a state; *more selects EndPaint or ReleaseDC.
  if (*more != REDRAW_NONE && state) {
    HDC dc = static_cast<HDC>(state->hdc);
    gstate_clear_current(state);
    gstate_restore(state);
    ErrorBlock *e = dragbox_around_redraw(block->window, dc, true);
    if (*more == REDRAW_PAINT)
      EndPaint(block->window, paint_of(state));
    else
      ReleaseDC(block->window, dc);
    gstate_free(state);
    block->context = nullptr;
    // GdiFlush sends batched drawing to the screen before returning.
    GdiFlush();
    *more = REDRAW_NONE;
    return e;
  }
  *more = REDRAW_NONE;
  return nullptr;
}
