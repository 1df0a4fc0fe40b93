#include "engine/boundary.h"

namespace {

// Directions numbered clockwise from up-left, in tracer coordinates (y up).
const int32_t STEP_DX[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
const int32_t STEP_DY[8] = {1, 1, 1, 0, -1, -1, -1, 0};

}  // namespace

namespace {

// The walk; with marks, each pixel whose right neighbour a sweep looked at
// and found outside the region gets its outer_right bit.
template <bool marks>
ErrorBlock *follow(TraceWork *work, int32_t x, int32_t y, int32_t k) {
  const int32_t start_x = x;
  const int32_t start_y = y;
  const int32_t ux = work->units_x;
  const int32_t uy = work->units_y;
  // Pixel reads go through a copy, which appending points cannot change.
  const TraceWork view = *work;
  int32_t sweep = 0;
  for (;;) {
    // The first neighbour clockwise from the sweep start that belongs to the
    // region; none at all means a single pixel, and the walk stays put.
    int32_t i = sweep;
    int32_t dx = 0;
    int32_t dy = 0;
    for (; i < sweep + 8; i++) {
      int32_t d = i & 7;
      if (region_colour(&view, x + STEP_DX[d], y + STEP_DY[d]) == k) {
        dx = STEP_DX[d];
        dy = STEP_DY[d];
        break;
      }
    }
    // The sweep looked at directions sweep to i - 1; right is direction 3.
    if (marks && ((3 - sweep) & 7) < i - sweep) {
      int64_t b = (int64_t)y * view.width + x;
      work->outer_right[b >> 3] = (uint8_t)(work->outer_right[b >> 3] | (1 << (b & 7)));
    }
    x += dx;
    y += dy;
    ErrorBlock *e = outline_add(work, x * ux, y * uy);
    if (e) return e;
    // Start the next sweep one step clockwise from the pixel just left: the
    // opposite of direction i is i + 4, one further is i + 5.
    sweep = (i + 5) & 7;
    if (x == start_x && y == start_y) return nullptr;
  }
}

}  // namespace

ErrorBlock *follow_boundary(TraceWork *work, int32_t x, int32_t y, int32_t k) {
  return work->outer_right ? follow<true>(work, x, y, k) : follow<false>(work, x, y, k);
}
