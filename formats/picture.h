// A picture read and made traceable: the one way zarir-trace and the tracer
// window both go from a file to the frame the trace reads, so the two trace
// the same pixels with the same settings by construction.
//
//   1. read any picture the program knows (image.h);
//   2. a picture the trace cannot read as it is (more than 8 bits per pixel,
//      or partly transparent palette entries) is reduced to a palette of at
//      most the colours asked (engine/quantise.h) in a copy; the picture as
//      read stays for whoever shows it;
//   3. before each trace, the specks of that copy (or of the picture itself)
//      are merged (engine/smallregions.h): by default none for a picture
//      traced as it is, and PICTURE_REDUCED_SPECKLE_PX for a reduced one,
//      whose specks join the neighbour nearest in colour.
// Transparent pixels of a reduced picture share one entry, white with alpha
// 0, which the trace paints white for now.
#ifndef ZARIR_FORMATS_PICTURE_H
#define ZARIR_FORMATS_PICTURE_H

#include <cstdint>

#include "engine/quantise.h"
#include "formats/image.h"
#include "graphics/bitmap.h"
#include "services/error.h"

enum {
  // picture_load: open the name exactly as given (the command line), not
  // with references in it expanded (the window).
  PICTURE_AS_GIVEN = 1,
  // The speckle setting that leaves the size to the picture (below).
  PICTURE_SPECKLE_AUTOMATIC = -1,
  // The speckle size of a reduced picture when none is given, in pixels
  // (measured on photos and clip art: docs/truecolour.md).
  PICTURE_REDUCED_SPECKLE_PX = 24,
};

// What a picture was and what the trace reads of it.
struct PictureFacts {
  ImageFacts file;           // what the file's headers say
  BitmapFrame read;          // the frame as read, its fields only: pixels is null
  int32_t reduced;           // 1 when the trace reads a reduced copy
  int32_t colours_asked;     // a reduced copy's QUANTISE_AUTOMATIC or 2 to 256
  QuantiseResult reduction;  // what the reduction did; zero when not reduced
};

// Reads the picture at path into *as_read, made here (empty on entry), and
// reduces it as picture_reduce does into *traced (empty on entry), which
// stays empty when the trace reads *as_read itself. colours: 2 to 256, or
// QUANTISE_AUTOMATIC. flags: 0 or PICTURE_AS_GIVEN. On an error both slots
// are empty and facts says nothing.
ErrorBlock *picture_load(const char *path, uint32_t flags, int32_t colours, BitmapImage **as_read,
                         BitmapImage **traced, PictureFacts *facts);

// The reduction alone, of a picture already read: *traced (empty on entry)
// gets a reduced copy when the trace cannot read as_read as it is, and stays
// empty otherwise; facts' reduced, colours_asked and reduction say which.
// Error 2 for memory: *traced empty and facts unchanged.
ErrorBlock *picture_reduce(const BitmapImage *as_read, int32_t colours, BitmapImage **traced,
                           PictureFacts *facts);

// The speckle size a trace uses, in pixels: the setting (0 or more), or
// for PICTURE_SPECKLE_AUTOMATIC the picture's default.
int32_t picture_speckle_px(int32_t setting, int32_t reduced);

// Merges the specks of the frame the trace reads, in place, by
// picture_speckle_px's size: a reduced picture's join the neighbour nearest
// in colour, another's the neighbour they share the longest border with.
// Error 2 for memory, the frame then unchanged.
ErrorBlock *picture_merge_specks(BitmapFrame *traced, int32_t setting, int32_t reduced);

// The SVG outline a tracing of this picture takes (svg.h flags): none for
// the exact trace; the wide one for a picture reduced from true colour,
// covering the slivers the default trace leaves between its small regions,
// unless it has transparent areas, into which the wide outline would paint
// a pixel; else the usual one.
uint32_t picture_svg_outline(const PictureFacts *facts, int32_t exact);

// The picture's colours for people, from what the file's header says and
// the frame it is read into (its fields only: a frame from
// image_read_header_as_given will do): those its depth allows, "32
// thousand" or "16 million" beyond 8 bits, and ", some transparent" after
// them when the frame has transparency. Always terminated within size bytes.
void picture_colours_text(const ImageFacts *file, const BitmapFrame *read, char *text,
                          int32_t size);
// The colours the trace reads: "16, the picture's own", "12, chosen to keep
// the picture close", "8, as asked", with ", and transparent" when the
// reduced copy has a transparent entry.
void picture_traced_text(const PictureFacts *facts, char *text, int32_t size);

#endif
