// Curve fitting: turns the closed pixel outline of one region into a
// PL_MOVE followed by lines and cubic Bezier curves in the path list.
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

// Builds the table of whole-degree directions. Called once at start-up,
// before the first fit.
void fit_init_angles();

// Fits points[first] ... points[first + n - 1] (n > 4, the last point equal
// to the first) with the error setting (fraction of a pixel, 0.001 to 10),
// appending PL_MOVE and the span entries to list and widening its box by the
// curves it accepts. On error (memory only) the list may hold a partial path;
// the caller discards the list.
ErrorBlock *fit_outline(const OutlinePoint *points, int32_t first, int32_t n, double error_setting,
                        PathList *list);

#endif
