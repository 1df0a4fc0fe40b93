// Toolkit units: 1/180 inch, screen coordinates with x = 0 at the left edge
// of the primary screen and y = 0 at its bottom edge, y pointing up. Every
// conversion is one MulDiv (rounded, halves away from zero) with the
// resolution and screen height of the current screen mode.
#ifndef ZARIR_TOOLKIT_GADGETS_COORDS_H
#define ZARIR_TOOLKIT_GADGETS_COORDS_H

#include <cstdint>

int32_t units_to_px_x(int32_t units);
int32_t px_to_units_x(int32_t px);
// Heights (no flip of the axis).
int32_t units_to_px_y(int32_t units);
int32_t px_to_units_y(int32_t px);
// Positions: a y in units (up from the bottom) to a screen pixel row (down
// from the top), and back.
int32_t units_to_screen_y(int32_t units);
int32_t screen_y_to_units(int32_t px);

// units_to_px_x and units_to_px_y of a size that need not fit 32 bits (the
// difference of two edges, say): false, with *px unchanged, when the size or
// its pixels do not fit, where the plain forms would answer -1.
bool units_to_px_x_checked(int64_t units, int32_t *px);
bool units_to_px_y_checked(int64_t units, int32_t *px);

#endif
