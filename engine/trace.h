// The trace driver: scans the current bitmap for regions of one palette
// index, follows each region's outline, has it fitted with lines and curves
// and appends it to the vector image as one filled path, then marks the
// region's pixels as claimed with a scan-line fill.
//
// Tracer coordinates: x counts pixels to the right from the left column, y
// counts rows upward from the bottom row (stored row height - 1 - y). Points
// are in 1/256 pixel: pixel (x, y) has its lower-left corner at (x*256, y*256).
#ifndef ZARIR_ENGINE_TRACE_H
#define ZARIR_ENGINE_TRACE_H

#include <cstdint>

#include "engine/pathlist.h"
#include "engine/settings.h"
#include "engine/tracework.h"
#include "graphics/bitmap.h"
#include "services/error.h"

// The trace's error numbers, and its table of them (ended by a 0 row), which
// a program registers at start-up so their texts read as messages.
enum {
  ERR_TOO_MANY_COLOURS = 512,  // {EBADBITS} more than 8 bits per pixel
  ERR_NO_IMAGE = 516,          // {ENOIMAGE} no picture loaded
};
extern const ErrorTableRow trace_error_rows[];

enum {
  TRACE_UNITS_PER_PX = 256,  // the scale every load sets, in x and in y
  TRACE_COLOUR_WORDS = 256,  // one colour word per possible palette index
};

// Colour words by palette index: blue in bits 24-31, green 16-23, red 8-15,
// 0 in 0-7. A load rewrites only the entries below its palette count, so an
// index at or above it keeps the word of an earlier bitmap, or 0 (black) when
// no bitmap has ever written it.
struct ColourWordTable {
  int32_t words[TRACE_COLOUR_WORDS];
};

// A picture and its tracing: one record per document, owned by the
// application (or any other caller), which replaces the bitmap and the vector
// image as wholes. The engine borrows the record for one trace; two records
// can be traced at the same time, on two threads. Start it zero-filled.
struct TracerDocument {
  BitmapImage *bitmap;      // owned: the current bitmap, null when none is loaded
  PathList *vector;         // owned (a pl_start slot): the current vector image,
                            // null when there is none
  ColourWordTable colours;  // set by trace_bitmap_loaded, kept from load to load
  int32_t units_x;          // units per pixel in x and y, set by trace_bitmap_loaded;
  int32_t units_y;          // the curve fitter works at the same 256
};

// After a bitmap has been loaded into doc->bitmap: sets the scale to 256
// units per pixel and writes the colour word of every palette index below the
// frame's palette count (at most 256). Entries above are left as they are.
void trace_bitmap_loaded(TracerDocument *doc);

// Traces doc->bitmap into a fresh doc->vector. settings may be null (error
// setting 0.6, no callbacks); cancelled may be null. Regions of a palette
// entry less than half opaque (FRAME_FLAG_ALPHA) get no path and are cut as
// holes from the paths round them (engine/holes.h); a picture with too
// many of them inside others is refused with ERR_TOO_MANY_HOLES.
// - No bitmap: error 516; more than 8 bits per pixel: error 512. Nothing else
//   happens, the old vector image stays.
// - Success: doc->vector holds every region's path, PL_END and the box;
//   *cancelled is 0.
// - Cancelled by the callback: returns null with *cancelled = 1; doc->vector
//   holds the complete paths found up to then, ended with PL_END.
// - Any other error (memory, the fitter, drawing): returned; doc->vector is
//   null.
ErrorBlock *trace_bitmap(TracerDocument *doc, const TraceSettings *settings, int32_t *cancelled);

// What a way of tracing is handed by the driver: a picture of at most 8 bits
// per pixel whose every coordinate, one pixel beyond its far corner
// included, fits 32 bits at the scale, and a started list whose box is
// already the picture.
struct TraceJob {
  const BitmapFrame *frame;  // borrowed
  int32_t units_x;           // units per pixel, > 0
  int32_t units_y;
  const ColourWordTable *colours;  // borrowed
  const TraceSettings *settings;   // borrowed, never null
  PathList *list;                  // borrowed: the vector image being built
};

// A way of tracing: appends one path per region to job->list and sets
// *cancelled to 1 when the callback stopped it. It owns its work blocks and
// frees them on every path; an error is returned as it came.
typedef ErrorBlock *(*TraceScanFn)(const TraceJob *job, int32_t *cancelled);

// The frame a trace reads: ERR_NO_IMAGE without a loaded picture,
// ERR_TOO_MANY_COLOURS for one of more than 8 bits per pixel.
ErrorBlock *trace_frame(const TracerDocument *doc, const BitmapFrame **frame);

// The one trace driver, for every way of tracing: refuses what cannot be
// traced, shows the busy pointer, starts doc->vector with the picture as its
// box, runs scan, ends the list (or discards it after an error) and asks for
// the vector pane to be redrawn. Results as trace_bitmap's.
ErrorBlock *trace_run(TracerDocument *doc, const TraceSettings *settings, TraceScanFn scan,
                      int32_t *cancelled);

// Scans the rows from the top and appends one path per region of more than 4
// outline points to list. *cancelled becomes 1 when the callback stopped it.
ErrorBlock *trace_scan(TraceWork *work, const ColourWordTable *colours,
                       const TraceSettings *settings, PathList *list, int32_t *cancelled);

#endif
