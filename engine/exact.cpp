#include "engine/exact.h"

#include <algorithm>
#include <cmath>

#include "services/memblock.h"

namespace {

// A growable array of plain records in a MemBlock.
template <class T>
struct Grow {
  T *at = nullptr;  // owned MemBlock
  int64_t count = 0;
  int64_t capacity = 0;
};

template <class T>
ErrorBlock *grow_push(Grow<T> *g, const T &value) {
  if (g->count == g->capacity) {
    int64_t more = g->capacity < 256 ? 256 : g->capacity;
    if (g->capacity + more > INT32_MAX / (int64_t)sizeof(T)) return error_raise(ERR_MEMORY);
    ErrorBlock *e = g->at ? memblock_extend(&g->at, (g->capacity + more) * (int64_t)sizeof(T))
                          : memblock_alloc(&g->at, (g->capacity + more) * (int64_t)sizeof(T));
    if (e) return e;
    g->capacity += more;
  }
  g->at[g->count++] = value;
  return nullptr;
}

template <class T>
void grow_free(Grow<T> *g) {
  memblock_free(&g->at);
  g->count = g->capacity = 0;
}

struct Region {
  int32_t first;   // pixel index x + y * width (tracer y) of its first pixel in scan order
  int32_t colour;  // palette index
  int32_t pixels;
};

struct DPoint {
  double x, y;
};

// Calls found(x, y) for every sample point ((x + 0.5) * step, (y + 0.5) *
// step) in 1/256 pixel, tracer y, inside the closed polygon by the non-zero
// rule (a step of 256: the pixel centres); stops, with *stopped set, when
// found returns true.
template <class Found>
ErrorBlock *samples_inside(const DPoint *p, int64_t n, int32_t step, Grow<DPoint> *crossings,
                           Found found, bool *stopped) {
  const double half = step / 2.0;
  *stopped = false;
  if (n < 3) return nullptr;
  double min_y = p[0].y, max_y = p[0].y;
  for (int64_t i = 1; i < n; i++) {
    min_y = std::min(min_y, p[i].y);
    max_y = std::max(max_y, p[i].y);
  }
  int64_t row_first = (int64_t)std::ceil((min_y - half) / step);
  int64_t row_last = (int64_t)std::floor((max_y - half) / step);
  for (int64_t row = row_first; row <= row_last; row++) {
    double cy = (double)row * step + half;
    crossings->count = 0;
    for (int64_t i = 0; i < n; i++) {
      DPoint a = p[i], b = p[(i + 1) % n];
      if ((a.y <= cy) == (b.y <= cy)) continue;
      double x = a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y);
      ErrorBlock *e = grow_push(crossings, DPoint{x, b.y > a.y ? 1.0 : -1.0});
      if (e) return e;
    }
    DPoint *c = crossings->at;
    std::sort(c, c + crossings->count, [](const DPoint &l, const DPoint &r) { return l.x < r.x; });
    int winding = 0;
    for (int64_t i = 0; i + 1 < crossings->count; i++) {
      winding += (int)c[i].y;
      if (winding == 0) continue;
      for (int64_t col = (int64_t)std::ceil((c[i].x - half) / step);
           (double)col * step + half < c[i + 1].x; col++) {
        if (found(col, row)) {
          *stopped = true;
          return nullptr;
        }
      }
    }
  }
  return nullptr;
}

// The cubic from p0 through controls c1, c2 to p3, as points about 1/16
// pixel apart (p3 left out), appended to poly.
ErrorBlock *flatten_fine(DPoint p0, DPoint c1, DPoint c2, DPoint p3, Grow<DPoint> *poly) {
  // Square roots, not hypot: sqrt is exactly rounded in every C library,
  // so every platform samples the same points and decides the same.
  auto distance = [](DPoint a, DPoint b) {
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
  };
  double length = distance(p0, c1) + distance(c1, c2) + distance(c2, p3);
  int64_t steps = (int64_t)(length / 16) + 4;
  if (steps > 1 << 16) steps = 1 << 16;
  for (int64_t i = 0; i < steps; i++) {
    double t = (double)i / steps, s = 1 - t;
    double a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, d = t * t * t;
    ErrorBlock *e = grow_push(poly, DPoint{a * p0.x + b * c1.x + c * c2.x + d * p3.x,
                                           a * p0.y + b * c1.y + c * c2.y + d * p3.y});
    if (e) return e;
  }
  return nullptr;
}

DPoint dp(OutlinePoint p) { return DPoint{(double)p.x, (double)p.y}; }

struct ExactWork {
  const BitmapFrame *frame;
  int32_t width, height;
  int32_t *label;  // owned MemBlock: region number per pixel, x + y * width (tracer y)
  Grow<Region> regions;
  Grow<int32_t> stack;
  Grow<OutlinePoint> outline;  // the region being traced, closed: last point = first
  Grow<DPoint> poly;           // scratch for span checks
  Grow<DPoint> crossings;
  Grow<DPoint> moved;  // pixels (x, y) of the samples a span moves, one entry per sample
  PathList fitted;     // scratch: one region's fitted path; its words are an owned MemBlock
};

int32_t pixel_index(const ExactWork *w, int32_t x, int32_t y) {
  return frame_pixel(x, w->height - 1 - y, w->frame);
}

bool in_region(const ExactWork *w, int32_t x, int32_t y, int32_t r) {
  if ((uint32_t)x >= (uint32_t)w->width || (uint32_t)y >= (uint32_t)w->height) return false;
  return w->label[(int64_t)y * w->width + x] == r;
}

// Labels the 4-connected regions in scan order: the top row first, left to
// right, as the default trace finds them.
ErrorBlock *label_regions(ExactWork *w) {
  const int64_t pixels = (int64_t)w->width * w->height;
  ErrorBlock *e = memblock_alloc(&w->label, pixels * 4 + 4);
  if (e) return e;
  for (int64_t i = 0; i < pixels; i++) w->label[i] = -1;
  for (int32_t y = w->height - 1; y >= 0; y--) {
    for (int32_t x = 0; x < w->width; x++) {
      int64_t at = (int64_t)y * w->width + x;
      if (w->label[at] >= 0) continue;
      if (w->regions.count >= INT32_MAX) return error_raise(ERR_MEMORY);
      int32_t r = (int32_t)w->regions.count;
      int32_t k = pixel_index(w, x, y);
      Region region = {(int32_t)at, k, 0};
      w->label[at] = r;
      w->stack.count = 0;
      if ((e = grow_push(&w->stack, (int32_t)at))) return e;
      while (w->stack.count > 0) {
        int32_t i = w->stack.at[--w->stack.count];
        region.pixels++;
        int32_t px = i % w->width, py = i / w->width;
        const int32_t nx[4] = {px - 1, px + 1, px, px};
        const int32_t ny[4] = {py, py, py - 1, py + 1};
        for (int d = 0; d < 4; d++) {
          if ((uint32_t)nx[d] >= (uint32_t)w->width || (uint32_t)ny[d] >= (uint32_t)w->height)
            continue;
          int32_t j = ny[d] * w->width + nx[d];
          if (w->label[j] >= 0 || pixel_index(w, nx[d], ny[d]) != k) continue;
          w->label[j] = r;
          if ((e = grow_push(&w->stack, j))) return e;
        }
      }
      if ((e = grow_push(&w->regions, region))) return e;
    }
  }
  return nullptr;
}

// Follows region r's outer boundary along pixel edges, clockwise (y up),
// from the top-left corner of its first pixel, into w->outline (in 1/256
// pixel, the start repeated at the end). Pixels meeting only at a corner
// are kept apart, as the 4-connected labelling has them.
ErrorBlock *follow_edges(ExactWork *w, int32_t r) {
  static const int32_t DX[4] = {1, 0, -1, 0};  // right, down, left, up: clockwise
  static const int32_t DY[4] = {0, -1, 0, 1};
  const Region &region = w->regions.at[r];
  const int32_t sx = region.first % w->width, sy = region.first / w->width + 1;
  int32_t x = sx, y = sy, d = 0;
  w->outline.count = 0;
  ErrorBlock *e = grow_push(&w->outline, OutlinePoint{x * 256, y * 256});
  while (!e) {
    // Pixel centres ahead right and ahead left, in half pixels.
    int32_t rx2 = 2 * x + DX[d] + DY[d], ry2 = 2 * y + DY[d] - DX[d];
    int32_t lx2 = 2 * x + DX[d] - DY[d], ly2 = 2 * y + DY[d] + DX[d];
    // A centre at (2c + 1) half pixels is pixel c's; v - 1 is even, so the
    // division is exact for negative c too.
    auto pixel_of = [](int32_t v2) { return (v2 - 1) / 2; };
    bool right = in_region(w, pixel_of(rx2), pixel_of(ry2), r);
    bool left = in_region(w, pixel_of(lx2), pixel_of(ly2), r);
    if (!right)
      d = (d + 1) & 3;
    else if (left)
      d = (d + 3) & 3;
    x += DX[d];
    y += DY[d];
    e = grow_push(&w->outline, OutlinePoint{x * 256, y * 256});
    if (x == sx && y == sy) break;
  }
  return e;
}

// Appends outline points (from, to] as lines, one per straight run.
ErrorBlock *put_edges(const OutlinePoint *p, int64_t from, int64_t to, PathList *list) {
  for (int64_t k = from + 1; k <= to; k++) {
    if (k < to) {
      int32_t dx1 = p[k].x - p[k - 1].x, dy1 = p[k].y - p[k - 1].y;
      int32_t dx2 = p[k + 1].x - p[k].x, dy2 = p[k + 1].y - p[k].y;
      if ((int64_t)dx1 * dy2 == (int64_t)dy1 * dx2 && (int64_t)dx1 * dx2 + (int64_t)dy1 * dy2 > 0)
        continue;
    }
    ErrorBlock *e = pl_line(p[k].x, p[k].y, list);
    if (e) return e;
  }
  return nullptr;
}

// True when the span from outline point i to j drawn as the given curve (or
// line, when controls is null) keeps the pixels on their side of the
// outline: no pixel centre, and fewer than EXACT_MOVED_SAMPLES of any one
// pixel's sample points, lie between the span and the pixel edges.
ErrorBlock *span_keeps_pixels(ExactWork *w, int64_t i, int64_t j, const int32_t *controls,
                              bool *keeps) {
  const OutlinePoint *p = w->outline.at;
  w->poly.count = 0;
  ErrorBlock *e = nullptr;
  if (controls)
    e = flatten_fine(dp(p[i]), DPoint{(double)controls[0], (double)controls[1]},
                     DPoint{(double)controls[2], (double)controls[3]}, dp(p[j]), &w->poly);
  else
    e = grow_push(&w->poly, dp(p[i]));
  for (int64_t k = j; !e && k > i; k--) e = grow_push(&w->poly, dp(p[k]));
  if (e) return e;
  // First the pixel centres: one moved is a pixel of the wrong colour.
  bool stopped = false;
  e = samples_inside(
      w->poly.at, w->poly.count, 256, &w->crossings, [](int64_t, int64_t) { return true; },
      &stopped);
  if (e || stopped) {
    *keeps = false;
    return e;
  }
  // Then a finer grid, for slivers that move part of a pixel: anti-aliased,
  // such a pixel is drawn in a blend of two colours.
  w->moved.count = 0;
  e = samples_inside(
      w->poly.at, w->poly.count, 256 / EXACT_SAMPLES, &w->crossings,
      [w](int64_t x, int64_t y) {
        int64_t px = x >= 0 ? x / EXACT_SAMPLES : -((-x + EXACT_SAMPLES - 1) / EXACT_SAMPLES);
        int64_t py = y >= 0 ? y / EXACT_SAMPLES : -((-y + EXACT_SAMPLES - 1) / EXACT_SAMPLES);
        return grow_push(&w->moved, DPoint{(double)px, (double)py}) != nullptr;
      },
      &stopped);
  if (!e && stopped) e = error_raise(ERR_MEMORY);
  if (e) return e;
  DPoint *m = w->moved.at;
  std::sort(m, m + w->moved.count, [](const DPoint &l, const DPoint &r) {
    return l.y < r.y || (l.y == r.y && l.x < r.x);
  });
  int32_t most = 0;
  for (int64_t k = 0, run = 0; k < w->moved.count; k++) {
    run = (k > 0 && m[k].x == m[k - 1].x && m[k].y == m[k - 1].y) ? run + 1 : 1;
    if (run > most) most = (int32_t)run;
  }
  *keeps = most < EXACT_MOVED_SAMPLES;
  return e;
}

// Fits the outline in w->outline and appends region r's path to list: each
// span the fit gives, or the pixel edges where the span would move a pixel.
ErrorBlock *put_fitted(ExactWork *w, double error_setting, PathList *list) {
  const OutlinePoint *p = w->outline.at;
  const int64_t n = w->outline.count;
  w->fitted.word_count = 0;
  ErrorBlock *e = fit_outline(p, 0, (int32_t)n, error_setting, &w->fitted);
  if (!e) e = pl_move(p[0].x, p[0].y, list);
  PlCursor cursor = {&w->fitted, 0};
  const int32_t *a = nullptr;
  int64_t at = 0;  // the outline point the path has reached
  for (int32_t op; !e && (op = pl_read(&cursor, &a)) != PL_END;) {
    if (op != PL_LINE && op != PL_CURVE) continue;
    int32_t ex = op == PL_LINE ? a[0] : a[4], ey = op == PL_LINE ? a[1] : a[5];
    // Spans end on outline points, in order. A point the outline passes
    // twice is matched at its first pass; the check below uses whichever
    // edges the span then stands for, so the result is right either way.
    int64_t j = at;
    if (op == PL_CURVE || p[j].x != ex || p[j].y != ey) {
      for (j = at + 1; j < n && (p[j].x != ex || p[j].y != ey); j++) {
      }
    }
    if (j >= n) break;  // not an outline point: the edges below finish the path
    bool keeps = false;
    e = span_keeps_pixels(w, at, j, op == PL_CURVE ? a : nullptr, &keeps);
    if (e) break;
    if (!keeps)
      e = put_edges(p, at, j, list);
    else if (op == PL_CURVE)
      e = pl_curve(a[0], a[1], a[2], a[3], ex, ey, list);
    else if (j > at)
      e = pl_line(ex, ey, list);
    at = j;
  }
  if (!e && at < n - 1) e = put_edges(p, at, n - 1, list);
  return e;
}

ErrorBlock *put_region(ExactWork *w, int32_t r, const ColourWordTable *colours,
                       const TraceSettings *settings, PathList *list) {
  ErrorBlock *e = follow_edges(w, r);
  if (e) return e;
  if (w->outline.count > INT32_MAX) return error_raise(ERR_MEMORY);
  int32_t mark = pl_mark(list);
  int32_t word = colours->words[w->regions.at[r].colour] & ~0xFF;
  e = pl_colour(word, word, list);
  if (!e) e = pl_path_start(list);
  if (!e && w->regions.at[r].pixels < EXACT_SMALL_REGION_PX) {
    e = pl_move(w->outline.at[0].x, w->outline.at[0].y, list);
    if (!e) e = put_edges(w->outline.at, 0, w->outline.count - 1, list);
  } else if (!e) {
    e = put_fitted(w, settings->error_setting, list);
  }
  if (!e) e = pl_path_fill(list);
  const TraceCallbacks *cb = settings->callbacks;
  if (!e && cb && cb->draw_new_paths) e = cb->draw_new_paths(cb->user, list, mark);
  return e;
}

ErrorBlock *exact_scan(ExactWork *w, const ColourWordTable *colours, const TraceSettings *settings,
                       PathList *list, int32_t *cancelled) {
  ErrorBlock *e = label_regions(w);
  if (!e) e = memblock_alloc(&w->fitted.words, PL_START_WORDS * 4);
  if (e) return e;
  w->fitted.capacity = PL_START_WORDS;
  w->fitted.box_empty = 1;
  const TraceCallbacks *cb = settings->callbacks;
  // Fitted regions in scan order (an enclosing region always comes before
  // what it encloses), then the small ones, which enclose nothing.
  for (int pass = 0; pass < 2; pass++) {
    for (int32_t r = 0; r < (int32_t)w->regions.count; r++) {
      bool small = w->regions.at[r].pixels < EXACT_SMALL_REGION_PX;
      if (small != (pass == 1)) continue;
      if ((e = put_region(w, r, colours, settings, list))) return e;
      if (cb && cb->cancel_requested && cb->cancel_requested(cb->user)) {
        *cancelled = 1;
        return nullptr;
      }
    }
  }
  return nullptr;
}

void exact_work_free(ExactWork *w) {
  memblock_free(&w->label);
  memblock_free(&w->fitted.words);
  grow_free(&w->regions);
  grow_free(&w->stack);
  grow_free(&w->outline);
  grow_free(&w->poly);
  grow_free(&w->crossings);
  grow_free(&w->moved);
}

}  // namespace

ErrorBlock *exact_trace(TracerDocument *doc, const TraceSettings *settings, int32_t *cancelled) {
  int32_t cancelled_scan = 0;
  if (cancelled) *cancelled = 0;
  const BitmapFrame *frame = nullptr;
  if (ErrorBlock *e = trace_frame(doc, &frame)) return e;
  TraceSettings defaults = {TRACE_ERROR_DEFAULT, nullptr};
  if (!settings) settings = &defaults;
  const TraceCallbacks *cb = settings->callbacks;
  if (cb && cb->busy_push) cb->busy_push(cb->user);
  ErrorBlock *e = pl_discard(&doc->vector);
  ExactWork work = {};
  work.frame = frame;
  work.width = frame->width;
  work.height = frame->height;
  // Edge points reach one pixel beyond the last: the far corner must fit
  // 32 bits, and a pixel index must fit as well.
  if (!e &&
      (frame->width < 0 || frame->height < 0 || frame->width >= INT32_MAX / 256 ||
       frame->height >= INT32_MAX / 256 || (int64_t)frame->width * frame->height >= INT32_MAX))
    e = error_raise(ERR_MEMORY);
  if (!e) e = pl_start(&doc->vector);
  if (!e) {
    PathList *list = doc->vector;
    pl_box_add(0, 0, list);
    pl_box_add(frame->width * 256, frame->height * 256, list);
    e = exact_scan(&work, &doc->colours, settings, list, &cancelled_scan);
    if (!e) pl_end(list);
  }
  exact_work_free(&work);
  if (cb && cb->busy_pop) cb->busy_pop(cb->user);
  if (e) {
    pl_discard(&doc->vector);
    doc->vector = nullptr;
  } else if (cancelled) {
    *cancelled = cancelled_scan;
  }
  if (cb && cb->invalidate_vector) cb->invalidate_vector(cb->user);
  return e;
}

ErrorBlock *exact_sample_centres(const PathList *list, int32_t width, int32_t height,
                                 int32_t *words) {
  for (int64_t i = 0; i < (int64_t)width * height; i++) words[i] = -1;
  Grow<DPoint> poly, crossings;
  ErrorBlock *e = nullptr;
  int32_t colour = 0;
  DPoint current = {0, 0};
  PlCursor cursor = {list, 0};
  const int32_t *a = nullptr;
  auto fill = [&]() -> ErrorBlock * {
    bool stopped = false;
    int32_t word = colour;
    return samples_inside(
        poly.at, poly.count, 256, &crossings,
        [&](int64_t x, int64_t y) {
          if (x >= 0 && x < width && y >= 0 && y < height)
            words[x + (height - 1 - y) * (int64_t)width] = word;
          return false;
        },
        &stopped);
  };
  for (int32_t op; !e && (op = pl_read(&cursor, &a)) != PL_END;) {
    switch (op) {
      case PL_COLOUR:
        colour = a[0];
        break;
      case PL_PATH_START:
        poly.count = 0;
        break;
      case PL_MOVE:
      case PL_LINE:
        current = DPoint{(double)a[0], (double)a[1]};
        e = grow_push(&poly, current);
        break;
      case PL_CURVE: {
        DPoint end = {(double)a[4], (double)a[5]};
        e = flatten_fine(current, DPoint{(double)a[0], (double)a[1]},
                         DPoint{(double)a[2], (double)a[3]}, end, &poly);
        if (!e) e = grow_push(&poly, end);
        current = end;
        break;
      }
      case PL_PATH_FILL:
        e = fill();
        poly.count = 0;
        break;
    }
  }
  grow_free(&poly);
  grow_free(&crossings);
  return e;
}
