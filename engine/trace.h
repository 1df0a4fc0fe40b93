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

#include "engine/fit.h"
#include "engine/pathlist.h"
#include "formats/bitmap.h"
#include "services/error.h"

enum {
  TRACE_UNITS_PER_PX = 256,  // the scale every load sets, in x and in y
  TRACE_COLOUR_WORDS = 256,  // one colour word per possible palette index
};

// The error setting when the user has chosen none: a fraction of a pixel.
constexpr double TRACE_ERROR_DEFAULT = 0.6;

// Colour words by palette index: blue in bits 24-31, green 16-23, red 8-15,
// 0 in 0-7. A load rewrites only the entries below its palette count, so an
// index at or above it keeps the word of an earlier bitmap, or 0 (black) when
// no bitmap has ever written it.
struct ColourWordTable {
  int32_t words[TRACE_COLOUR_WORDS];
};

// The program's picture and its tracing: one record per program, owned by the
// application, which replaces the bitmap and the vector image as wholes. The
// engine borrows the record for one trace. Start it zero-filled.
struct TracerDocument {
  BitmapImage *bitmap;      // owned: the current bitmap, null when none is loaded
  PathList *vector;         // the current vector image (the program's one PathList,
                            // whose words pathlist.cpp owns), null when there is none
  ColourWordTable colours;  // set by trace_bitmap_loaded, kept from load to load
  int32_t units_x;          // units per pixel in x and y, set by trace_bitmap_loaded;
  int32_t units_y;          // the curve fitter works at the same 256
};

// How a trace reaches the screen. The application installs one record for
// the trace; every member may be null, and without callbacks the engine
// draws nothing.
struct TraceCallbacks {
  void *user;  // borrowed: handed back to every callback
  // Called once before the trace starts its work and once after it has
  // freed it, in pairs: show and restore the busy pointer.
  void (*busy_push)(void *user);
  void (*busy_pop)(void *user);
  // A region's path is complete in list from word first_word up to the word
  // count (the list has no PL_END yet): draw it at once, so the picture grows
  // while the trace runs. An error ends the trace like any other.
  ErrorBlock *(*draw_new_paths)(void *user, const PathList *list, int32_t first_word);
  // The trace has ended, whatever the outcome: redraw the whole vector pane.
  // doc->vector is already the final result (null after a failure).
  void (*invalidate_vector)(void *user);
  // Asked after each region. Non-zero stops the trace: the paths appended so
  // far are kept, the list is ended with PL_END and the trace reports that it
  // was cancelled.
  int32_t (*cancel_requested)(void *user);
};

struct TraceSettings {
  double error_setting;             // fraction of a pixel, 0.001 to 10
  const TraceCallbacks *callbacks;  // borrowed; null draws nothing
  // Threads fitting outlines while the scan goes on; 1 fits each outline on
  // the calling thread as it is found. The vector image is the same either
  // way; with more, callbacks still come on the calling thread, in region
  // order, but a region may be drawn a few regions after its cancel check.
  int32_t threads = 1;
};

// After a bitmap has been loaded into doc->bitmap: sets the scale to 256
// units per pixel and writes the colour word of every palette index below the
// frame's palette count (at most 256). Entries above are left as they are.
void trace_bitmap_loaded(TracerDocument *doc);

// Traces doc->bitmap into a fresh doc->vector. settings may be null (error
// setting 0.6, no callbacks); cancelled may be null.
// - No bitmap: error 516; more than 8 bits per pixel: error 512. Nothing else
//   happens, the old vector image stays.
// - Success: doc->vector holds every region's path, PL_END and the box;
//   *cancelled is 0.
// - Cancelled by the callback: returns null with *cancelled = 1; doc->vector
//   holds the complete paths found up to then, ended with PL_END.
// - Any other error (memory, the fitter, drawing): returned; doc->vector is
//   null.
ErrorBlock *trace_bitmap(TracerDocument *doc, const TraceSettings *settings, int32_t *cancelled);

// The frame a trace reads: ERR_NO_IMAGE without a loaded picture,
// ERR_TOO_MANY_COLOURS for one of more than 8 bits per pixel.
ErrorBlock *trace_frame(const TracerDocument *doc, const BitmapFrame **frame);

// ---------------------------------------------------------------------------
// The work of one trace, shared with the boundary follower and open to tests.

// One scan-line fill job: a run start in a row, the parent run it was found
// from, and where it was found (1: above its parent row, 2: below it).
struct FillEntry {
  int32_t x;
  int32_t y;
  int32_t parent_left;
  int32_t parent_right;
  int32_t direction;
};

enum {
  OUTLINE_START_POINTS = 320,  // first room of the outline, and its growth step
  FILL_START_ENTRIES = 1024,   // first room of the fill stack, and its growth step
};

// Everything one trace owns, freed when it ends.
struct TraceWork {
  const BitmapFrame *frame;  // borrowed from the document
  int32_t width;
  int32_t height;
  int32_t units_x;
  int32_t units_y;
  // Owned: one bit per pixel, bit i = x + y * width (tracer y) in byte i / 8,
  // least significant bit first; ceil(width * height / 8) bytes rounded up to
  // a multiple of 4, all zero at the start.
  uint8_t *visited;
  // Owned: the outline of the region being traced, room for more than
  // point_threshold points.
  OutlinePoint *points;
  int32_t point_count;
  int32_t point_threshold;  // the count at which the block grows by 320 points
  int64_t point_limit;      // no closed walk can take more points than this
  // Owned: the scan-line fill's stack, kept from one fill to the next.
  FillEntry *fill_stack;
  int32_t fill_capacity;  // entries the block holds
};

// Allocates the visited map and then the outline points for the frame; on
// error the work holds what was allocated (trace_work_free releases it).
ErrorBlock *trace_work_start(TraceWork *work, const BitmapFrame *frame, int32_t units_x,
                             int32_t units_y);
// Frees the work blocks; the record may then be started again.
void trace_work_free(TraceWork *work);

inline bool visited_test(const TraceWork *work, int32_t x, int32_t y) {
  int64_t i = (int64_t)y * work->width + x;
  return (work->visited[i >> 3] >> (i & 7)) & 1;
}

// Sets the pixel's bit; the map, not the record, changes.
inline void visited_set(const TraceWork *work, int32_t x, int32_t y) {
  int64_t i = (int64_t)y * work->width + x;
  work->visited[i >> 3] = (uint8_t)(work->visited[i >> 3] | (1 << (i & 7)));
}

// The palette index of pixel (x, y), or -1 when it lies outside the bitmap
// or is already visited. The only pixel access of the follower and the fill,
// so a claimed pixel matches no region.
inline int32_t region_colour(const TraceWork *work, int32_t x, int32_t y) {
  if ((uint32_t)x >= (uint32_t)work->width || (uint32_t)y >= (uint32_t)work->height) return -1;
  if (visited_test(work, x, y)) return -1;
  return frame_pixel(x, work->height - 1 - y, work->frame);
}

// Grows the outline block; the point at the threshold is already stored.
ErrorBlock *outline_grow(TraceWork *work);

// Appends a point to the outline. On a memory error the point is stored but
// the block could not grow for the next one.
inline ErrorBlock *outline_add(TraceWork *work, int32_t x, int32_t y) {
  work->points[work->point_count].x = x;
  work->points[work->point_count].y = y;
  work->point_count++;
  if (work->point_count == work->point_threshold) return outline_grow(work);
  return nullptr;
}

// Marks the 4-connected pixels of palette index k around (x, y) visited.
// Error 2 when the fill stack cannot grow; the marks made so far stay.
ErrorBlock *fill_region(TraceWork *work, int32_t x, int32_t y, int32_t k);

// Scans the rows from the top and appends one path per region of more than 4
// outline points to list. *cancelled becomes 1 when the callback stopped it.
ErrorBlock *trace_scan(TraceWork *work, const ColourWordTable *colours,
                       const TraceSettings *settings, PathList *list, int32_t *cancelled);

#endif
