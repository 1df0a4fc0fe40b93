// Downhill simplex over the two control points of a Bezier.
//
// The vertex coordinates are int32 and every sum wraps around in 32 bits on
// purpose: a search that wanders far out must still give the same words as
// the plain 32-bit arithmetic, so sums go through uint32_t and come back.
#include "engine/simplex.h"

#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/hotclones.h"
#include "engine/wrap32.h"

namespace {

// Columns 0..3 hold the coordinates, column 4 the cost.
enum { COST = 4, COLUMNS = 5, VERTICES = 5 };

struct Simplex {
  int32_t s[VERTICES][COLUMNS];
  int32_t hi[COLUMNS];
  int32_t lo[COLUMNS];
};

// Running extremes per column, starting from the indices held before, so
// that on ties the index held from before stays.
void update_column(Simplex *x, int k) {
  int32_t lo = x->lo[k], hi = x->hi[k];
  int32_t lo_value = x->s[lo][k], hi_value = x->s[hi][k];
  for (int v = 0; v < VERTICES; v++) {
    const int32_t value = x->s[v][k];
    const bool lower = value<lo_value, higher = value> hi_value;
    lo = lower ? v : lo;
    lo_value = lower ? value : lo_value;
    hi = higher ? v : hi;
    hi_value = higher ? value : hi_value;
  }
  x->lo[k] = lo;
  x->hi[k] = hi;
}

#ifdef __SSE2__

// The same running extremes, the four coordinate columns side by side: a
// vertex's row is one load, and the strict comparisons pick per column
// exactly as the scalar walk does.
HOT_CLONES void update_indices(Simplex *x) {
  __m128i lo = _mm_setr_epi32(x->lo[0], x->lo[1], x->lo[2], x->lo[3]);
  __m128i hi = _mm_setr_epi32(x->hi[0], x->hi[1], x->hi[2], x->hi[3]);
  __m128i lo_value =
      _mm_setr_epi32(x->s[x->lo[0]][0], x->s[x->lo[1]][1], x->s[x->lo[2]][2], x->s[x->lo[3]][3]);
  __m128i hi_value =
      _mm_setr_epi32(x->s[x->hi[0]][0], x->s[x->hi[1]][1], x->s[x->hi[2]][2], x->s[x->hi[3]][3]);
  for (int v = 0; v < VERTICES; v++) {
    const __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x->s[v]));
    const __m128i index = _mm_set1_epi32(v);
    const __m128i lower = _mm_cmplt_epi32(value, lo_value);
    const __m128i higher = _mm_cmpgt_epi32(value, hi_value);
    lo = _mm_or_si128(_mm_and_si128(lower, index), _mm_andnot_si128(lower, lo));
    lo_value = _mm_or_si128(_mm_and_si128(lower, value), _mm_andnot_si128(lower, lo_value));
    hi = _mm_or_si128(_mm_and_si128(higher, index), _mm_andnot_si128(higher, hi));
    hi_value = _mm_or_si128(_mm_and_si128(higher, value), _mm_andnot_si128(higher, hi_value));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i *>(x->lo), lo);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(x->hi), hi);
  update_column(x, COST);
}

#else

HOT_CLONES void update_indices(Simplex *x) {
  for (int k = 0; k < COLUMNS; k++) update_column(x, k);
}

#endif

void replace_worst(Simplex *x, const int32_t t[COLUMNS]) {
  int32_t *w = x->s[x->hi[COST]];
  for (int k = 0; k < COLUMNS; k++) w[k] = t[k];
}

}  // namespace

void simplex_steps(int32_t coordinate, int32_t *p, int32_t *q) {
  int32_t d = coordinate / 8;
  if (d < 256) d = 256;
  // Each intermediate is stored as a double so that an x87 build rounds
  // exactly where an SSE build does; trunc then needs no extra care.
  volatile double root5 = std::sqrt(5.0);
  volatile double wide = root5 + 4;
  wide = wide - 1;
  volatile double narrow = root5 - 1;
  volatile double pp = (double)d * wide;
  pp = pp / 5.656856;
  volatile double qq = (double)d * narrow;
  qq = qq / 5.656856;
  *p = (int32_t)pp;
  *q = (int32_t)qq;
}

HOT_CLONES ErrorBlock *simplex_optimise(SimplexCost cost, void *context, int32_t u[4],
                                        int32_t *converged) {
  Simplex x;
  int32_t p[4], q[4];
  for (int k = 0; k < 4; k++) simplex_steps(u[k], &p[k], &q[k]);

  // The start: u and four vertices, each moved by p along one axis and by q
  // along the other three.
  for (int k = 0; k < 4; k++) x.s[0][k] = u[k];
  ErrorBlock *e = cost(context, x.s[0], &x.s[0][COST]);
  for (int v = 1; !e && v < VERTICES; v++) {
    for (int k = 0; k < 4; k++) x.s[v][k] = add32(u[k], k == v - 1 ? p[k] : q[k]);
    e = cost(context, x.s[v], &x.s[v][COST]);
  }
  if (e) return e;
  for (int k = 0; k < COLUMNS; k++) x.hi[k] = x.lo[k] = 1;
  update_indices(&x);

  int32_t iterations = 0;
  int32_t flag;
  do {
    flag = 1;
    iterations++;
    const int32_t worst = x.hi[COST];

    int32_t g[4];
    for (int k = 0; k < 4; k++) {
      uint32_t sum = 0;
      for (int v = 0; v < VERTICES; v++)
        if (v != worst) sum += (uint32_t)x.s[v][k];
      g[k] = (int32_t)sum / 4;
    }

    int32_t t[COLUMNS];
    for (int k = 0; k < 4; k++) t[k] = sub32(add32(g[k], g[k]), x.s[worst][k]);
    if ((e = cost(context, t, &t[COST]))) return e;

    if (t[COST] <= x.s[x.lo[COST]][COST]) {
      replace_worst(&x, t);
      // Expansion: twice the reflected point minus the centroid. Its test is
      // against the cost now stored at the best index, which is the
      // reflected cost when the worst and the best were the same vertex.
      for (int k = 0; k < 4; k++) t[k] = sub32(add32(x.s[worst][k], x.s[worst][k]), g[k]);
      if ((e = cost(context, t, &t[COST]))) return e;
      if (t[COST] <= x.s[x.lo[COST]][COST]) replace_worst(&x, t);
    } else if (t[COST] <= x.s[worst][COST]) {
      replace_worst(&x, t);
    } else {
      for (int k = 0; k < 4; k++) t[k] = half32(x.s[worst][k], g[k]);
      if ((e = cost(context, t, &t[COST]))) return e;
      if (t[COST] <= x.s[worst][COST]) {
        replace_worst(&x, t);
      } else {
        // Shrink every vertex halfway towards the best, in vertex order; the
        // best one is halved with itself, which leaves it in place unless the
        // doubled coordinate overflows.
        const int32_t best = x.lo[COST];
        for (int v = 0; v < VERTICES; v++) {
          bool moved = false;
          for (int k = 0; k < 4; k++) {
            int32_t c = half32(x.s[v][k], x.s[best][k]);
            moved |= c != x.s[v][k];
            x.s[v][k] = c;
          }
          if (moved && (e = cost(context, x.s[v], &x.s[v][COST]))) return e;
        }
      }
    }

    update_indices(&x);

    // Relative test: every coordinate's spread within about 0.2 % of its
    // largest value.
    for (int k = 0; k < 4 && flag == 1; k++) {
      int32_t top = x.s[x.hi[k]][k];
      if (sub32(top, x.s[x.lo[k]][k]) > top / 512) flag = 0;
    }
  } while (flag == 0 && iterations != SIMPLEX_MAX_ITERATIONS);

  for (int k = 0; k < 4; k++) {
    uint32_t sum = 0;
    for (int v = 0; v < VERTICES; v++) sum += (uint32_t)x.s[v][k];
    u[k] = (int32_t)sum / 5;
  }
  *converged = flag;
  return nullptr;
}
