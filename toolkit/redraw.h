// Drawing a toolkit window: the redraw loop of its EV_REDRAW handlers (the
// part a paint message asks for) and immediate updates (a box drawn at once,
// without waiting for a paint message).
//
//   RedrawBlock block = {window};
//   int32_t more;
//   redraw_start(&block, &more);
//   while (more) { ...draw what the clip box shows...; redraw_next(&block, &more); }
#ifndef ZARIR_TOOLKIT_REDRAW_H
#define ZARIR_TOOLKIT_REDRAW_H

#include <windows.h>

#include <cstdint>

#include "graphics/gstate.h"
#include "services/error.h"

// The visible area (x0, y0, x1, y1) relative to the client area in units
// (y1 = 0, y0 = minus its height), the scroll offsets, the clip box in the
// same frame and the graphics state made for the redraw. A work-area point
// (x, y) lies at (x - scroll_x + x0, y - scroll_y + y1). update_start and
// window_invalidate take the window and a work-area box in x0..y1.
struct RedrawBlock {
  HWND window;
  int32_t x0, y0, x1, y1;
  int32_t scroll_x, scroll_y;
  int32_t clip_x0, clip_y0, clip_x1, clip_y1;
  GraphicsState *context;
};

enum { REDRAW_NONE = 0, REDRAW_PAINT = 1, REDRAW_UPDATE = 2 };

// Marks a work-area box for redrawing (erasing first).
ErrorBlock *window_invalidate(const RedrawBlock *box);
ErrorBlock *redraw_start(RedrawBlock *block, int32_t *more);
ErrorBlock *update_start(RedrawBlock *block, int32_t *more);
// Ends the rectangle being drawn; there is one per redraw, so *more becomes 0.
ErrorBlock *redraw_next(RedrawBlock *block, int32_t *more);

#endif
