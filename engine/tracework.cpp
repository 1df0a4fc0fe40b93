#include "engine/tracework.h"

#include "services/memblock.h"

namespace {

// Points beyond the start of the outline grow it when the count reaches this
// far into its 320-point block, leaving two points of slack.
const int32_t OUTLINE_START_THRESHOLD = OUTLINE_START_POINTS - 2;

const int64_t POINT_BYTES = (int64_t)sizeof(OutlinePoint);
const int64_t FILL_ENTRY_BYTES = (int64_t)sizeof(FillEntry);

// The two run starts a span has found in its neighbour rows and not yet
// pushed; -1 when none is pending.
struct SpanState {
  const TraceWork *view;  // the pixels and the visited map
  TraceWork *work;        // the fill stack
  int32_t k;
  int32_t y;
  int32_t run_start;
  int32_t pending_above;  // row y + 1
  int32_t pending_below;  // row y - 1
};

ErrorBlock *fill_push(TraceWork *work, int32_t *depth, int32_t x, int32_t y, int32_t left,
                      int32_t right, int32_t direction) {
  if (*depth == work->fill_capacity) {
    int64_t entries = (int64_t)work->fill_capacity + FILL_START_ENTRIES;
    if (entries > INT32_MAX / FILL_ENTRY_BYTES) return error_raise(ERR_MEMORY);
    ErrorBlock *e = memblock_extend(&work->fill_stack, entries * FILL_ENTRY_BYTES);
    if (e) return e;
    work->fill_capacity = (int32_t)entries;
  }
  FillEntry *entry = &work->fill_stack[(*depth)++];
  entry->x = x;
  entry->y = y;
  entry->parent_left = left;
  entry->parent_right = right;
  entry->direction = direction;
  return nullptr;
}

// Looks at column x of the neighbour row above (direction 1) or below
// (direction 2): a matching pixel opens a run there, the first non-matching
// one after it closes the run and pushes it, with the span so far as parent.
inline ErrorBlock *check_row(SpanState *span, int32_t *depth, int32_t x, int32_t direction) {
  int32_t row = direction == 1 ? span->y + 1 : span->y - 1;
  int32_t *pending = direction == 1 ? &span->pending_above : &span->pending_below;
  bool match = region_colour(span->view, x, row) == span->k;
  if (*pending == -1) {
    if (match) *pending = x;
    return nullptr;
  }
  if (match) return nullptr;
  ErrorBlock *e = fill_push(span->work, depth, *pending, row, span->run_start, x, direction);
  *pending = -1;
  return e;
}

// Marks the run of the entry's row through its x and pushes the runs it finds
// in the rows above and below. Checks towards the parent row are made only
// outside the parent run, whose own pixels in that row were claimed by it.
ErrorBlock *fill_span(const TraceWork *view, TraceWork *work, int32_t *depth, FillEntry entry,
                      int32_t k) {
  SpanState span = {view, work, k, entry.y, 0, -1, -1};
  const int32_t y = entry.y;
  const int32_t left = entry.parent_left;
  const int32_t right = entry.parent_right;
  const int32_t d = entry.direction;
  int32_t x = entry.x;
  while (region_colour(view, x, y) == k) x--;
  span.run_start = x + 1;
  ErrorBlock *e = nullptr;
  int32_t *region_row = view->region_of ? view->region_of + (int64_t)y * view->width : nullptr;
  for (x = span.run_start; region_colour(view, x, y) == k; x++) {
    visited_set(view, x, y);
    if (region_row) region_row[x] = view->region;
    bool outside = x < left || x > right;
    if (d & 2) {
      e = check_row(&span, depth, x, 2);
      if (!e && outside) e = check_row(&span, depth, x, 1);
      if (e) return e;
    }
    if (d & 1) {
      e = check_row(&span, depth, x, 1);
      if (!e && outside) e = check_row(&span, depth, x, 2);
      if (e) return e;
    }
  }
  if (span.pending_above != -1) {
    e = fill_push(work, depth, span.pending_above, y + 1, span.run_start, x, 1);
    if (e) return e;
  }
  if (span.pending_below != -1)
    e = fill_push(work, depth, span.pending_below, y - 1, span.run_start, x, 2);
  return e;
}

}  // namespace

ErrorBlock *trace_work_start(TraceWork *work, const BitmapFrame *frame, int32_t units_x,
                             int32_t units_y) {
  *work = TraceWork();
  work->frame = frame;
  work->width = frame->width;
  work->height = frame->height;
  work->units_x = units_x;
  work->units_y = units_y;
  int64_t pixels = (int64_t)frame->width * frame->height;
  int64_t bytes = ((pixels + 7) / 8 + 3) & ~(int64_t)3;
  ErrorBlock *e = memblock_alloc(&work->visited, bytes);
  if (e) return e;
  e = memblock_alloc(&work->points, OUTLINE_START_POINTS * POINT_BYTES);
  if (e) return e;
  work->point_count = 0;
  work->point_threshold = OUTLINE_START_THRESHOLD;
  // A walk that comes back to its start meets each pair of pixel and sweep
  // start at most once, so it has at most 8 steps per pixel. A longer one
  // would be a fault in the follower; it must not eat the memory instead.
  work->point_limit = 8 * pixels + 2;
  return nullptr;
}

ErrorBlock *trace_work_start_regions(TraceWork *work) {
  const int64_t pixels = (int64_t)work->width * work->height;
  ErrorBlock *e = memblock_alloc(&work->region_of, pixels * 4);
  if (!e) e = memblock_alloc(&work->outer_right, ((pixels + 7) / 8 + 3) & ~(int64_t)3);
  return e;
}

void trace_work_free(TraceWork *work) {
  memblock_free(&work->outer_right);
  memblock_free(&work->region_of);
  memblock_free(&work->fill_stack);
  memblock_free(&work->points);
  memblock_free(&work->visited);
  work->fill_capacity = 0;
  work->point_count = 0;
}

ErrorBlock *outline_grow(TraceWork *work) {
  if (work->point_count > work->point_limit ||
      (int64_t)work->point_threshold + OUTLINE_START_POINTS > INT32_MAX / POINT_BYTES)
    return error_raise(ERR_MEMORY);
  work->point_threshold += OUTLINE_START_POINTS;
  return memblock_extend(&work->points, (int64_t)work->point_threshold * POINT_BYTES);
}

ErrorBlock *fill_region(TraceWork *work, int32_t x, int32_t y, int32_t k) {
  // The stack lives as long as the trace: every region fills at least once,
  // and a fresh zero-filled block per fill would cost more than the fill.
  if (!work->fill_stack) {
    ErrorBlock *e = memblock_alloc(&work->fill_stack, FILL_START_ENTRIES * FILL_ENTRY_BYTES);
    if (e) return e;
    work->fill_capacity = FILL_START_ENTRIES;
  }
  // A copy of the record for the pixel reads: the compiler then knows that
  // setting a visited byte changes none of the fields it keeps in registers.
  const TraceWork view = *work;
  int32_t depth = 0;
  FillEntry entry = {x, y, -1, -1, 3};
  for (;;) {
    ErrorBlock *e = fill_span(&view, work, &depth, entry, k);
    if (e) return e;
    if (depth == 0) return nullptr;
    entry = work->fill_stack[--depth];
  }
}
