/*
 * Integer scaling for coordinate conversion: muldiv_checked rounds a * b / c to the nearest
 * integer, muldiv turns its failure into -1, muldiv_trunc truncates and clamps, and the screen
 * resolution stays at 96 dpi until units_screen_set replaces it.
 */
#include "graphics/units.h"

bool muldiv_checked(int32_t a, int32_t b, int32_t c, int32_t *result) {
  if (c == 0) return false;
  int64_t product = (int64_t)a * b;
  // Rounding works on magnitudes, with the sign put back after: for 3 * 1 / 2, half is 1, (3 + 1)
  // / 2 = 2; for -3 * 1 / 2 it gives -2, halves away from zero.
  int64_t half = c > 0 ? c / 2 : -(c / 2);
  int64_t magnitude = (product < 0 ? -product : product) + half;
  int64_t divisor = c < 0 ? -(int64_t)c : c;
  int64_t q = magnitude / divisor;
  if ((product < 0) != (c < 0)) q = -q;
  if (q > INT32_MAX || q < INT32_MIN) return false;
  *result = (int32_t)q;
  return true;
}

int32_t muldiv(int32_t a, int32_t b, int32_t c) {
  // Starts at -1 because a failing muldiv_checked leaves it untouched.
  int32_t result = -1;
  muldiv_checked(a, b, c, &result);
  return result;
}

int32_t muldiv_trunc(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  // |a * b| is at most 2^62, so the product and the quotient fit 64 bits.
  return units_clamp((int64_t)a * b / c);
}

int32_t units_clamp(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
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
