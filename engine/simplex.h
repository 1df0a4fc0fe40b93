// Downhill simplex (Nelder-Mead) search in four int32 coordinates, used by
// the curve fitter to place the two control points of one cubic Bezier.
#ifndef ZARIR_ENGINE_SIMPLEX_H
#define ZARIR_ENGINE_SIMPLEX_H

#include <cstdint>

#include "services/error.h"

enum {
  SIMPLEX_MAX_ITERATIONS = 50,
};

// Cost of a candidate (C1.x, C1.y, C2.x, C2.y). It must depend on the point
// alone: the search skips re-costing a vertex whose coordinates did not
// move. An error ends the search and is passed up unchanged.
typedef ErrorBlock *(*SimplexCost)(void *context, const int32_t u[4], int32_t *cost);

// Edge offsets of the starting simplex for one coordinate: with the scale
// d = coordinate / 8, at least 256, p = trunc(d * (sqrt 5 + 3) / 5.656856)
// and q = trunc(d * (sqrt 5 - 1) / 5.656856). 236 and 55 for d = 256.
void simplex_steps(int32_t coordinate, int32_t *p, int32_t *q);

// Searches from u. On success u holds the average of the final simplex and
// *converged is 1 when the relative test ended the search, 0 when the cap of
// 50 iterations did. On a cost error u is unchanged.
ErrorBlock *simplex_optimise(SimplexCost cost, void *context, int32_t u[4], int32_t *converged);

#endif
