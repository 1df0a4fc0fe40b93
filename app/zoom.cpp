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
  bool widths = app.picture_height < app.picture_width;
  int32_t side = widths ? app.picture_width : app.picture_height;
  if (side <= 0) return nullptr;
  int32_t extent = 0;
  HWND panes[] = {app.vector_pane, app.bitmap_pane};
  for (int i = 0; i < 2; i++) {
    int32_t box[4];
    if (ErrorBlock *e = window_outline(panes[i], box)) return e;
    int32_t length = widths ? box[2] - box[0] : box[3] - box[1];
    if (i == 0 || length < extent) extent = length;
  }
  if (extent <= 0) return nullptr;
  return zoom_set(extent, side);
}
