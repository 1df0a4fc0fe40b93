/*
 * Scales a*b/c through a 64-bit product, either rounded or truncated toward zero.
 */
#include "gadgets/units.h"

int32_t muldiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  int64_t product = (int64_t)a * b;
  int64_t half = c > 0 ? c / 2 : -(c / 2);
  // Rounding the magnitude first keeps halves away from zero: 7*1/2 gives (7+1)/2 = 4, and -7*1/2
  // gives -4.
  int64_t magnitude = (product < 0 ? -product : product) + half;
  int64_t divisor = c < 0 ? -(int64_t)c : c;
  int64_t q = magnitude / divisor;
  if ((product < 0) != (c < 0)) q = -q;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return (int32_t)q;
}

int32_t muldiv_trunc(int32_t a, int32_t b, int32_t c) { return (int32_t)((int64_t)a * b / c); }
