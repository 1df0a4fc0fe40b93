#include "engine/trace.h"

#include "engine/boundary.h"
#include "engine/fitpool.h"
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
  for (x = span.run_start; region_colour(view, x, y) == k; x++) {
    visited_set(view, x, y);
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

void callback_busy(const TraceCallbacks *cb, bool push) {
  if (!cb) return;
  void (*fn)(void *) = push ? cb->busy_push : cb->busy_pop;
  if (fn) fn(cb->user);
}

}  // namespace

void trace_bitmap_loaded(TracerDocument *doc) {
  doc->units_x = TRACE_UNITS_PER_PX;
  doc->units_y = TRACE_UNITS_PER_PX;
  if (!doc->bitmap) return;
  const BitmapFrame *frame = &doc->bitmap->image.frame;
  int32_t count = frame->palette_count;
  if (count > BITMAP_PALETTE_ENTRIES) count = BITMAP_PALETTE_ENTRIES;
  for (int32_t i = 0; i < count; i++) {
    uint32_t e = (uint32_t)frame->palette[i];
    doc->colours.words[i] = (int32_t)((e << 24) | ((e & 0xFF00) << 8) | ((e & 0xFF0000) >> 8));
  }
}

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

void trace_work_free(TraceWork *work) {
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

namespace {

// The scan itself; pool, when there is one, fits the outlines on its threads.
ErrorBlock *scan_regions(TraceWork *work, const ColourWordTable *colours,
                         const TraceSettings *settings, PathList *list, FitPool *pool,
                         int32_t *cancelled) {
  const TraceCallbacks *cb = settings->callbacks;
  const int32_t ux = work->units_x;
  const int32_t uy = work->units_y;
  for (int32_t y = work->height - 1; y >= 0; y--) {
    const int64_t row_bit = (int64_t)y * work->width;
    for (int32_t x = 0; x < work->width; x++) {
      // Most pixels were claimed by the region above them: pass over eight
      // claimed ones at a time.
      int64_t bit = row_bit + x;
      if ((bit & 7) == 0 && x <= work->width - 8 && work->visited[bit >> 3] == 0xFF) {
        x += 7;
        continue;
      }
      int32_t k = region_colour(work, x, y);
      if (k < 0) continue;
      work->point_count = 0;
      ErrorBlock *e = outline_add(work, x * ux, y * uy);
      if (!e) e = follow_boundary(work, x, y, k);
      if (e) return e;
      int32_t n = work->point_count;
      if (n > 4 && pool) {
        // The pool copies the outline: the fill below may go on reading it.
        if ((e = fit_pool_add(pool, colours->words[k] & ~0xFF, work->points, n))) return e;
      } else if (n > 4) {
        int32_t mark = pl_mark(list);
        int32_t w = colours->words[k] & ~0xFF;
        e = pl_colour(w, w, list);
        if (!e) e = pl_path_start(list);
        if (!e) e = fit_outline(work->points, 0, n, settings->error_setting, list);
        if (!e) e = pl_path_fill(list);
        if (!e && cb && cb->draw_new_paths) e = cb->draw_new_paths(cb->user, list, mark);
        if (e) return e;
      }
      // The first point's fill claims the whole 4-connected area; a later
      // point starts a fill of its own only in a part joined to the rest at a
      // corner. A claimed start pixel would fill nothing: its 4-neighbours
      // of the same index were claimed with it.
      for (int32_t i = 0; i < n; i++) {
        int32_t px = work->points[i].x / ux;
        int32_t py = work->points[i].y / uy;
        if (visited_test(work, px, py)) continue;
        e = fill_region(work, px, py, k);
        if (e) return e;
      }
      if (cb && cb->cancel_requested && cb->cancel_requested(cb->user)) {
        // The regions found up to here are all kept, fitted or not yet.
        if (pool && (e = fit_pool_finish(pool))) return e;
        *cancelled = 1;
        return nullptr;
      }
    }
  }
  return pool ? fit_pool_finish(pool) : nullptr;
}

}  // namespace

ErrorBlock *trace_scan(TraceWork *work, const ColourWordTable *colours,
                       const TraceSettings *settings, PathList *list, int32_t *cancelled) {
  FitPool *pool = nullptr;
  if (settings->threads > 1 && fit_pool_available()) {
    ErrorBlock *e = fit_pool_start(&pool, settings->threads, settings->error_setting, list,
                                   settings->callbacks);
    if (e) return e;
  }
  ErrorBlock *e = scan_regions(work, colours, settings, list, pool, cancelled);
  fit_pool_free(&pool);
  return e;
}

ErrorBlock *trace_frame(const TracerDocument *doc, const BitmapFrame **frame) {
  if (!doc->bitmap || doc->bitmap->image_count < 1 || doc->bitmap->image.frame_count < 1)
    return error_raise(ERR_NO_IMAGE);
  *frame = &doc->bitmap->image.frame;
  if ((*frame)->bits > 8) return error_raise(ERR_TOO_MANY_COLOURS);
  return nullptr;
}

ErrorBlock *trace_bitmap(TracerDocument *doc, const TraceSettings *settings, int32_t *cancelled) {
  int32_t cancelled_scan = 0;
  if (cancelled) *cancelled = 0;
  const BitmapFrame *frame = nullptr;
  if (ErrorBlock *e = trace_frame(doc, &frame)) return e;
  TraceSettings defaults = {TRACE_ERROR_DEFAULT, nullptr};
  if (!settings) settings = &defaults;
  const TraceCallbacks *cb = settings->callbacks;

  callback_busy(cb, true);
  ErrorBlock *e = pl_discard(&doc->vector);
  TraceWork work = TraceWork();
  if (!e) {
    int32_t ux = doc->units_x;
    int32_t uy = doc->units_y;
    // Every coordinate, the bitmap's far corner included, must fit 32 bits;
    // a bitmap too wide for that is more than any trace can hold.
    if (ux <= 0 || uy <= 0 || frame->width < 0 || frame->height < 0 ||
        frame->width > INT32_MAX / ux || frame->height > INT32_MAX / uy)
      e = error_raise(ERR_MEMORY);
    if (!e) e = trace_work_start(&work, frame, ux, uy);
    if (!e) e = pl_start(&doc->vector);
    if (!e) {
      PathList *list = doc->vector;
      pl_box_add(0, 0, list);
      pl_box_add(frame->width * ux, frame->height * uy, list);
      e = trace_scan(&work, &doc->colours, settings, list, &cancelled_scan);
      // Readers stop at the word count as well, so a list that could not
      // take its end marker is still whole.
      if (!e) pl_end(list);
    }
  }
  trace_work_free(&work);
  callback_busy(cb, false);
  if (e) {
    // Keep the trace's error: it explains why there is no picture.
    pl_discard(&doc->vector);
    doc->vector = nullptr;
  } else if (cancelled) {
    *cancelled = cancelled_scan;
  }
  if (cb && cb->invalidate_vector) cb->invalidate_vector(cb->user);
  return e;
}
