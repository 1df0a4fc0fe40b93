// The exact trace: a second way of tracing, chosen by the user, for output
// that must match the bitmap pixel for pixel rather than look smooth.
//
// Each 4-connected region (one palette index) is followed along its pixel
// edges instead of through its pixels' corners, and the outline is fitted
// as usual. Every fitted span is then checked against the pixels: where the
// curve or line would move a pixel centre, or a quarter of a pixel, across
// the region's boundary (a rounded staircase corner, a one-pixel step), the
// span is replaced by the straight pixel edges it stood for. Regions too small for a curve are
// written last, as their pixel outlines. A region's path encloses the
// regions inside it, and those are traced later, so drawn in order the paths
// give every pixel centre its own colour: no pixel is left uncovered, but
// those of a transparent region, which are cut from every path round them.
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
  EXACT_SAMPLES = 4,          // a span is checked at 4 x 4 points per pixel,
  // and falls back to the edges when it moves this many of one pixel's
  // points: a quarter of its area. Each curve kept costs the pixels along it
  // their exact colour (they are drawn anti-aliased), so this is the balance
  // between smooth and exact: on the test pictures 8 (half a pixel) keeps
  // about five times as many curves and draws 88-99 % of the pixels exactly,
  // 4 draws 96-100 %, 2 leaves almost no curves.
  EXACT_MOVED_SAMPLES = 4,
};

// Traces doc->bitmap into a fresh doc->vector through the same driver as
// trace_bitmap, with the same errors, callbacks and cancelling, and the
// same holes for transparent regions (small ones too, as pixel edges); the
// default trace is untouched. It works at 256 units per pixel, the scale every load
// sets, and on one thread. A picture of 2^31 - 1 pixels or more is refused
// with error 2: its pixels are numbered in 32 bits.
ErrorBlock *exact_trace(TracerDocument *doc, const TraceSettings *settings, int32_t *cancelled);

// Draws the list at pixel centres the way a renderer fills it (each path,
// all its figures, with the non-zero rule, later paths over earlier ones)
// and stores in
// words[x + row * width] (row 0 at the top) the colour word of the last path
// covering the pixel's centre, or -1 where none does. words holds width x
// height entries. Error 2 for memory.
ErrorBlock *exact_sample_centres(const PathList *list, int32_t width, int32_t height,
                                 int32_t *words);

#endif
