/*
 * Converts between toolkit units and pixels with the current screen mode's resolution; positions
 * on y also flip the axis against the mode's pixel height, so units count up from the bottom row
 * while pixel rows count down from the top.
 */
#include "toolkit/gadgets/coords.h"

#include "graphics/units.h"
#include "toolkit/gadgets/mode.h"

int32_t units_to_px_x(int32_t units) {
  return muldiv(units, mode_current()->dpi_x, UNITS_PER_INCH);
}
int32_t px_to_units_x(int32_t px) { return muldiv(px, UNITS_PER_INCH, mode_current()->dpi_x); }
int32_t units_to_px_y(int32_t units) {
  return muldiv(units, mode_current()->dpi_y, UNITS_PER_INCH);
}
int32_t px_to_units_y(int32_t px) { return muldiv(px, UNITS_PER_INCH, mode_current()->dpi_y); }
int32_t units_to_screen_y(int32_t units) {
  // With height_px 1024 and dpi_y 90, 180 units (one inch up) land on row 1024 - 90 = 934.
  return mode_current()->height_px - muldiv(units, mode_current()->dpi_y, UNITS_PER_INCH);
}
int32_t screen_y_to_units(int32_t px) {
  return muldiv(mode_current()->height_px - px, UNITS_PER_INCH, mode_current()->dpi_y);
}

namespace {

bool size_to_px(int64_t units, int32_t dpi, int32_t *px) {
  // The range test comes before the cast, which would otherwise wrap a 64-bit size, such as an
  // edge difference, into a wrong 32-bit value.
  if (units > INT32_MAX || units < INT32_MIN) return false;
  return muldiv_checked(static_cast<int32_t>(units), dpi, UNITS_PER_INCH, px);
}

}  // namespace

bool units_to_px_x_checked(int64_t units, int32_t *px) {
  return size_to_px(units, mode_current()->dpi_x, px);
}
bool units_to_px_y_checked(int64_t units, int32_t *px) {
  return size_to_px(units, mode_current()->dpi_y, px);
}
