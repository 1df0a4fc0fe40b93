// Stand-in until the real fitter lands: the outline as straight lines.
#include "engine/fit.h"

void fit_init_angles() {}

ErrorBlock *fit_outline(const OutlinePoint *points, int32_t first, int32_t n, double error_setting,
                        PathList *list) {
  (void)error_setting;
  ErrorBlock *e = pl_move(points[first].x, points[first].y, list);
  for (int32_t i = first + 1; !e && i < first + n; i++) e = pl_line(points[i].x, points[i].y, list);
  return e;
}
