#include "engine/exact.h"

#include <algorithm>
#include <cmath>

#include "engine/holes.h"
#include "services/memblock.h"

namespace {

// The step in which a scratch array grows: at least 4 KB, and at least what
// it already needs, so a growing array doubles (a few moves however long)
// and one that held much more than it needs now gives the rest back.
int64_t growth_step(int64_t bytes) { return bytes > 4096 ? bytes : 4096; }

// Makes a scratch block hold at least bytes, and never gives any back. The
// scratch blocks are used again for every region, span and pass, which ask
// for very different sizes in turn (the centre pass and the fine pass of a
// span most of all); a block cut down at one call and grown again at the
// next went back to the system every time (a picture of 4096 x 1 pixels in
// runs of three: 5400 remaps, most of the 5.6 s of its exact trace). They
// are freed with the trace's work.
template <class T>
ErrorBlock *reserve_scratch(T **anchor, int64_t bytes) {
  void *block = *anchor;
  int64_t size = 0;
  memblock_size(&block, &size);
  if (size >= bytes) return nullptr;
  return memblock_reserve(anchor, bytes, growth_step(bytes));
}

struct Region {
  int32_t first;   // pixel index x + y * width (tracer y) of its first pixel in scan order
  int32_t colour;  // palette index
  int32_t pixels;
};

struct DPoint {
  double x, y;
};

// One side of a polygon, from point a to the next point b, with the sample
// rows it may cross: a row whose centre line is between a.y and b.y lies in
// [first_row, last_row], which is one row wider on each side than needed so
// that rounding in its computation can never leave a crossing out.
struct Edge {
  DPoint a, b;
  int64_t first_row, last_row;
  int64_t next;  // the next side with the same first row, -1 after the last
};

// Scratch blocks of samples_inside, kept from one call to the next.
struct SampleWork {
  Edge *edges;        // owned MemBlock: the polygon's sides that are not level
  int64_t *row_head;  // owned MemBlock: per row, the first side starting there, or -1
  int64_t *active;    // owned MemBlock: indices of the sides the row sweep holds
  DPoint *crossings;  // owned MemBlock: x and direction (+1 up, -1 down) in one row
};

void sample_work_free(SampleWork *sw) {
  memblock_free(&sw->edges);
  memblock_free(&sw->row_head);
  memblock_free(&sw->active);
  memblock_free(&sw->crossings);
}

// Calls found(x, y) for every sample point ((x + 0.5) * step, (y + 0.5) *
// step) in 1/256 pixel, tracer y, inside the closed polygon by the non-zero
// rule (a step of 256: the pixel centres), row by row from the bottom and
// left to right in a row; stops, with *stopped set, when found returns true.
//
// The rows are swept with the sides listed by the row where they start, so
// a row looks only at the sides near it: the time grows with the sides, the
// rows and the samples found, not with sides times rows, which a long span
// with a tall outline behind it would make quadratic. A side's crossing with
// a row is computed as a + (cy - a.y) * (b - a) / (b.y - a.y) from its own
// two points in polygon order, whatever the order of the sweep, and sides
// crossing at the same x leave no sample between them, so the samples found
// do not depend on the order in which a row meets its sides.
template <class Found>
ErrorBlock *samples_inside(const DPoint *p, int64_t n, int32_t step, SampleWork *sw, Found found,
                           bool *stopped) {
  const double half = step / 2.0;
  *stopped = false;
  if (n < 3) return nullptr;
  double min_y = p[0].y, max_y = p[0].y;
  for (int64_t i = 1; i < n; i++) {
    min_y = std::min(min_y, p[i].y);
    max_y = std::max(max_y, p[i].y);
  }
  const int64_t row_first = (int64_t)std::ceil((min_y - half) / step);
  const int64_t row_last = (int64_t)std::floor((max_y - half) / step);
  if (row_first > row_last) return nullptr;
  const int64_t rows = row_last - row_first + 1;
  const int64_t edge_bytes = n * (int64_t)sizeof(Edge);
  ErrorBlock *e = reserve_scratch(&sw->edges, edge_bytes);
  if (!e) e = reserve_scratch(&sw->row_head, rows * 8);
  if (!e) e = reserve_scratch(&sw->active, n * 8);
  if (!e) e = reserve_scratch(&sw->crossings, n * 16);
  if (e) return e;

  Edge *edges = sw->edges;
  int64_t *head = sw->row_head;
  for (int64_t r = 0; r < rows; r++) head[r] = -1;
  int64_t edge_count = 0;
  for (int64_t i = 0; i < n; i++) {
    DPoint a = p[i], b = p[i + 1 < n ? i + 1 : 0];
    if (a.y == b.y) continue;  // a level side crosses no row
    double low = std::min(a.y, b.y), high = std::max(a.y, b.y);
    // Crossed rows: low <= row * step + half < high.
    int64_t first = std::max((int64_t)std::ceil((low - half) / step) - 1, row_first);
    int64_t last = std::min((int64_t)std::ceil((high - half) / step), row_last);
    if (first > last) continue;
    edges[edge_count] = Edge{a, b, first, last, head[first - row_first]};
    head[first - row_first] = edge_count++;
  }

  int64_t active = 0;
  for (int64_t row = row_first; row <= row_last; row++) {
    for (int64_t k = head[row - row_first]; k >= 0; k = edges[k].next) sw->active[active++] = k;
    if (active == 0) continue;
    const double cy = (double)row * step + half;
    int64_t count = 0;
    for (int64_t k = 0; k < active;) {
      const Edge &edge = edges[sw->active[k]];
      if (edge.last_row < row) {
        sw->active[k] = sw->active[--active];
        continue;
      }
      k++;
      DPoint a = edge.a, b = edge.b;
      if ((a.y <= cy) == (b.y <= cy)) continue;
      double x = a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y);
      sw->crossings[count++] = DPoint{x, b.y > a.y ? 1.0 : -1.0};
    }
    DPoint *c = sw->crossings;
    std::sort(c, c + count, [](const DPoint &l, const DPoint &r) { return l.x < r.x; });
    int winding = 0;
    for (int64_t i = 0; i + 1 < count; i++) {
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

// The number of points flatten_fine makes for the cubic, p3 left out.
int64_t fine_steps(DPoint p0, DPoint c1, DPoint c2, DPoint p3) {
  // Square roots, not hypot: sqrt is exactly rounded in every C library,
  // so every platform samples the same points and decides the same.
  auto distance = [](DPoint a, DPoint b) {
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
  };
  double length = distance(p0, c1) + distance(c1, c2) + distance(c2, p3);
  int64_t steps = (int64_t)(length / 16) + 4;
  return steps > 1 << 16 ? 1 << 16 : steps;
}

// The cubic from p0 through controls c1, c2 to p3, as fine_steps points
// about 1/16 pixel apart (p3 left out), written from out[0] on.
void flatten_fine(DPoint p0, DPoint c1, DPoint c2, DPoint p3, int64_t steps, DPoint *out) {
  for (int64_t i = 0; i < steps; i++) {
    double t = (double)i / steps, s = 1 - t;
    double a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, d = t * t * t;
    out[i] = DPoint{a * p0.x + b * c1.x + c * c2.x + d * p3.x,
                    a * p0.y + b * c1.y + c * c2.y + d * p3.y};
  }
}

DPoint dp(OutlinePoint p) { return DPoint{(double)p.x, (double)p.y}; }

// Everything one exact trace owns. Each array is a MemBlock with the count
// of entries in use beside it.
struct ExactWork {
  const BitmapFrame *frame;
  int32_t width, height;
  int32_t *label;  // region number per pixel, x + y * width (tracer y)
  Region *regions;
  int32_t region_count;
  int32_t *stack;  // pixels the labelling has still to look round
  int64_t stack_count;
  OutlinePoint *outline;  // the region being traced, closed: last point = first
  int64_t outline_count;
  DPoint *poly;  // scratch for span checks
  int64_t poly_count;
  DPoint *moved;  // pixels (x, y) of the samples a span moves, one entry per sample
  int64_t moved_count;
  SampleWork samples;
  PathList fitted;  // scratch: one region's fitted path (a part: its words are owned)
  // With transparent entries only: the holes, a transparent region's
  // outline (a part), and one bit per pixel as label, set where the pixel's
  // right edge is on its region's outer outline (so the pixel to its right
  // lies outside it).
  HoleWork holes;
  PathList hole;
  uint8_t *outer_right;  // owned MemBlock, or null
};

int32_t pixel_index(const ExactWork *w, int32_t x, int32_t y) {
  return frame_pixel(x, w->height - 1 - y, w->frame);
}

bool in_region(const ExactWork *w, int32_t x, int32_t y, int32_t r) {
  if ((uint32_t)x >= (uint32_t)w->width || (uint32_t)y >= (uint32_t)w->height) return false;
  return w->label[(int64_t)y * w->width + x] == r;
}

ErrorBlock *push_pixel(ExactWork *w, int32_t at) {
  const int64_t bytes = (w->stack_count + 1) * 4;
  ErrorBlock *e = reserve_scratch(&w->stack, bytes);
  if (!e) w->stack[w->stack_count++] = at;
  return e;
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
      const int32_t r = w->region_count;
      int32_t k = pixel_index(w, x, y);
      Region region = {(int32_t)at, k, 0};
      w->label[at] = r;
      w->stack_count = 0;
      if ((e = push_pixel(w, (int32_t)at))) return e;
      while (w->stack_count > 0) {
        int32_t i = w->stack[--w->stack_count];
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
          if ((e = push_pixel(w, j))) return e;
        }
      }
      const int64_t bytes = (int64_t)(r + 1) * (int64_t)sizeof(Region);
      if ((e = memblock_reserve(&w->regions, bytes, growth_step(bytes)))) return e;
      w->regions[w->region_count++] = region;
    }
  }
  return nullptr;
}

ErrorBlock *push_outline(ExactWork *w, int32_t x, int32_t y) {
  const int64_t bytes = (w->outline_count + 1) * (int64_t)sizeof(OutlinePoint);
  ErrorBlock *e = reserve_scratch(&w->outline, bytes);
  if (!e) w->outline[w->outline_count++] = OutlinePoint{x * 256, y * 256};
  return e;
}

// Follows region r's outer boundary along pixel edges, clockwise (y up),
// from the top-left corner of its first pixel, into w->outline (in 1/256
// pixel, the start repeated at the end). Pixels meeting only at a corner
// are kept apart, as the 4-connected labelling has them.
ErrorBlock *follow_edges(ExactWork *w, int32_t r) {
  static const int32_t DX[4] = {1, 0, -1, 0};  // right, down, left, up: clockwise
  static const int32_t DY[4] = {0, -1, 0, 1};
  const Region &region = w->regions[r];
  const int32_t sx = region.first % w->width, sy = region.first / w->width + 1;
  int32_t x = sx, y = sy, d = 0;
  w->outline_count = 0;
  ErrorBlock *e = push_outline(w, x, y);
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
    if (d == 1 && w->outer_right) {
      // Down the edge at x, the region on its west: pixel (x - 1, y - 1).
      int64_t b = (int64_t)(y - 1) * w->width + x - 1;
      w->outer_right[b >> 3] = (uint8_t)(w->outer_right[b >> 3] | (1 << (b & 7)));
    }
    x += DX[d];
    y += DY[d];
    e = push_outline(w, x, y);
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
  const OutlinePoint *p = w->outline;
  // The span, then the outline points back from j to i + 1.
  DPoint c1 = {0, 0}, c2 = {0, 0};
  int64_t steps = 1;
  if (controls) {
    c1 = DPoint{(double)controls[0], (double)controls[1]};
    c2 = DPoint{(double)controls[2], (double)controls[3]};
    steps = fine_steps(dp(p[i]), c1, c2, dp(p[j]));
  }
  const int64_t bytes = (steps + j - i) * (int64_t)sizeof(DPoint);
  ErrorBlock *e = reserve_scratch(&w->poly, bytes);
  if (e) return e;
  if (controls)
    flatten_fine(dp(p[i]), c1, c2, dp(p[j]), steps, w->poly);
  else
    w->poly[0] = dp(p[i]);
  w->poly_count = steps;
  for (int64_t k = j; k > i; k--) w->poly[w->poly_count++] = dp(p[k]);
  // First the pixel centres: one moved is a pixel of the wrong colour.
  bool stopped = false;
  e = samples_inside(
      w->poly, w->poly_count, 256, &w->samples, [](int64_t, int64_t) { return true; }, &stopped);
  if (e || stopped) {
    *keeps = false;
    return e;
  }
  // Then a finer grid, for slivers that move part of a pixel: anti-aliased,
  // such a pixel is drawn in a blend of two colours.
  w->moved_count = 0;
  e = samples_inside(
      w->poly, w->poly_count, 256 / EXACT_SAMPLES, &w->samples,
      [w](int64_t x, int64_t y) {
        int64_t px = x >= 0 ? x / EXACT_SAMPLES : -((-x + EXACT_SAMPLES - 1) / EXACT_SAMPLES);
        int64_t py = y >= 0 ? y / EXACT_SAMPLES : -((-y + EXACT_SAMPLES - 1) / EXACT_SAMPLES);
        const int64_t need = (w->moved_count + 1) * (int64_t)sizeof(DPoint);
        if (reserve_scratch(&w->moved, need)) return true;
        w->moved[w->moved_count++] = DPoint{(double)px, (double)py};
        return false;
      },
      &stopped);
  if (!e && stopped) e = error_raise(ERR_MEMORY);
  if (e) return e;
  DPoint *m = w->moved;
  std::sort(m, m + w->moved_count, [](const DPoint &l, const DPoint &r) {
    return l.y < r.y || (l.y == r.y && l.x < r.x);
  });
  int32_t most = 0;
  for (int64_t k = 0, run = 0; k < w->moved_count; k++) {
    run = (k > 0 && m[k].x == m[k - 1].x && m[k].y == m[k - 1].y) ? run + 1 : 1;
    if (run > most) most = (int32_t)run;
  }
  *keeps = most < EXACT_MOVED_SAMPLES;
  return e;
}

// Fits the outline in w->outline and appends region r's path to list: each
// span the fit gives, or the pixel edges where the span would move a pixel.
ErrorBlock *put_fitted(ExactWork *w, double error_setting, PathList *list) {
  const OutlinePoint *p = w->outline;
  const int64_t n = w->outline_count;
  pl_part_empty(&w->fitted);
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
  if (w->outline_count > INT32_MAX) return error_raise(ERR_MEMORY);
  int32_t mark = pl_mark(list);
  int32_t word = colours->words[w->regions[r].colour] & ~0xFF;
  e = pl_colour(word, word, list);
  if (!e) e = pl_path_start(list);
  if (!e && w->regions[r].pixels < EXACT_SMALL_REGION_PX) {
    e = pl_move(w->outline[0].x, w->outline[0].y, list);
    if (!e) e = put_edges(w->outline, 0, w->outline_count - 1, list);
  } else if (!e) {
    e = put_fitted(w, settings->error_setting, list);
  }
  if (!e) e = pl_path_fill(list);
  const TraceCallbacks *cb = settings->callbacks;
  if (!e && cb && cb->draw_new_paths) e = cb->draw_new_paths(cb->user, list, mark);
  return e;
}

// Numbers region r for the holes from the region left of its first pixel;
// a transparent region is walked, fitted as any other, and cut from the
// paths around it.
ErrorBlock *note_region(ExactWork *w, int32_t r, const TraceSettings *settings, bool small,
                        bool transparent) {
  const int32_t first = w->regions[r].first;
  int32_t left = -1;
  bool inside = false;
  if (first % w->width > 0) {
    // Walked already unless small, and a small region has no hole.
    left = w->label[first - 1];
    inside = w->regions[left].pixels >= EXACT_SMALL_REGION_PX &&
             !((w->outer_right[(first - 1) >> 3] >> ((first - 1) & 7)) & 1);
  }
  int32_t number = 0;
  ErrorBlock *e = hole_add_region(&w->holes, left, inside, !small && !transparent, &number);
  if (e || !transparent) return e;
  if ((e = follow_edges(w, r))) return e;
  if (w->outline_count > INT32_MAX) return error_raise(ERR_MEMORY);
  pl_part_empty(&w->hole);
  if (small) {
    e = pl_move(w->outline[0].x, w->outline[0].y, &w->hole);
    if (!e) e = put_edges(w->outline, 0, w->outline_count - 1, &w->hole);
  } else {
    e = put_fitted(w, settings->error_setting, &w->hole);
  }
  if (!e) e = hole_cut(&w->holes, number, &w->hole, 0);
  return e;
}

ErrorBlock *exact_regions(ExactWork *w, const TraceJob *job, int32_t *cancelled) {
  ErrorBlock *e = label_regions(w);
  if (!e) e = pl_part_start(&w->fitted);
  if (e) return e;
  hole_work_start(&w->holes, job->frame);
  if (w->holes.active) {
    const int64_t pixels = (int64_t)w->width * w->height;
    e = memblock_alloc(&w->outer_right, ((pixels + 7) / 8 + 3) & ~(int64_t)3);
    if (!e) e = pl_part_start(&w->hole);
    if (e) return e;
  }
  const TraceCallbacks *cb = job->settings->callbacks;
  // Fitted regions in scan order (an enclosing region always comes before
  // what it encloses), then the small ones, which enclose nothing. The
  // transparent ones, small or not, are numbered and cut in the first pass.
  bool stopped = false;
  for (int pass = 0; pass < 2 && !stopped; pass++) {
    for (int32_t r = 0; r < w->region_count; r++) {
      bool small = w->regions[r].pixels < EXACT_SMALL_REGION_PX;
      bool transparent = w->holes.active && hole_transparent(&w->holes, w->regions[r].colour);
      if (pass == 0 && w->holes.active &&
          (e = note_region(w, r, job->settings, small, transparent)))
        return e;
      if (small != (pass == 1) || transparent) continue;
      if ((e = put_region(w, r, job->colours, job->settings, job->list))) return e;
      if (cb && cb->cancel_requested && cb->cancel_requested(cb->user)) {
        *cancelled = 1;
        stopped = true;
        break;
      }
    }
  }
  // A cancelled trace keeps its paths whole, holes and all.
  return hole_apply(&w->holes, job->list);
}

ErrorBlock *exact_scan(const TraceJob *job, int32_t *cancelled) {
  // Pixel indices and region numbers are int32: a picture of more pixels is
  // more than this trace can hold.
  if ((int64_t)job->frame->width * job->frame->height >= INT32_MAX) return error_raise(ERR_MEMORY);
  ExactWork work = {};
  work.frame = job->frame;
  work.width = job->frame->width;
  work.height = job->frame->height;
  ErrorBlock *e = exact_regions(&work, job, cancelled);
  memblock_free(&work.label);
  memblock_free(&work.regions);
  memblock_free(&work.stack);
  memblock_free(&work.outline);
  memblock_free(&work.poly);
  memblock_free(&work.moved);
  sample_work_free(&work.samples);
  pl_part_free(&work.fitted);
  pl_part_free(&work.hole);
  hole_work_free(&work.holes);
  memblock_free(&work.outer_right);
  return e;
}

}  // namespace

ErrorBlock *exact_trace(TracerDocument *doc, const TraceSettings *settings, int32_t *cancelled) {
  return trace_run(doc, settings, exact_scan, cancelled);
}

ErrorBlock *exact_sample_centres(const PathList *list, int32_t width, int32_t height,
                                 int32_t *words) {
  for (int64_t i = 0; i < (int64_t)width * height; i++) words[i] = -1;
  DPoint *poly = nullptr;  // owned MemBlock: the path being read, as a polygon
  int64_t count = 0;
  SampleWork samples = {};
  ErrorBlock *e = nullptr;
  int32_t colour = 0;
  DPoint current = {0, 0};
  DPoint figure = {0, 0};  // the first point of the figure being read
  PlCursor cursor = {list, 0};
  const int32_t *a = nullptr;
  // Room for more points at the end of the polygon.
  auto room = [&](int64_t more) {
    const int64_t bytes = (count + more) * (int64_t)sizeof(DPoint);
    return memblock_reserve(&poly, bytes, growth_step(bytes));
  };
  for (int32_t op; !e && (op = pl_read(&cursor, &a)) != PL_END;) {
    switch (op) {
      case PL_COLOUR:
        colour = a[0];
        break;
      case PL_PATH_START:
        count = 0;
        break;
      case PL_MOVE:
        // A later figure (a hole): close the one before and go back to the
        // path's first point, so the way to the new figure and back is
        // wound once each way and adds nothing.
        if (count > 0 && !(e = room(2))) {
          poly[count++] = figure;
          poly[count++] = poly[0];
        }
        figure = current = DPoint{(double)a[0], (double)a[1]};
        if (!e && !(e = room(1))) poly[count++] = current;
        break;
      case PL_LINE:
        current = DPoint{(double)a[0], (double)a[1]};
        if (!(e = room(1))) poly[count++] = current;
        break;
      case PL_CURVE: {
        DPoint c1 = {(double)a[0], (double)a[1]}, c2 = {(double)a[2], (double)a[3]};
        DPoint end = {(double)a[4], (double)a[5]};
        int64_t steps = fine_steps(current, c1, c2, end);
        if ((e = room(steps + 1))) break;
        flatten_fine(current, c1, c2, end, steps, poly + count);
        count += steps;
        poly[count++] = end;
        current = end;
        break;
      }
      case PL_PATH_FILL: {
        if (count > 0 && !(e = room(1))) poly[count++] = figure;
        if (e) break;
        bool stopped = false;
        const int32_t word = colour;
        e = samples_inside(
            poly, count, 256, &samples,
            [&](int64_t x, int64_t y) {
              if (x >= 0 && x < width && y >= 0 && y < height)
                words[x + (height - 1 - y) * (int64_t)width] = word;
              return false;
            },
            &stopped);
        count = 0;
        break;
      }
    }
  }
  memblock_free(&poly);
  sample_work_free(&samples);
  return e;
}
