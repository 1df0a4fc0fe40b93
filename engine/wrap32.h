// 32-bit integer arithmetic that wraps around instead of overflowing, for the
// curve fitter and the simplex search: their results are defined by 32-bit
// sums, and a search that wanders far out must still give the same words.
#ifndef ZARIR_ENGINE_WRAP32_H
#define ZARIR_ENGINE_WRAP32_H

#include <cstdint>

inline int32_t add32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
inline int32_t sub32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
inline int32_t mul32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
// (a + b) >> 1 with the sum taken in 32 bits: the midpoint rounded toward
// minus infinity, unless the sum wraps.
inline int32_t half32(int32_t a, int32_t b) { return add32(a, b) >> 1; }

#endif
