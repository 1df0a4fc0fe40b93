#include "engine/trace.h"

#include "engine/boundary.h"
#include "engine/fitpool.h"
#include "engine/holes.h"
#include "services/memblock.h"

const ErrorTableRow trace_error_rows[] = {
    {ERR_TOO_MANY_COLOURS, "{EBADBITS}"},
    {ERR_NO_IMAGE, "{ENOIMAGE}"},
    {ERR_TOO_MANY_HOLES, "{EHOLES}"},
    {0, nullptr},
};

namespace {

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

namespace {

// What the scan keeps of a picture's transparent regions: the holes, and
// the part a transparent region's outline is fitted into, on this thread.
struct Transparency {
  HoleWork holes;
  PathList fitted;  // a part, started only when holes.active
};

// Numbers the region just walked from (x, y) for the holes, and has its
// fill write that number; a transparent one is fitted and cut from the
// paths around it. with_path says whether it gets a path of its own.
ErrorBlock *note_region(TraceWork *work, Transparency *t, int32_t x, int32_t y, bool with_path,
                        bool transparent, double error_setting) {
  int32_t left = -1;
  bool inside = false;
  if (x > 0) {
    // Claimed before this region was found: it comes earlier in scan order.
    int64_t b = (int64_t)y * work->width + x - 1;
    left = work->region_of[b];
    inside = !((work->outer_right[b >> 3] >> (b & 7)) & 1);
  }
  ErrorBlock *e = hole_add_region(&t->holes, left, inside, with_path, &work->region);
  if (e || !transparent || work->point_count <= 4) return e;
  pl_part_empty(&t->fitted);
  e = fit_outline(work->points, 0, work->point_count, error_setting, &t->fitted);
  if (!e) e = hole_cut(&t->holes, work->region, &t->fitted, 0);
  return e;
}

// The scan itself; pool, when there is one, fits the outlines on its threads.
ErrorBlock *scan_regions(TraceWork *work, const ColourWordTable *colours,
                         const TraceSettings *settings, PathList *list, FitPool *pool,
                         Transparency *t, int32_t *cancelled) {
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
      // A transparent region has no path: it is cut from those around it.
      const bool transparent = t->holes.active && hole_transparent(&t->holes, k);
      const bool with_path = n > 4 && !transparent;
      if (t->holes.active &&
          (e = note_region(work, t, x, y, with_path, transparent, settings->error_setting)))
        return e;
      if (with_path && pool) {
        // The pool copies the outline: the fill below may go on reading it.
        if ((e = fit_pool_add(pool, colours->words[k] & ~0xFF, work->points, n))) return e;
      } else if (with_path) {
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
    ErrorBlock *e = fit_pool_start(&pool, settings, list);
    if (e) return e;
  }
  Transparency t = {};
  hole_work_start(&t.holes, work->frame);
  ErrorBlock *e = nullptr;
  if (t.holes.active) {
    e = trace_work_start_regions(work);
    if (!e) e = pl_part_start(&t.fitted);
  }
  if (!e) e = scan_regions(work, colours, settings, list, pool, &t, cancelled);
  // A cancelled trace keeps its regions whole, holes and all.
  if (!e) e = hole_apply(&t.holes, list);
  fit_pool_free(&pool);
  pl_part_free(&t.fitted);
  hole_work_free(&t.holes);
  return e;
}

namespace {

// The default trace: through the pixels' corners, with the visited map.
ErrorBlock *default_scan(const TraceJob *job, int32_t *cancelled) {
  TraceWork work = TraceWork();
  ErrorBlock *e = trace_work_start(&work, job->frame, job->units_x, job->units_y);
  if (!e) e = trace_scan(&work, job->colours, job->settings, job->list, cancelled);
  trace_work_free(&work);
  return e;
}

}  // namespace

ErrorBlock *trace_frame(const TracerDocument *doc, const BitmapFrame **frame) {
  if (!doc->bitmap || doc->bitmap->image_count < 1 || doc->bitmap->image.frame_count < 1)
    return error_raise(ERR_NO_IMAGE);
  *frame = &doc->bitmap->image.frame;
  if ((*frame)->bits > 8) return error_raise(ERR_TOO_MANY_COLOURS);
  return nullptr;
}

ErrorBlock *trace_run(TracerDocument *doc, const TraceSettings *settings, TraceScanFn scan,
                      int32_t *cancelled) {
  int32_t cancelled_scan = 0;
  if (cancelled) *cancelled = 0;
  const BitmapFrame *frame = nullptr;
  if (ErrorBlock *e = trace_frame(doc, &frame)) return e;
  TraceSettings defaults = {TRACE_ERROR_DEFAULT, nullptr};
  if (!settings) settings = &defaults;
  const TraceCallbacks *cb = settings->callbacks;

  callback_busy(cb, true);
  ErrorBlock *e = pl_discard(&doc->vector);
  const int32_t ux = doc->units_x;
  const int32_t uy = doc->units_y;
  // Every coordinate, the bitmap's far corner included, must fit 32 bits;
  // a bitmap too wide for that is more than any trace can hold.
  if (!e && (ux <= 0 || uy <= 0 || frame->width < 0 || frame->height < 0 ||
             frame->width > INT32_MAX / ux || frame->height > INT32_MAX / uy))
    e = error_raise(ERR_MEMORY);
  if (!e) e = pl_start(&doc->vector);
  if (!e) {
    PathList *list = doc->vector;
    pl_box_add(0, 0, list);
    pl_box_add(frame->width * ux, frame->height * uy, list);
    const TraceJob job = {frame, ux, uy, &doc->colours, settings, list};
    e = scan(&job, &cancelled_scan);
    // Readers stop at the word count as well, so a list that could not
    // take its end marker is still whole.
    if (!e) pl_end(list);
  }
  callback_busy(cb, false);
  if (e) {
    // Keep the trace's error: it explains why there is no picture.
    pl_discard(&doc->vector);
  } else if (cancelled) {
    *cancelled = cancelled_scan;
  }
  if (cb && cb->invalidate_vector) cb->invalidate_vector(cb->user);
  return e;
}

ErrorBlock *trace_bitmap(TracerDocument *doc, const TraceSettings *settings, int32_t *cancelled) {
  return trace_run(doc, settings, default_scan, cancelled);
}
