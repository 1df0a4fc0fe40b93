// Curve fitting of one closed outline.
//
// The outline is cut at corners (turns of 90 degrees or more between points
// two apart); each straight span becomes one line and each curved span is
// fitted with cubic Beziers whose control points a simplex search places,
// splitting a span in two while its best curve strays too far from it.
//
// Every number here is an int32 in 1/256 pixel and every sum is taken in 32
// bits with wrap-around (through uint32_t), so that even a search that
// wanders far out gives the words plain 32-bit arithmetic gives.
#include "engine/fit.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/hotclones.h"
#include "engine/simplex.h"
#include "engine/wrap32.h"
#include "services/memblock.h"

namespace {

enum {
  UNITS_PER_PIXEL = 256,     // in x and in y
  FLAT_START_POINTS = 1024,  // FlatPoints block size at the start, in points
  FLAT_GROW_POINTS = 1024,   // and its growth step
  FLATTEN_STACK = 100,       // halving levels; see bezier_flatten
  SHORT_SPAN = 4,            // spans of this many points are always accepted
};

// |a - b| < 256 with the difference and its magnitude taken in 32 bits: a
// difference of exactly -2^31 has no positive 32-bit magnitude and counts
// as small.
bool near32(int32_t a, int32_t b) {
  uint32_t d = (uint32_t)a - (uint32_t)b;
  return d + (UNITS_PER_PIXEL - 1) <= 2 * (UNITS_PER_PIXEL - 1) || d == 0x80000000u;
}

int32_t angle_formula(int32_t i, int32_t j) {
  if (i == j) return 45;
  if (i == 0) return 90;
  // Stored at each step so that an x87 build rounds where an SSE build does.
  volatile double ratio = (double)j / (double)i;
  volatile double degrees = std::atan(ratio) * 45;
  degrees = degrees / std::atan(1.0);
  return (int32_t)degrees;
}

// Whole degrees of (i, j) for i and j from 0 to 8: the directions between
// outline neighbours, which every fit looks up.
struct AngleTable {
  int32_t degrees[9][9];
};

AngleTable angle_table_make() {
  AngleTable t;
  for (int32_t i = 0; i < 9; i++)
    for (int32_t j = 0; j < 9; j++) t.degrees[i][j] = angle_formula(i, j);
  return t;
}

// Made by the first fit of the process, whichever thread runs it; the
// language makes the others wait for it, so no caller has to build it first.
const AngleTable &angle_table() {
  static const AngleTable table = angle_table_make();
  return table;
}

}  // namespace

int32_t fit_tolerance(double error_setting) {
  // (256 * 256 + 256 * 256) / 4096: the squared pixel in quarter-pixel units,
  // over both axes, as the error sums count it.
  const int32_t q = (UNITS_PER_PIXEL * UNITS_PER_PIXEL + UNITS_PER_PIXEL * UNITS_PER_PIXEL) / 4096;
  volatile double product = error_setting * error_setting;
  product = product * q;
  return (int32_t)product;
}

int32_t fit_angle_entry(int32_t i, int32_t j) {
  if (i <= 8 && j <= 8) return angle_table().degrees[i][j];
  return angle_formula(i, j);
}

int32_t angle_of(int32_t dx, int32_t dy) {
  // Outline neighbours are at most two pixels apart, well inside the table;
  // larger vectors (only from unusual callers) use the same formula.
  int64_t ax = dx < 0 ? -(int64_t)dx : dx;
  int64_t ay = dy < 0 ? -(int64_t)dy : dy;
  int32_t a = fit_angle_entry((int32_t)(ax / UNITS_PER_PIXEL), (int32_t)(ay / UNITS_PER_PIXEL));
  if (dx >= 0) return dy < 0 ? 360 - a : a;
  return dy > 0 ? 180 - a : 180 + a;
}

int32_t turn_angle(const OutlinePoint *points, int32_t n, int32_t i, int32_t step) {
  const int32_t m = n - 1;  // distinct points, taken cyclically
  int32_t p = ((i - step) % m + m) % m;
  int32_t q = (i + step) % m;
  const OutlinePoint &c = points[i];
  int32_t t = angle_of(sub32(points[p].x, c.x), sub32(points[p].y, c.y)) -
              angle_of(sub32(points[q].x, c.x), sub32(points[q].y, c.y)) - 180;
  if (t < -180) t += 360;
  return t;
}

// ---- Flattening ----

ErrorBlock *flat_points_alloc(FlatPoints *flat) {
  flat->pt = nullptr;
  flat->count = 0;
  flat->threshold = FLAT_START_POINTS - 2;
  return memblock_alloc(&flat->pt, (int64_t)FLAT_START_POINTS * 8);
}

void flat_points_free(FlatPoints *flat) { memblock_free(&flat->pt); }

namespace {

// Appends the end of a small segment. Its start equals the last point kept,
// so a pair of flattened points costs one stored point. The block grows
// when the flattened count has reached the threshold, as a list holding
// both points of every pair would.
class FlatWriter {
 public:
  explicit FlatWriter(FlatPoints *flat)
      : flat_(flat), out_(flat->pt), count_(0), threshold_(flat->threshold) {}
  ErrorBlock *add(int32_t x, int32_t y) {
    if (count_ >= threshold_) {
      flat_->count = count_;
      ErrorBlock *e = memblock_extend(&flat_->pt, ((int64_t)threshold_ + FLAT_GROW_POINTS) * 8);
      if (e) return e;
      threshold_ += FLAT_GROW_POINTS;
      flat_->threshold = threshold_;
      out_ = flat_->pt;
    }
    count_ += 2;
    out_[count_ >> 1] = {x, y};
    return nullptr;
  }
  void finish() { flat_->count = count_; }

 private:
  FlatPoints *flat_;
  OutlinePoint *out_;
  int32_t count_;
  int32_t threshold_;
};

struct Segment {
  int32_t x0, y0, x1, y1, x2, y2, x3, y3;
};

bool small_scalar(const Segment &s) {
  return near32(s.x0, s.x3) && near32(s.y0, s.y3) && near32(s.x1, s.x2) && near32(s.y1, s.y2);
}

// Plain C++ halving, for the walk below.
struct ScalarHalving {
  typedef Segment Seg;
  // de Casteljau at t = 1/2 in integers: s becomes the left half, r the right.
  static void split(Segment *s, Segment *r) {
    int32_t mx = half32(s->x1, s->x2), my = half32(s->y1, s->y2);
    int32_t r2x = half32(s->x2, s->x3), r2y = half32(s->y2, s->y3);
    int32_t r1x = half32(mx, r2x), r1y = half32(my, r2y);
    int32_t l1x = half32(s->x0, s->x1), l1y = half32(s->y0, s->y1);
    int32_t l2x = half32(l1x, mx), l2y = half32(l1y, my);
    int32_t r0x = half32(l2x, r1x), r0y = half32(l2y, r1y);
    *r = {r0x, r0y, r1x, r1y, r2x, r2y, s->x3, s->y3};
    s->x1 = l1x;
    s->y1 = l1y;
    s->x2 = l2x;
    s->y2 = l2y;
    s->x3 = r0x;
    s->y3 = r0y;
  }
  static void small_pair(const Segment &l, const Segment &r, bool *sl, bool *sr) {
    *sl = small_scalar(l);
    *sr = small_scalar(r);
  }
  static ErrorBlock *add_end(FlatWriter *out, const Segment &s) { return out->add(s.x3, s.y3); }
};

// Writes out the halves of s, which is not small, depth first in curve
// order. Both halves of a split are tested together: when the left half is
// small it is written out and the walk goes straight on with the right half
// instead of stacking it, and a stacked right half keeps its answer for the
// way back. A segment that would be stacked deeper than the stack's end
// counts as small.
template <class Halving>
HOT_CLONES ErrorBlock *flatten_walk(typename Halving::Seg s, FlatWriter *out) {
  struct Pending {
    typename Halving::Seg seg;
    bool small;
  };
  Pending stack[FLATTEN_STACK];
  int32_t depth = 0;
  ErrorBlock *e;
  for (;;) {
    if (depth == FLATTEN_STACK) {
      if ((e = Halving::add_end(out, s))) return e;
    } else {
      typename Halving::Seg r;
      Halving::split(&s, &r);
      bool sl, sr;
      Halving::small_pair(s, r, &sl, &sr);
      if (!sl) {
        stack[depth++] = {r, sr};
        continue;
      }
      if ((e = Halving::add_end(out, s))) return e;
      if (!sr) {
        s = r;
        continue;
      }
      if ((e = Halving::add_end(out, r))) return e;
    }
    for (;;) {
      if (depth == 0) {
        out->finish();
        return nullptr;
      }
      Pending &p = stack[--depth];
      if (!p.small) {
        s = p.seg;
        break;
      }
      if ((e = Halving::add_end(out, p.seg))) return e;
    }
  }
}

}  // namespace

// Halving stops once the end points and the control points are each less
// than a pixel apart in x and in y. After the first halving every point lies
// in [-2^30, 2^30), where no further sum overflows and each level halves the
// control polygon, so for end points inside that range about 30 levels are
// ever stacked. End points beyond it (outlines more than four million pixels
// out) could halve forever; the stack's end stops them there.
ErrorBlock *bezier_flatten_portable(OutlinePoint p0, OutlinePoint c1, OutlinePoint c2,
                                    OutlinePoint p3, FlatPoints *flat) {
  Segment s = {p0.x, p0.y, c1.x, c1.y, c2.x, c2.y, p3.x, p3.y};
  FlatWriter out(flat);
  flat->pt[0] = p0;
  if (!small_scalar(s)) return flatten_walk<ScalarHalving>(s, &out);
  ErrorBlock *e = out.add(s.x3, s.y3);
  if (!e) out.finish();
  return e;
}

#ifdef __SSE2__

namespace {

// A segment in two registers: a = (x0, y0, x1, y1), b = (x2, y2, x3, y3).
struct SegmentV {
  __m128i a, b;
};

inline __m128i half_v(__m128i a, __m128i b) { return _mm_srai_epi32(_mm_add_epi32(a, b), 1); }

// The four differences (x0 - x3, y0 - y3, x1 - x2, y1 - y2), each small
// when it lies in [-255, 255] or is exactly -2^31, as near32 has it.
inline bool small_v(const SegmentV &s) {
  const __m128i sign = _mm_set1_epi32(INT32_MIN);
  __m128i d = _mm_sub_epi32(s.a, _mm_shuffle_epi32(s.b, _MM_SHUFFLE(1, 0, 3, 2)));
  __m128i t = _mm_xor_si128(_mm_add_epi32(d, _mm_set1_epi32(UNITS_PER_PIXEL - 1)), sign);
  __m128i ok =
      _mm_cmplt_epi32(t, _mm_set1_epi32((int32_t)(0x80000000u + 2 * (UNITS_PER_PIXEL - 1) + 1)));
  ok = _mm_or_si128(ok, _mm_cmpeq_epi32(d, sign));
  return _mm_movemask_epi8(ok) == 0xFFFF;
}

// Both halves of a split tested at once: bits 0-7 of the result are all set
// when the left half is small, bits 8-15 when the right half is. Only for
// segments below the first halving of a curve whose end points lie within
// 2^30 of 0: all their values are then in [-2^30, 2^30), so no difference
// wraps or equals -2^31, and saturating the differences to 16 bits keeps
// every small one as it is and every other one outside [-255, 255].
inline int small_pair_v(const SegmentV &l, const SegmentV &r) {
  __m128i dl = _mm_sub_epi32(l.a, _mm_shuffle_epi32(l.b, _MM_SHUFFLE(1, 0, 3, 2)));
  __m128i dr = _mm_sub_epi32(r.a, _mm_shuffle_epi32(r.b, _MM_SHUFFLE(1, 0, 3, 2)));
  __m128i t = _mm_adds_epi16(_mm_packs_epi32(dl, dr), _mm_set1_epi16(UNITS_PER_PIXEL - 1));
  __m128i over = _mm_subs_epu16(t, _mm_set1_epi16(2 * (UNITS_PER_PIXEL - 1)));
  return _mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128()));
}

inline bool within_2_30(int32_t v) { return (uint32_t)v + 0x3FFFFFFFu < 0x7FFFFFFFu; }

// The same halving as ScalarHalving, x and y side by side.
struct VectorHalving {
  typedef SegmentV Seg;
  static void split(SegmentV *s, SegmentV *r) {
    __m128i mid =
        _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(s->a), _mm_castsi128_pd(s->b), 1));
    __m128i d1 = half_v(s->a, mid);                                        // (l1, m)
    __m128i d2 = half_v(mid, s->b);                                        // (m, r2)
    __m128i e = half_v(d1, d2);                                            // (l2, r1)
    __m128i f = half_v(e, _mm_shuffle_epi32(e, _MM_SHUFFLE(1, 0, 3, 2)));  // (r0, r0)
    r->a = _mm_unpackhi_epi64(f, e);                                       // (r0, r1)
    r->b = _mm_unpackhi_epi64(d2, s->b);                                   // (r2, p3)
    s->a = _mm_unpacklo_epi64(s->a, d1);                                   // (p0, l1)
    s->b = _mm_unpacklo_epi64(e, f);                                       // (l2, r0)
  }
  static void small_pair(const SegmentV &l, const SegmentV &r, bool *sl, bool *sr) {
    const int small = small_pair_v(l, r);
    *sl = (small & 0xFF) == 0xFF;
    *sr = (small >> 8) == 0xFF;
  }
  static ErrorBlock *add_end(FlatWriter *out, const SegmentV &s) {
    return out->add(_mm_cvtsi128_si32(_mm_shuffle_epi32(s.b, _MM_SHUFFLE(2, 2, 2, 2))),
                    _mm_cvtsi128_si32(_mm_shuffle_epi32(s.b, _MM_SHUFFLE(3, 3, 3, 3))));
  }
};

}  // namespace

HOT_CLONES ErrorBlock *bezier_flatten(OutlinePoint p0, OutlinePoint c1, OutlinePoint c2,
                                      OutlinePoint p3, FlatPoints *flat) {
  SegmentV s = {_mm_setr_epi32(p0.x, p0.y, c1.x, c1.y), _mm_setr_epi32(c2.x, c2.y, p3.x, p3.y)};
  if (small_v(s)) {
    FlatWriter out(flat);
    flat->pt[0] = p0;
    ErrorBlock *e = VectorHalving::add_end(&out, s);
    if (!e) out.finish();
    return e;
  }
  // The quick test on the halves needs the end points within 2^30.
  if (!within_2_30(p0.x) || !within_2_30(p0.y) || !within_2_30(p3.x) || !within_2_30(p3.y))
    return bezier_flatten_portable(p0, c1, c2, p3, flat);
  FlatWriter out(flat);
  flat->pt[0] = p0;
  return flatten_walk<VectorHalving>(s, &out);
}

#else

ErrorBlock *bezier_flatten(OutlinePoint p0, OutlinePoint c1, OutlinePoint c2, OutlinePoint p3,
                           FlatPoints *flat) {
  return bezier_flatten_portable(p0, c1, c2, p3, flat);
}

#endif

// ---- Error of a candidate ----

namespace {

// Walks j(i) = ceil((i + 1) * f / count) - 1 = ((i + 1) * f - 1) / count
// without a division per point: j is the quotient and rem the remainder of
// (i + 1) * f - 1 by count.
struct Pairing {
  int32_t j, rem, step_q, step_r, count;
  Pairing(int32_t f, int32_t count_) : count(count_) {
    j = (f - 1) / count;
    rem = (f - 1) % count;
    step_q = f / count;
    step_r = f % count;
  }
  void next() {
    j += step_q;
    rem += step_r;
    if (rem >= count) {
      rem -= count;
      j++;
    }
  }
};

// ((sx - fx) / 64)^2 + ((sy - fy) / 64)^2 in 32 bits, each division
// truncating toward zero: a squared distance in quarter pixels.
inline int32_t point_error(OutlinePoint s, OutlinePoint f) {
  int32_t ex = sub32(s.x, f.x) / 64;
  int32_t ey = sub32(s.y, f.y) / 64;
  return add32(mul32(ex, ex), mul32(ey, ey));
}

}  // namespace

HOT_CLONES int32_t bezier_error(const OutlinePoint *span, int32_t count, const FlatPoints *flat) {
  Pairing pair(flat->count, count);
  const OutlinePoint *q = flat->pt;
  uint32_t total = 0;
  int32_t i = 0;
#ifdef __SSE2__
  // Two points at a time, x and y side by side. The sum wraps in 32 bits, so
  // adding the terms in any order gives the same total.
  __m128i sums = _mm_setzero_si128();
  for (; i + 2 <= count; i += 2) {
    const OutlinePoint *f0 = &q[(pair.j + 1) >> 1];
    pair.next();
    const OutlinePoint *f1 = &q[(pair.j + 1) >> 1];
    pair.next();
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(span + i));
    __m128i f = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(f0)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i *>(f1)));
    __m128i d = _mm_sub_epi32(s, f);
    // Division by 64 truncating toward zero: negative differences get 63
    // added before the arithmetic shift.
    __m128i e = _mm_srai_epi32(_mm_add_epi32(d, _mm_srli_epi32(_mm_srai_epi32(d, 31), 26)), 6);
    // The low 32 bits of the unsigned products are the wrapping squares:
    // x in the even lanes, y in the odd ones, each square in the low half
    // of a 64-bit lane.
    __m128i xx = _mm_mul_epu32(e, e);
    __m128i yy = _mm_mul_epu32(_mm_srli_epi64(e, 32), _mm_srli_epi64(e, 32));
    sums = _mm_add_epi32(sums, _mm_add_epi32(xx, yy));
  }
  total = (uint32_t)_mm_cvtsi128_si32(sums) +
          (uint32_t)_mm_cvtsi128_si32(_mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 2, 2, 2)));
#endif
  for (; i < count; i++) {
    total += (uint32_t)point_error(span[i], q[(pair.j + 1) >> 1]);
    pair.next();
  }
  return (int32_t)total;
}

void bezier_error_final(const OutlinePoint *span, int32_t count, const FlatPoints *flat,
                        BezierFinal *out) {
  Pairing pair(flat->count, count);
  const OutlinePoint *q = flat->pt;
  int32_t total = 0, largest = 0, worst = 0;
  for (int32_t i = 0; i < count; i++) {
    int32_t err = point_error(span[i], q[(pair.j + 1) >> 1]);
    if (err > largest) {
      largest = err;
      worst = i;
    }
    total = add32(total, err);
    if (total < 0) break;
    pair.next();
  }
  out->error = total;
  out->worst = worst;
  // The extremes cover every flattened point, wherever the sum stopped.
  out->min_x = out->max_x = q[0].x;
  out->min_y = out->max_y = q[0].y;
  for (int32_t t = 1; t <= flat->count / 2; t++) {
    if (q[t].x < out->min_x) out->min_x = q[t].x;
    if (q[t].x > out->max_x) out->max_x = q[t].x;
    if (q[t].y < out->min_y) out->min_y = q[t].y;
    if (q[t].y > out->max_y) out->max_y = q[t].y;
  }
}

// ---- Fitting ----

namespace {

// Costs already known for the span being fitted. The search often comes
// back to a point it has costed (a reflection undone by the next one, a
// vertex that kept its place), and a cost depends on nothing but the span
// and the point, so a small table of recent ones saves their flattening.
// Skipping a repeat changes nothing else either: the flattening it saves
// made the same number of points before, so it would not grow FlatPoints.
enum { COST_MEMO_BITS = 7, COST_MEMO_SLOTS = 1 << COST_MEMO_BITS };

struct CostMemo {
  int32_t u[4];
  int32_t cost;
  uint32_t span_id;  // which span the entry belongs to; 0 is never used
};

struct FitState {
  const OutlinePoint *p;  // borrowed: the outline, P[0] ... P[n - 1]
  int32_t n;
  int32_t tol;
  PathList *list;   // borrowed
  int32_t *a1;      // owned MemBlock, n entries: turns between neighbours
  int32_t *a2;      // owned MemBlock, n entries: turns between points two apart
  FlatPoints flat;  // owned
};

#ifdef ZARIR_FIT_COUNTERS
const bool COUNTING = true;
#else
const bool COUNTING = false;
#endif
// This thread's counts for the outline being fitted, and everyone's totals.
thread_local FitCounts counts_here;
std::atomic<int64_t> counted_evaluations, counted_memo_hits, counted_flattenings, counted_points;

// One table per thread, which fits one outline at a time; entries of
// earlier spans carry older ids.
thread_local CostMemo cost_memo[COST_MEMO_SLOTS];
thread_local uint32_t cost_memo_span;

// The span the search is placing control points for.
struct SearchSpan {
  const OutlinePoint *s;  // S[0] ... S[count - 1]
  int32_t count;
  FlatPoints *flat;
  CostMemo *memo;  // COST_MEMO_SLOTS entries
  uint32_t span_id;
};

ErrorBlock *search_cost(void *context, const int32_t u[4], int32_t *cost) {
  SearchSpan *span = static_cast<SearchSpan *>(context);
  uint32_t hash = (uint32_t)u[0] * 0x9E3779B1u + (uint32_t)u[1] * 0x85EBCA77u +
                  (uint32_t)u[2] * 0xC2B2AE3Du + (uint32_t)u[3] * 0x27D4EB2Fu;
  CostMemo *m = &span->memo[hash >> (32 - COST_MEMO_BITS)];  // the well-mixed top bits
  if (COUNTING) counts_here.evaluations++;
  if (m->span_id == span->span_id && m->u[0] == u[0] && m->u[1] == u[1] && m->u[2] == u[2] &&
      m->u[3] == u[3]) {
    if (COUNTING) counts_here.memo_hits++;
    *cost = m->cost;
    return nullptr;
  }
  ErrorBlock *e =
      bezier_flatten(span->s[0], {u[0], u[1]}, {u[2], u[3]}, span->s[span->count - 1], span->flat);
  if (e) return e;
  if (COUNTING) {
    counts_here.flattenings++;
    counts_here.flat_points += span->flat->count;
  }
  *cost = bezier_error(span->s, span->count, span->flat);
  *m = {{u[0], u[1], u[2], u[3]}, *cost, span->span_id};
  return nullptr;
}

// Fits P[start] ... P[start + count - 1] with one curve per part, splitting a
// part at its worst point (or its middle) until each part is close enough
// or at most 4 points long. The parts still waiting are kept on a stack of
// their end indices rather than by recursion, which long smooth outlines
// could drive thousands of levels deep. That stack lives in A2 of this very
// span: the corner scan is already past it, and the parts waiting are
// disjoint and at least 2 points each, so there are fewer of them than the
// span has A2 entries before its last point.
ErrorBlock *fit_bezier(FitState *st, int32_t start, int32_t count) {
  int32_t *pending = st->a2 + start;
  int32_t waiting = 0;
  for (;;) {
    if (++cost_memo_span == 0) {
      for (CostMemo &m : cost_memo) m.span_id = 0;
      cost_memo_span = 1;
    }
    SearchSpan span = {st->p + start, count, &st->flat, cost_memo, cost_memo_span};
    const OutlinePoint *s = span.s;
    int32_t u[4] = {s[count / 3].x, s[count / 3].y, s[(2 * count) / 3].x, s[(2 * count) / 3].y};
    int32_t converged;
    ErrorBlock *e = simplex_optimise(search_cost, &span, u, &converged);
    if (!e) e = simplex_optimise(search_cost, &span, u, &converged);
    const OutlinePoint p3 = s[count - 1];
    if (!e) e = bezier_flatten(s[0], {u[0], u[1]}, {u[2], u[3]}, p3, &st->flat);
    if (e) return e;
    if (COUNTING) {
      counts_here.flattenings++;
      counts_here.flat_points += st->flat.count;
    }
    BezierFinal fin;
    bezier_error_final(s, count, &st->flat, &fin);

    if ((fin.error >= 0 && fin.error < mul32(count, st->tol)) || count <= SHORT_SPAN) {
      pl_box_add(fin.max_x, fin.max_y, st->list);
      pl_box_add(fin.min_x, fin.min_y, st->list);
      // The curve runs from the current point, the end of the previous entry.
      if ((e = pl_curve(u[0], u[1], u[2], u[3], p3.x, p3.y, st->list))) return e;
      if (waiting == 0) return nullptr;
      start += count;
      count = pending[--waiting] - start;
    } else {
      int32_t k = fin.worst;
      if (k < SHORT_SPAN || count - k < SHORT_SPAN || fin.error < 0) k = count / 2;
      pending[waiting++] = start + count;
      count = k;
    }
  }
}

// A span whose inner points all turn by 0 is straight: one line to its end.
ErrorBlock *fit_span(FitState *st, int32_t start, int32_t count) {
  for (int32_t i = start + 1; i <= start + count - 2; i++)
    if (st->a1[i] != 0) return fit_bezier(st, start, count);
  return pl_line(st->p[start + count - 1].x, st->p[start + count - 1].y, st->list);
}

ErrorBlock *fit_spans(FitState *st) {
  const int32_t n = st->n;
  const OutlinePoint *p = st->p;
  ErrorBlock *e = pl_move(p[0].x, p[0].y, st->list);
  if (e) return e;
  for (int32_t i = 0; i < n - 1; i++) st->a1[i] = turn_angle(p, n, i, 1);
  for (int32_t i = 0; i < n - 1; i++) st->a2[i] = turn_angle(p, n, i, 2);

  // Corners cut the outline; each corner point ends one span and starts the
  // next. A corner less than 4 points after the span start is ignored, and
  // one within the last three points is moved to the last point.
  int32_t s = 0;
  for (int32_t i = 0; i < n; i++) {
    if (st->a2[i] >= 90 || st->a2[i] <= -90) {
      if (n - i < 4) i = n - 1;
      if (i - s >= 4) {
        if ((e = fit_span(st, s, i - s + 1))) return e;
        s = i;
      }
    }
  }
  if (n - s >= 4) return fit_span(st, s, n - s);
  // A short tail is drawn point by point, from a zero-length line to the
  // current point on.
  for (int32_t i = s; i < n; i++)
    if ((e = pl_line(p[i].x, p[i].y, st->list))) return e;
  return nullptr;
}

}  // namespace

ErrorBlock *fit_outline(const OutlinePoint *points, int32_t first, int32_t n, double error_setting,
                        PathList *list) {
  // An outline has at least 5 points; anything shorter than 2 has no turns
  // to measure and is drawn as its first point alone.
  if (n < 2) return n == 1 ? pl_move(points[first].x, points[first].y, list) : nullptr;
  FitState st = {};
  st.p = points + first;
  st.n = n;
  st.tol = fit_tolerance(error_setting);
  st.list = list;
  ErrorBlock *e = flat_points_alloc(&st.flat);
  if (!e) e = memblock_alloc(&st.a1, (int64_t)n * 4);
  if (!e) e = memblock_alloc(&st.a2, (int64_t)n * 4);
  if (!e) e = fit_spans(&st);
  memblock_free(&st.a2);
  memblock_free(&st.a1);
  flat_points_free(&st.flat);
  if (COUNTING) {
    counted_evaluations += counts_here.evaluations;
    counted_memo_hits += counts_here.memo_hits;
    counted_flattenings += counts_here.flattenings;
    counted_points += counts_here.flat_points;
    counts_here = FitCounts();
  }
  return e;
}

bool fit_counts(FitCounts *out) {
  out->evaluations = counted_evaluations;
  out->memo_hits = counted_memo_hits;
  out->flattenings = counted_flattenings;
  out->flat_points = counted_points;
  return COUNTING;
}
