// Small regions merged away before a trace: regions too small to be worth a
// path (scanner noise, dithering dots) take the colour of their surroundings.
#ifndef ZARIR_ENGINE_SMALLREGIONS_H
#define ZARIR_ENGINE_SMALLREGIONS_H

#include <cstdint>

#include "graphics/bitmap.h"
#include "services/error.h"

// Every 4-connected region of one palette index with fewer than min_pixels
// pixels takes the index of the neighbouring region it shares the longest
// border with (counted in pixel edges); on a tie, the neighbour found first
// in scan order (top row first, left to right). Regions are taken in scan
// order, and one that has taken in others counts their pixels and borders as
// its own. A region without neighbours keeps its index. With
// FRAME_FLAG_ALPHA, a region of an opaque entry joins an opaque neighbour
// whenever it has one (transparent ones: entries of alpha below 128), and a
// transparent region takes the neighbour of the longest border. min_pixels 0 or 1
// changes nothing. Works on 1, 2, 4 and 8 bits per pixel; other depths are
// left alone. Error 2 for memory, the frame then unchanged.
ErrorBlock *speckle_merge(BitmapFrame *frame, int32_t min_pixels);

// The same, but a small region takes the index of the neighbour whose
// palette colour is nearest its own (channels weighted 3:4:2; opaque
// neighbours first, as above, for an opaque region), the longest
// border and then scan order breaking ties: for a reduced true-colour
// picture, whose neighbouring regions are often shades of one colour.
ErrorBlock *speckle_merge_nearest(BitmapFrame *frame, int32_t min_pixels);

#endif
