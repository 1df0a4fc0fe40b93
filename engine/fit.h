// Curve fitting: turns the closed pixel outline of one region into a
// PL_MOVE followed by lines and cubic Bezier curves in the path list.
//
// All coordinates are int32 in 1/256 pixel, and the arithmetic on them is
// 32-bit signed with wrap-around: results must match, word for word, what
// that arithmetic gives, even where a sum overflows.
#ifndef ZARIR_ENGINE_FIT_H
#define ZARIR_ENGINE_FIT_H

#include <cstdint>

#include "engine/pathlist.h"
#include "services/error.h"

// One outline point in 1/256 pixel, x right and y up.
struct OutlinePoint {
  int32_t x;
  int32_t y;
};

// Fits points[first] ... points[first + n - 1] (n > 4, the last point equal
// to the first) with the error setting (fraction of a pixel, 0.001 to 10),
// appending PL_MOVE and the span entries to list and widening its box by the
// curves it accepts. On error (memory only) the list may hold a partial path;
// the caller discards the list.
ErrorBlock *fit_outline(const OutlinePoint *points, int32_t first, int32_t n, double error_setting,
                        PathList *list);

// What the fitter did since the program started, for profiling. Only a
// build configured with ZARIR_FIT_COUNTERS counts; fit_counts then returns
// true. Counts of all threads, added up as each outline's fit ends.
struct FitCounts {
  int64_t evaluations;  // costs asked for by the simplex search
  int64_t memo_hits;    // of them, answered from the cost memo
  int64_t flattenings;  // curves flattened: the search's and the final ones
  int64_t flat_points;  // flattened points made, each pair counted as two
};
bool fit_counts(FitCounts *out);

// ---- The pieces of the fit, for the simplex search and for tests ----

// The per-point tolerance of an error setting: trunc(e * e * 32), where 32 is
// (256 * 256 + 256 * 256) / 4096 for 256 units per pixel. 11 for 0.6.
int32_t fit_tolerance(double error_setting);

// Whole degrees of the vector (i, j), i and j in pixels, both >= 0: the
// start-up table for 0..8, the same formula beyond it.
int32_t fit_angle_entry(int32_t i, int32_t j);

// Direction of (dx, dy) in whole degrees, 0 ... 360, counter-clockwise from
// +x with y up; a zero vector gives 45.
int32_t angle_of(int32_t dx, int32_t dy);

// Turning angle at point i of a closed outline of n points (the last equal
// to the first) between the neighbours step points back and ahead, -180 ...
// 180: 0 on a straight run, +90 at a convex corner of a clockwise outline.
int32_t turn_angle(const OutlinePoint *points, int32_t n, int32_t i, int32_t step);

// The points of the last flattened curve. A flattening yields two points per
// small segment, each segment repeating its neighbour's shared point; only
// the distinct ones are kept, so flattened point j is pt[(j + 1) / 2]
// (flat_point). The block grows in the steps a full list of count points
// would take, 1024 points at a time.
struct FlatPoints {
  OutlinePoint *pt;   // owned MemBlock; count / 2 + 1 points in use
  int32_t count;      // flattened points f (always even, >= 2 after a flattening)
  int32_t threshold;  // count at which the block grows before the next pair
};

inline OutlinePoint flat_point(const FlatPoints *flat, int32_t j) { return flat->pt[(j + 1) >> 1]; }

// Allocates the block (8192 bytes, threshold 1022). On failure flat->pt is null.
ErrorBlock *flat_points_alloc(FlatPoints *flat);
void flat_points_free(FlatPoints *flat);

// Flattens the cubic (p0, c1, c2, p3) by halving until every segment is
// smaller than a pixel each way. A failed growth returns the memory error
// and leaves the list partial.
ErrorBlock *bezier_flatten(OutlinePoint p0, OutlinePoint c1, OutlinePoint c2, OutlinePoint p3,
                           FlatPoints *flat);
// The same in plain C++; bezier_flatten uses SSE2 where the compiler has it.
ErrorBlock *bezier_flatten_portable(OutlinePoint p0, OutlinePoint c1, OutlinePoint c2,
                                    OutlinePoint p3, FlatPoints *flat);

// Cost used inside the search: the 32-bit wrapping sum over the span's count
// points S[i] of the squared quarter-pixel distance to flattened point
// j(i) = ceil((i + 1) * f / count) - 1.
int32_t bezier_error(const OutlinePoint *span, int32_t count, const FlatPoints *flat);

// The final evaluation of a curve.
struct BezierFinal {
  int32_t error;  // the same sum, but stopped as soon as it turns negative
  int32_t worst;  // first point with the largest error, 0 when none is positive
  int32_t min_x, max_x, min_y, max_y;  // over all flattened points
};
void bezier_error_final(const OutlinePoint *span, int32_t count, const FlatPoints *flat,
                        BezierFinal *out);

#endif
