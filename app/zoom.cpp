// The zoom both panes share.
#include "app/app.h"
#include "graphics/units.h"
#include "toolkit/gadgets/winops.h"
#include "toolkit/scroll.h"

ErrorBlock *zoom_set(int32_t numerator, int32_t denominator) {
  // A zoom never has a denominator of 0 (the panes divide by it).
  if (numerator <= 0 || denominator <= 0) return nullptr;
  app.zoom_numerator = numerator;
  app.zoom_denominator = denominator;
  int32_t wz = muldiv(app.picture_width, numerator, denominator);
  int32_t hz = muldiv(app.picture_height, numerator, denominator);
  ErrorBlock *e = set_extent(app.vector_pane, 0, -hz, wz, 0);
  ErrorBlock *e2 = set_extent(app.bitmap_pane, 0, -hz, wz, 0);
  if (!e) e = e2;
  e2 = window_redraw_all(app.vector_pane);
  if (!e) e = e2;
  e2 = window_redraw_all(app.bitmap_pane);
  return e ? e : e2;
}

ErrorBlock *zoom_fit() {
  if (!app.doc.bitmap) return nullptr;
  int32_t w = app.picture_width, h = app.picture_height;
  if (w <= 0 || h <= 0) return nullptr;
  // The whole picture must show in both panes: the smallest of the four
  // ratios, pane width / W and pane height / H of each pane, as the fraction
  // extent / side. The panes' whole boxes count: once the picture fits, the
  // scroll bars go.
  int32_t extent = 0, side = 1;
  HWND panes[] = {app.vector_pane, app.bitmap_pane};
  for (HWND pane : panes) {
    int32_t box[4];
    if (ErrorBlock *e = window_outline(pane, box)) return e;
    const int32_t lengths[2][2] = {{box[2] - box[0], w}, {box[3] - box[1], h}};
    for (const auto &l : lengths) {
      if (extent == 0 || (int64_t)l[0] * side < (int64_t)extent * l[1]) {
        extent = l[0];
        side = l[1];
      }
    }
  }
  if (extent <= 0) return nullptr;
  // The sizes are rounded to the nearest unit: one unit less keeps the
  // other side from ending a unit past its pane.
  if (extent > 1) extent--;
  return zoom_set(extent, side);
}
