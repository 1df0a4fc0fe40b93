// Saving the vector image as an SVG document in the bitmap's own pixels:
// viewBox (0, 0)-(width, height), y downward, one filled path per region
// with the non-zero winding rule, normally outlined in its colour too. Path
// data is compact: relative commands, coordinates rounded to a number of
// decimals (8 keep every path-list coordinate exactly, as 1/256 pixel needs
// at most 8), no letter where a command repeats.
#ifndef ZARIR_FORMATS_SVG_H
#define ZARIR_FORMATS_SVG_H

#include <cstdint>

#include "engine/pathlist.h"
#include "formats/outfile.h"
#include "services/error.h"

enum {
  // Fill only, no outline. An outline reaches half its width into the
  // region drawn before, so a picture whose paths already meet exactly (the
  // exact trace's) is drawn pixel for pixel only without it.
  SVG_NO_OUTLINE = 1,
  SVG_NUMBER_BYTES = 32,  // room for any 64-bit count of 1/256 units as text, NUL included
  // Decimals that write every coordinate exactly.
  SVG_DECIMALS_EXACT = 8,
  // The default: rendered at the picture's size, no pixel moves by more
  // than a level or two from the exact document's (docs/truecolour.md).
  SVG_DECIMALS_DEFAULT = 1,
};

// Writes the document to path; an earlier file there is replaced only once
// the new one is complete. width and height are the bitmap's in pixels; the
// list's coordinates are taken as 1/256 pixel with y up, and its box is not
// used. flags: 0 or SVG_NO_OUTLINE. decimals: 0 to SVG_DECIMALS_EXACT, the
// places kept of each coordinate in pixels. Errors: 2 for memory, else the
// file system's.
ErrorBlock *save_vector_svg(const char *path, const PathList *list, int32_t width, int32_t height,
                            uint32_t flags, int32_t decimals);

// The same document kept in memory: on success *out, empty on entry, holds
// its bytes and belongs to the caller (outbuf_free); error 2 leaves it empty.
ErrorBlock *svg_record(OutBuffer *out, const PathList *list, int32_t width, int32_t height,
                       uint32_t flags, int32_t decimals);

// Writes units / 256 as the shortest exact decimal: "-1.5", "0.00390625",
// "12"; never a trailing zero or a lone point. text holds SVG_NUMBER_BYTES.
void svg_format_units(int64_t units, char *text);

#endif
