#include "graphics/units.h"

int32_t muldiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  int64_t product = (int64_t)a * b;
  int64_t half = c > 0 ? c / 2 : -(c / 2);
  int64_t magnitude = (product < 0 ? -product : product) + half;
  int64_t divisor = c < 0 ? -(int64_t)c : c;
  int64_t q = magnitude / divisor;
  if ((product < 0) != (c < 0)) q = -q;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return (int32_t)q;
}

int32_t muldiv_trunc(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  return (int32_t)((int64_t)a * b / c);
}

namespace {

struct UnitsScreen {
  int32_t dpi_x;
  int32_t dpi_y;
};

const int32_t MODEL_DPI = 96;

UnitsScreen screen = {MODEL_DPI, MODEL_DPI};

}  // namespace

void units_screen_set(int32_t dpi_x, int32_t dpi_y) {
  // Every conversion divides by the resolution, so it is never 0.
  screen.dpi_x = dpi_x > 0 ? dpi_x : MODEL_DPI;
  screen.dpi_y = dpi_y > 0 ? dpi_y : MODEL_DPI;
}

int32_t units_screen_dpi_x() { return screen.dpi_x; }
int32_t units_screen_dpi_y() { return screen.dpi_y; }
