// The work of one trace, shared by the scan, the boundary follower and the
// fill, and open to tests: the visited map, the outline of the region being
// followed and the scan-line fill's stack.
//
// Tracer coordinates: x counts pixels to the right from the left column, y
// counts rows upward from the bottom row (stored row height - 1 - y).
#ifndef ZARIR_ENGINE_TRACEWORK_H
#define ZARIR_ENGINE_TRACEWORK_H

#include <cstdint>

#include "engine/fit.h"
#include "graphics/bitmap.h"
#include "services/error.h"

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
  // Only for a picture with transparent entries (trace_work_start_regions),
  // else null. Owned, per pixel as visited (x + y * width): the number of
  // the region that claimed it. Owned, one bit per pixel as visited: set
  // where its region's outer walk passed the pixel's right side, so the
  // pixel to its right lies outside that region's outer outline.
  int32_t *region_of;
  uint8_t *outer_right;
  int32_t region;  // the number the next fill writes into region_of
};

// Allocates the visited map and then the outline points for the frame; on
// error the work holds what was allocated (trace_work_free releases it).
ErrorBlock *trace_work_start(TraceWork *work, const BitmapFrame *frame, int32_t units_x,
                             int32_t units_y);
// Allocates region_of and outer_right for a started work. Error 2 for
// memory (trace_work_free releases what was allocated).
ErrorBlock *trace_work_start_regions(TraceWork *work);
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

// Marks the 4-connected pixels of palette index k around (x, y) visited,
// and writes work->region into region_of for each when there is that map.
// Error 2 when the fill stack cannot grow; the marks made so far stay.
ErrorBlock *fill_region(TraceWork *work, int32_t x, int32_t y, int32_t k);

#endif
