// Integer scaling shared by every coordinate conversion: toolkit units
// (1/180 inch) to pixels and back, and the graphics state's transform.
#ifndef ZARIR_GADGETS_UNITS_H
#define ZARIR_GADGETS_UNITS_H

#include <cstdint>

// a * b / c with a 64-bit product, rounded to the nearest integer with halves
// away from zero, as the Windows MulDiv does; -1 when c is 0 or the result
// does not fit 32 bits.
int32_t muldiv(int32_t a, int32_t b, int32_t c);

// a * b / c with a 64-bit product and the quotient truncated toward zero.
// c must not be 0.
int32_t muldiv_trunc(int32_t a, int32_t b, int32_t c);

#endif
