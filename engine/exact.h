// The exact trace: a second way of tracing, chosen by the user, for output
// that must match the bitmap pixel for pixel rather than look smooth.
//
// Each 4-connected region (one palette index) is followed along its pixel
// edges instead of through its pixels' corners, and the outline is fitted
// as usual. Every fitted span is then checked against the pixels: where the
// curve or line would move any pixel centre across the region's boundary
// (a rounded staircase corner, a one-pixel step), the span is replaced by the
// straight pixel edges it stood for. Regions too small for a curve are
// written last, as their pixel outlines. A region's path encloses the
// regions inside it, and those are traced later, so drawn in order the paths
// give every pixel centre its own colour: no pixel is left uncovered.
//
// The list's box is always the picture itself, (0, 0)-(width, height)
// pixels, so a writer that maps the box maps the picture.
#ifndef ZARIR_ENGINE_EXACT_H
#define ZARIR_ENGINE_EXACT_H

#include <cstdint>

#include "engine/pathlist.h"
#include "engine/trace.h"
#include "services/error.h"

enum {
  EXACT_SMALL_REGION_PX = 3,  // regions of fewer pixels get no fitted path
};

// Traces doc->bitmap into a fresh doc->vector, as trace_bitmap does and with
// the same errors, callbacks and cancelling; the default trace is untouched.
ErrorBlock *exact_trace(TracerDocument *doc, const TraceSettings *settings, int32_t *cancelled);

// Draws the list at pixel centres the way a renderer fills it (each path
// with the non-zero rule, later paths over earlier ones) and stores in
// words[x + row * width] (row 0 at the top) the colour word of the last path
// covering the pixel's centre, or -1 where none does. words holds width x
// height entries. Error 2 for memory.
ErrorBlock *exact_sample_centres(const PathList *list, int32_t width, int32_t height,
                                 int32_t *words);

#endif
