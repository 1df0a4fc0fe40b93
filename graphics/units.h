// Integer scaling shared by every coordinate conversion: toolkit units
// (1/180 inch) to pixels and back, and the graphics state's transform.
#ifndef ZARIR_GRAPHICS_UNITS_H
#define ZARIR_GRAPHICS_UNITS_H

#include <cstdint>

enum { UNITS_PER_INCH = 180 };  // toolkit units

// a * b / c with a 64-bit product, rounded to the nearest integer with halves
// away from zero, into *result. False when c is 0 or the result does not fit
// 32 bits; *result is then left as it was. For callers whose values are not
// bounded by what they come from, where a failure must not pass for a size.
bool muldiv_checked(int32_t a, int32_t b, int32_t c, int32_t *result);

// The same with the Windows MulDiv's contract: -1 when c is 0 or the result
// does not fit, which cannot be told from a result of -1. The conversions
// between units and pixels are defined by it; their callers' values are
// bounded (a picture side is at most INT32_MAX / 16 units, app/commands.cpp).
int32_t muldiv(int32_t a, int32_t b, int32_t c);

// a * b / c with a 64-bit product and the quotient truncated toward zero. A
// quotient beyond 32 bits is clamped to INT32_MIN or INT32_MAX, so a point
// far off a device stays far off instead of wrapping round onto it. -1 when
// c is 0 (the graphics state, its only user, never divides by 0).
int32_t muldiv_trunc(int32_t a, int32_t b, int32_t c);

// v clamped to the 32-bit range.
int32_t units_clamp(int64_t v);

// The screen's logical resolution (pixels per inch across and down), for
// portable code that cannot ask the display: the graphics state takes its
// default resolution from here. The screen-mode code sets it whenever it
// reads the display; until then it is 96 dpi, the model the command-line
// tracer uses everywhere. A resolution that is not positive (the display
// could not be asked) counts as 96 dpi. The conversions between units and
// pixels are coords.h's.
void units_screen_set(int32_t dpi_x, int32_t dpi_y);
int32_t units_screen_dpi_x();
int32_t units_screen_dpi_y();

#endif
