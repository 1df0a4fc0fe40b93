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
  return mode_current()->height_px - muldiv(units, mode_current()->dpi_y, UNITS_PER_INCH);
}
int32_t screen_y_to_units(int32_t px) {
  return muldiv(mode_current()->height_px - px, UNITS_PER_INCH, mode_current()->dpi_y);
}
