#include "formats/emf.h"

#include <cmath>
#include <cstring>
#include <numeric>

#include "engine/render.h"
#include "formats/outfile.h"
#include "graphics/gstate.h"
#include "graphics/units.h"
#include "services/memblock.h"

const EmfDisplay emf_model_display = {1920, 1440, 508, 381, 96, 96};

namespace {

enum {
  HEADER_BYTES = 108,      // ENHMETAHEADER up to and with szlMicrometers
  SIGNATURE = 0x464D4520,  // " EMF"
  MAX_HANDLES = 16,        // the renderer never holds more than 2 objects + 2 new
  STOCK = (int32_t)0x80000000,
  STOCK_WHITE_BRUSH = 0,
  STOCK_BLACK_PEN = 7,
  R2_COPYPEN_MODE = 13,
  TA_LEFT_TOP = 0,
  MM_ANISOTROPIC = 8,  // SetMapMode: window and viewport extents set freely
};

struct Rect {
  int32_t left, top, right, bottom;  // empty when right < left
};

const Rect EMPTY_RECT = {0, 0, -1, -1};

void rect_add(Rect *r, const Rect &add) {
  if (add.right < add.left) return;
  if (r->right < r->left) {
    *r = add;
    return;
  }
  if (add.left < r->left) r->left = add.left;
  if (add.top < r->top) r->top = add.top;
  if (add.right > r->right) r->right = add.right;
  if (add.bottom > r->bottom) r->bottom = add.bottom;
}

void rect_add_point(Rect *r, int32_t x, int32_t y) { rect_add(r, Rect{x, y, x, y}); }

}  // namespace

struct EmfWriter {
  OutBuffer out;
  char path[260];
  GraphicsState *state;  // owned: the identity-mapped state of the recording
  RenderTarget target;
  int32_t records;
  // Object table as a metafile device keeps it: index 0 is the metafile
  // itself, new objects take the lowest free index.
  uint8_t handle_used[MAX_HANDLES];
  int32_t live_handles;  // including index 0
  int32_t max_handles;   // the header's nHandles
  int32_t table_full;    // an object found no index: the file is not written
  int32_t brush;         // index of the brush made last, 0 for none
  int32_t pen;
  uint32_t colour;  // 0x00BBGGRR of the last colour setting
  int32_t in_path;
  int32_t cur_x, cur_y;
  Rect path_box;  // points of the open path
  Rect bounds;    // what was drawn, for the header
  int32_t width, height;
  // The mapping of the picture's logical units onto the display's pixels:
  // a logical x is x * view_x / window_x pixels (the same for y).
  int64_t window_x, window_y, view_x, view_y;
  EmfDisplay display;
  uint32_t flags;  // EMF_SKIP_END_PIXELS
};

namespace {

// v * num / den rounded down, for any sign; den > 0.
int32_t scale_down(int64_t v, int64_t num, int64_t den) {
  int64_t p = v * num;
  int64_t q = p / den;
  if (p % den != 0 && p < 0) q--;
  return (int32_t)q;
}

// A box of logical units in the display's pixels, as a metafile device keeps
// the bounds of what was drawn.
Rect to_device(const EmfWriter *w, const Rect &box) {
  if (box.right < box.left) return box;
  return Rect{scale_down(box.left, w->view_x, w->window_x),
              scale_down(box.top, w->view_y, w->window_y),
              scale_down(box.right, w->view_x, w->window_x),
              scale_down(box.bottom, w->view_y, w->window_y)};
}

void record(EmfWriter *w, uint32_t type, const uint32_t *params, int count) {
  outbuf_put_u32(&w->out, type);
  outbuf_put_u32(&w->out, 8 + 4 * (uint32_t)count);
  for (int i = 0; i < count; i++) outbuf_put_u32(&w->out, params[i]);
  w->records++;
}

void record1(EmfWriter *w, uint32_t type, uint32_t a) { record(w, type, &a, 1); }

void record2(EmfWriter *w, uint32_t type, int32_t a, int32_t b) {
  uint32_t p[2] = {(uint32_t)a, (uint32_t)b};
  record(w, type, p, 2);
}

int32_t handle_add(EmfWriter *w) {
  int32_t i = 1;
  while (i < MAX_HANDLES && w->handle_used[i]) i++;
  if (i == MAX_HANDLES) {
    // Index 0 names the metafile itself, so no record may use it for an
    // object. The renderer deletes each pair as it makes the next, so the
    // table never fills; if it ever did, emf_end refuses the file.
    w->table_full = 1;
    return 0;
  }
  w->handle_used[i] = 1;
  w->live_handles++;
  if (w->live_handles > w->max_handles) w->max_handles = w->live_handles;
  return i;
}

void handle_delete(EmfWriter *w, int32_t index) {
  if (index <= 0) return;
  record1(w, EMFREC_DELETEOBJECT, (uint32_t)index);
  w->handle_used[index] = 0;
  w->live_handles--;
}

// CreateSolidBrush and CreatePen (PS_SOLID, width 0) of the colour, each
// selected and the one made before deleted, as the graphics state does it.
void emf_colour(void *context, uint32_t colour_word) {
  EmfWriter *w = (EmfWriter *)context;
  uint32_t colour = colour_word >> 8;
  w->colour = colour;
  gstate_remember_colour(colour);
  record1(w, EMFREC_SETROP2, R2_COPYPEN_MODE);

  int32_t brush = handle_add(w);
  uint32_t brush_params[4] = {(uint32_t)brush, 0 /* BS_SOLID */, colour, 0};
  record(w, EMFREC_CREATEBRUSHINDIRECT, brush_params, 4);
  record1(w, EMFREC_SELECTOBJECT, (uint32_t)brush);
  handle_delete(w, w->brush);
  w->brush = brush;

  int32_t pen = handle_add(w);
  uint32_t pen_params[5] = {(uint32_t)pen, 0 /* PS_SOLID */, 0, 0, colour};
  record(w, EMFREC_CREATEPEN, pen_params, 5);
  record1(w, EMFREC_SELECTOBJECT, (uint32_t)pen);
  handle_delete(w, w->pen);
  w->pen = pen;
}

void emf_fill_mode(void *context, int32_t mode) {
  record1((EmfWriter *)context, EMFREC_SETPOLYFILLMODE, (uint32_t)mode);
}

void emf_begin_path(void *context) {
  EmfWriter *w = (EmfWriter *)context;
  record(w, EMFREC_BEGINPATH, nullptr, 0);
  w->in_path = 1;
  w->path_box = EMPTY_RECT;
}

void emf_move(void *context, int32_t x, int32_t y) {
  EmfWriter *w = (EmfWriter *)context;
  record2(w, EMFREC_MOVETOEX, x, y);
  w->cur_x = x;
  w->cur_y = y;
  if (w->in_path) rect_add_point(&w->path_box, x, y);
}

void emf_line(void *context, int32_t x, int32_t y) {
  EmfWriter *w = (EmfWriter *)context;
  if (w->in_path) {
    if (w->path_box.right < w->path_box.left) rect_add_point(&w->path_box, w->cur_x, w->cur_y);
    rect_add_point(&w->path_box, x, y);
  }
  record2(w, EMFREC_LINETO, x, y);
  uint32_t pixel[3] = {(uint32_t)x, (uint32_t)y, w->colour};
  if (!(w->flags & EMF_SKIP_END_PIXELS)) record(w, EMFREC_SETPIXELV, pixel, 3);
  w->cur_x = x;
  w->cur_y = y;
}

// The extremes of one coordinate of a cubic Bezier over 0 <= t <= 1.
void bezier_range(double p0, double p1, double p2, double p3, double *low, double *high) {
  *low = p0 < p3 ? p0 : p3;
  *high = p0 < p3 ? p3 : p0;
  // Derivative a t^2 + b t + c, from B'(t) / 3.
  double a = -p0 + 3 * p1 - 3 * p2 + p3, b = 2 * (p0 - 2 * p1 + p2), c = p1 - p0;
  double roots[2];
  int n = 0;
  if (std::fabs(a) < 1e-12) {
    if (std::fabs(b) > 1e-12) roots[n++] = -c / b;
  } else {
    double d = b * b - 4 * a * c;
    if (d >= 0) {
      double s = std::sqrt(d);
      roots[n++] = (-b + s) / (2 * a);
      roots[n++] = (-b - s) / (2 * a);
    }
  }
  for (int i = 0; i < n; i++) {
    double t = roots[i];
    if (t <= 0 || t >= 1) continue;
    double u = 1 - t;
    double v = u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
    if (v < *low) *low = v;
    if (v > *high) *high = v;
  }
}

void emf_curve(void *context, const int32_t points[6]) {
  EmfWriter *w = (EmfWriter *)context;
  bool short_points = true;
  for (int i = 0; i < 6; i++)
    if (points[i] < -32768 || points[i] > 32767) short_points = false;

  // Inside a path the record's bounds are left empty, as a metafile device
  // leaves them; the path's fill record carries them instead.
  Rect box = EMPTY_RECT;
  if (w->in_path) {
    double lx, hx, ly, hy;
    bezier_range(w->cur_x, points[0], points[2], points[4], &lx, &hx);
    bezier_range(w->cur_y, points[1], points[3], points[5], &ly, &hy);
    rect_add(&w->path_box, Rect{(int32_t)std::lround(lx), (int32_t)std::lround(ly),
                                (int32_t)std::lround(hx), (int32_t)std::lround(hy)});
  } else {
    rect_add_point(&box, w->cur_x, w->cur_y);
    for (int i = 0; i < 3; i++) rect_add_point(&box, points[2 * i], points[2 * i + 1]);
    box = to_device(w, box);
    rect_add(&w->bounds, box);
  }

  uint32_t type = short_points ? EMFREC_POLYBEZIERTO16 : EMFREC_POLYBEZIERTO;
  uint32_t size = 8 + 16 + 4 + (short_points ? 12 : 24);
  outbuf_put_u32(&w->out, type);
  outbuf_put_u32(&w->out, size);
  outbuf_put_u32(&w->out, (uint32_t)box.left);
  outbuf_put_u32(&w->out, (uint32_t)box.top);
  outbuf_put_u32(&w->out, (uint32_t)box.right);
  outbuf_put_u32(&w->out, (uint32_t)box.bottom);
  outbuf_put_u32(&w->out, 3);
  if (short_points) {
    for (int i = 0; i < 6; i += 2)
      outbuf_put_u32(&w->out, ((uint32_t)points[i] & 0xFFFF) | ((uint32_t)points[i + 1] << 16));
  } else {
    for (int i = 0; i < 6; i++) outbuf_put_u32(&w->out, (uint32_t)points[i]);
  }
  w->records++;
  w->cur_x = points[4];
  w->cur_y = points[5];
}

void emf_end_path(void *context) {
  EmfWriter *w = (EmfWriter *)context;
  record(w, EMFREC_CLOSEFIGURE, nullptr, 0);
  record(w, EMFREC_ENDPATH, nullptr, 0);
  w->in_path = 0;
  // GDI takes these bounds from the region the path encloses: a path
  // without area gives an empty region, whose box is all zeros.
  Rect box = to_device(w, w->path_box);
  if (box.right >= box.left && (box.right == box.left || box.bottom == box.top))
    box = Rect{0, 0, 0, 0};
  uint32_t p[4] = {(uint32_t)box.left, (uint32_t)box.top, (uint32_t)box.right,
                   (uint32_t)box.bottom};
  record(w, (w->flags & EMF_FILL_ONLY) ? EMFREC_FILLPATH : EMFREC_STROKEANDFILLPATH, p, 4);
  rect_add(&w->bounds, box);
  w->path_box = EMPTY_RECT;
}

// Code page 1252 bytes 0x80 to 0x9F as UTF-16; the rest of the code page is
// the same number in both.
const uint16_t CP1252_HIGH[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void put_u16(OutBuffer *out, uint16_t v) {
  uint8_t b[2] = {(uint8_t)v, (uint8_t)(v >> 8)};
  outbuf_put(out, b, 2);
}

void put_header_at(EmfWriter *w, int64_t offset, uint32_t value) {
  if (w->out.failed || offset + 4 > w->out.used) return;
  uint8_t *b = w->out.bytes + offset;
  b[0] = (uint8_t)value;
  b[1] = (uint8_t)(value >> 8);
  b[2] = (uint8_t)(value >> 16);
  b[3] = (uint8_t)(value >> 24);
}

}  // namespace

void emf_picture_size(int32_t width_px, int32_t height_px, int32_t x_dpi, int32_t y_dpi,
                      const EmfDisplay *display, int32_t *width_units, int32_t *height_units) {
  // A negative resolution (a hostile file) is as good as none.
  if (x_dpi <= 0) x_dpi = display->dpi_x;
  if (y_dpi <= 0) y_dpi = display->dpi_y;
  int64_t w = x_dpi ? (int64_t)width_px * 180 / x_dpi : 0;
  int64_t h = y_dpi ? (int64_t)height_px * 180 / y_dpi : 0;
  *width_units = (w > INT32_MAX || w < INT32_MIN) ? 0 : (int32_t)w;
  *height_units = (h > INT32_MAX || h < INT32_MIN) ? 0 : (int32_t)h;
}

void emf_frame(int32_t width, int32_t height, int32_t *frame_x, int32_t *frame_y) {
  // One toolkit unit is 1/180 inch, 2540/180 = 127/9 hundredths of a mm.
  int64_t x = (int64_t)width * 127 / 9, y = (int64_t)height * 127 / 9;
  *frame_x = x > INT32_MAX ? INT32_MAX : (int32_t)x;
  *frame_y = y > INT32_MAX ? INT32_MAX : (int32_t)y;
}

ErrorBlock *emf_begin(const char *path, int32_t width, int32_t height, int32_t window_x,
                      int32_t window_y, EmfWriter **writer, const char *description,
                      const EmfDisplay *display, uint32_t flags) {
  *writer = nullptr;
  size_t path_length = strlen(path);
  if (path_length >= sizeof(((EmfWriter *)nullptr)->path))
    return error_make(ERR_WRITE, "Cannot write %.200s: the path is too long", path);
  if (display->width_px <= 0 || display->height_px <= 0 || display->width_mm <= 0 ||
      display->height_mm <= 0)
    return error_make(ERR_WRITE, "The reference display has no size");
  // A picture smaller than one unit (a pixel at a very high resolution)
  // still gets a mapping.
  if (window_x < 1) window_x = 1;
  if (window_y < 1) window_y = 1;

  EmfWriter *w = nullptr;
  ErrorBlock *e = heap_alloc(&w, (int64_t)sizeof(EmfWriter));
  if (e) return e;
  memcpy(w->path, path, path_length + 1);
  w->width = width;
  w->height = height;
  // The picture's size is its own, width / 180 by height / 180 inch, as the
  // frame in 1/100 mm: players scale the frame onto the place they draw to
  // (at the display's pixels per mm), so the logical units are mapped onto
  // the display pixels the frame covers. The frame is rounded down; its
  // corners are both inside it, so it is frame + 1 hundredths of a mm wide,
  // (frame + 1) * width_px / (width_mm * 100) display pixels, and the
  // picture is scaled to fill that exactly, or its far edges would miss the
  // last pixels by a fraction. When that ratio does not fit 32 bits (a
  // picture of many thousand pixels), the plain one, a fraction of a pixel
  // off at the far edge, is used.
  int32_t frame_x, frame_y;
  emf_frame(width, height, &frame_x, &frame_y);
  int64_t exact[4] = {
      ((int64_t)frame_x + 1) * display->width_px, (int64_t)window_x * display->width_mm * 100,
      ((int64_t)frame_y + 1) * display->height_px, (int64_t)window_y * display->height_mm * 100};
  for (int i = 0; i < 4; i += 2) {
    int64_t g = std::gcd(exact[i], exact[i + 1]);
    if (g > 0) exact[i] /= g, exact[i + 1] /= g;
  }
  bool fits = exact[0] > 0 && exact[2] > 0;
  for (int64_t v : exact)
    if (v > INT32_MAX) fits = false;
  if (fits) {
    w->view_x = exact[0];
    w->window_x = exact[1];
    w->view_y = exact[2];
    w->window_y = exact[3];
  } else {
    w->window_x = window_x;
    w->window_y = window_y;
    w->view_x = (int64_t)frame_x * display->width_px / ((int64_t)display->width_mm * 100);
    w->view_y = (int64_t)frame_y * display->height_px / ((int64_t)display->height_mm * 100);
    if (w->view_x < 1) w->view_x = 1;
    if (w->view_y < 1) w->view_y = 1;
    if (w->view_x > INT32_MAX) w->view_x = INT32_MAX;
    if (w->view_y > INT32_MAX) w->view_y = INT32_MAX;
  }
  w->display = *display;
  w->flags = flags;
  w->live_handles = w->max_handles = 1;
  w->handle_used[0] = 1;
  w->bounds = EMPTY_RECT;
  w->path_box = EMPTY_RECT;
  w->target = RenderTarget{w,        emf_colour, emf_fill_mode, emf_begin_path,
                           emf_move, emf_line,   emf_curve,     emf_end_path};

  // Header with its description; counts and sizes are filled in at the end.
  size_t len1 = description ? strlen(description) : 0;
  size_t len2 = description ? strlen(description + len1 + 1) : 0;
  uint32_t chars = description ? (uint32_t)(len1 + len2 + 3) : 0;
  uint32_t text_bytes = (chars * 2 + 3) / 4 * 4;
  uint8_t zero[HEADER_BYTES] = {};
  outbuf_put(&w->out, zero, HEADER_BYTES);
  for (uint32_t i = 0; i < chars; i++) {
    // "name\0title\0\0": the third NUL is implied when the title is empty.
    uint8_t c = (i < len1 + len2 + 2) ? (uint8_t)description[i] : 0;
    put_u16(&w->out, c >= 0x80 && c < 0xA0 ? CP1252_HIGH[c - 0x80] : c);
  }
  if (chars * 2 < text_bytes) put_u16(&w->out, 0);
  w->records = 1;
  put_header_at(w, 0, EMFREC_HEADER);
  put_header_at(w, 4, HEADER_BYTES + text_bytes);
  put_header_at(w, 32, (uint32_t)frame_x);
  put_header_at(w, 36, (uint32_t)frame_y);
  put_header_at(w, 40, SIGNATURE);
  put_header_at(w, 44, 0x10000);
  put_header_at(w, 60, chars);
  put_header_at(w, 64, chars ? HEADER_BYTES : 0);
  put_header_at(w, 72, (uint32_t)display->width_px);
  put_header_at(w, 76, (uint32_t)display->height_px);
  put_header_at(w, 80, (uint32_t)display->width_mm);
  put_header_at(w, 84, (uint32_t)display->height_mm);
  put_header_at(w, 100, (uint32_t)display->width_mm * 1000);
  put_header_at(w, 104, (uint32_t)display->height_mm * 1000);

  // The recording's graphics state maps the caller's units one to one onto
  // logical units, y downward.
  e = gstate_begin_recording(&w->target, &w->state);
  if (e) {
    outbuf_free(&w->out);
    heap_free(&w);
    return e;
  }

  record1(w, EMFREC_SETMAPMODE, MM_ANISOTROPIC);
  record2(w, EMFREC_SETWINDOWEXTEX, (int32_t)w->window_x, (int32_t)w->window_y);
  record2(w, EMFREC_SETVIEWPORTEXTEX, (int32_t)w->view_x, (int32_t)w->view_y);
  record2(w, EMFREC_MOVETOEX, 0, 0);
  record1(w, EMFREC_SETTEXTALIGN, TA_LEFT_TOP);
  *writer = w;
  return nullptr;
}

namespace {

// emf_end, with the bytes moved into *keep when it is given (the path is
// then not written), else put in place at the writer's path.
ErrorBlock *end_recording(ErrorBlock *earlier, EmfWriter *w, OutBuffer *keep) {
  if (!w) return earlier;
  // Put back the stock objects a fresh device holds and delete what the
  // drawing made, as the graphics state's restore does.
  if (w->brush) {
    record1(w, EMFREC_SELECTOBJECT, (uint32_t)(STOCK | STOCK_WHITE_BRUSH));
    handle_delete(w, w->brush);
  }
  if (w->pen) {
    record1(w, EMFREC_SELECTOBJECT, (uint32_t)(STOCK | STOCK_BLACK_PEN));
    handle_delete(w, w->pen);
  }
  gstate_end_recording(&w->state);

  uint32_t eof[3] = {0, 16, 20};  // no palette; offset of nSizeLast; record size
  record(w, EMFREC_EOF, eof, 3);

  put_header_at(w, 8, (uint32_t)w->bounds.left);
  put_header_at(w, 12, (uint32_t)w->bounds.top);
  put_header_at(w, 16, (uint32_t)w->bounds.right);
  put_header_at(w, 20, (uint32_t)w->bounds.bottom);
  put_header_at(w, 48, (uint32_t)w->out.used);
  put_header_at(w, 52, (uint32_t)w->records);
  put_header_at(w, 56, (uint32_t)w->max_handles);  // nHandles; sReserved stays 0

  ErrorBlock *e = nullptr;
  if (!earlier) {
    if (w->table_full) {
      e = error_make(ERR_WRITE, "The picture needs more than %d drawing objects at once",
                     MAX_HANDLES - 1);
    } else if (w->out.used > INT32_MAX) {
      e = error_make(ERR_WRITE, "The picture is too large to save");
    } else if (keep) {
      e = w->out.failed ? error_raise(ERR_MEMORY) : nullptr;
      if (!e) {
        *keep = w->out;
        w->out = OutBuffer{};
      }
    } else {
      e = outfile_replace(w->path, &w->out);
    }
  }
  outbuf_free(&w->out);
  heap_free(&w);
  return earlier ? earlier : e;
}

ErrorBlock *record_list(const char *path, OutBuffer *keep, const PathList *list, int32_t width,
                        int32_t height, const EmfDisplay *display, uint32_t flags) {
  static const char description[] = "Zarir\0";  // application name, empty picture name
  EmfWriter *writer = nullptr;
  ErrorBlock *e =
      emf_begin(path, width, height, width, height, &writer, description, display, flags);
  if (e) return e;
  pl_render(writer->state, 0, height, width, -height, list, 0);
  return end_recording(nullptr, writer, keep);
}

}  // namespace

ErrorBlock *emf_end(ErrorBlock *earlier, EmfWriter *w) {
  return end_recording(earlier, w, nullptr);
}

ErrorBlock *save_vector_emf(const char *path, const PathList *list, int32_t width, int32_t height,
                            const EmfDisplay *display, uint32_t flags) {
  return record_list(path, nullptr, list, width, height, display, flags);
}

ErrorBlock *emf_record(OutBuffer *out, const PathList *list, int32_t width, int32_t height,
                       const EmfDisplay *display, uint32_t flags) {
  return record_list("", out, list, width, height, display, flags);
}

namespace {

enum { POLYLINE_POINTS = 1024 };  // points gathered into one record at most

// Lines from the current point through the count points (x, y pairs) as one
// record; inside a path its bounds are left empty and the path's box grows,
// as for a curve.
void emf_polyline(EmfWriter *w, const int32_t *points, int32_t count) {
  if (count == 0) return;
  bool short_points = true;
  for (int32_t i = 0; i < 2 * count; i++)
    if (points[i] < -32768 || points[i] > 32767) short_points = false;
  if (w->path_box.right < w->path_box.left) rect_add_point(&w->path_box, w->cur_x, w->cur_y);
  for (int32_t i = 0; i < count; i++)
    rect_add_point(&w->path_box, points[2 * i], points[2 * i + 1]);
  outbuf_put_u32(&w->out, short_points ? EMFREC_POLYLINETO16 : EMFREC_POLYLINETO);
  outbuf_put_u32(&w->out, 8 + 16 + 4 + (uint32_t)count * (short_points ? 4 : 8));
  outbuf_put_u32(&w->out, (uint32_t)EMPTY_RECT.left);
  outbuf_put_u32(&w->out, (uint32_t)EMPTY_RECT.top);
  outbuf_put_u32(&w->out, (uint32_t)EMPTY_RECT.right);
  outbuf_put_u32(&w->out, (uint32_t)EMPTY_RECT.bottom);
  outbuf_put_u32(&w->out, (uint32_t)count);
  for (int32_t i = 0; i < count; i++) {
    if (short_points)
      outbuf_put_u32(&w->out,
                     ((uint32_t)points[2 * i] & 0xFFFF) | ((uint32_t)points[2 * i + 1] << 16));
    else {
      outbuf_put_u32(&w->out, (uint32_t)points[2 * i]);
      outbuf_put_u32(&w->out, (uint32_t)points[2 * i + 1]);
    }
  }
  w->records++;
  w->cur_x = points[2 * count - 2];
  w->cur_y = points[2 * count - 1];
}

}  // namespace

namespace {

ErrorBlock *record_exact(const char *path, OutBuffer *keep, const PathList *list, int32_t width_px,
                         int32_t height_px, int32_t width, int32_t height,
                         const EmfDisplay *display, uint32_t flags) {
  static const char description[] = "Zarir\0";
  if (width_px <= 0 || height_px <= 0 || width_px > INT32_MAX / 256 || height_px > INT32_MAX / 256)
    return error_make(ERR_WRITE, "The picture is too large to save");
  EmfWriter *w = nullptr;
  // One logical unit per 1/256 pixel, the list's own: every point is
  // written as it is, and the mapping scales the whole picture.
  const int32_t height_units = height_px * 256;
  ErrorBlock *e = emf_begin(path, width, height, width_px * 256, height_units, &w, description,
                            display, flags | EMF_FILL_ONLY);
  if (e) return e;
  emf_colour(w, 0);
  emf_fill_mode(w, RENDER_FILL_WINDING);
  // Runs of lines go out as polylines: a staircase of pixel edges is most
  // of what the exact trace draws.
  int32_t run[2 * POLYLINE_POINTS];
  int32_t run_count = 0;
  PlCursor cursor = {list, 0};
  const int32_t *a = nullptr;
  for (int32_t op; list && (op = pl_read(&cursor, &a)) != PL_END;) {
    int32_t p[6];
    if (op == PL_LINE && w->in_path) {
      run[2 * run_count] = a[0];
      run[2 * run_count + 1] = height_units - a[1];
      if (++run_count == POLYLINE_POINTS) {
        emf_polyline(w, run, run_count);
        run_count = 0;
      }
      continue;
    }
    emf_polyline(w, run, run_count);
    run_count = 0;
    switch (op) {
      case PL_COLOUR:
        emf_colour(w, (uint32_t)a[0]);
        break;
      case PL_PATH_START:
        emf_begin_path(w);
        break;
      case PL_MOVE:
        emf_move(w, a[0], height_units - a[1]);
        break;
      case PL_LINE:
        emf_line(w, a[0], height_units - a[1]);
        break;
      case PL_CURVE:
        for (int i = 0; i < 6; i += 2) {
          p[i] = a[i];
          p[i + 1] = height_units - a[i + 1];
        }
        emf_curve(w, p);
        break;
      case PL_PATH_FILL:
        emf_end_path(w);
        break;
    }
  }
  emf_polyline(w, run, run_count);
  // The header's bounds are in the display's pixels: the whole picture,
  // which the exact trace covers.
  w->bounds = to_device(w, Rect{0, 0, width_px * 256 - 1, height_units - 1});
  return end_recording(nullptr, w, keep);
}

}  // namespace

ErrorBlock *save_vector_emf_exact(const char *path, const PathList *list, int32_t width_px,
                                  int32_t height_px, int32_t width, int32_t height,
                                  const EmfDisplay *display, uint32_t flags) {
  return record_exact(path, nullptr, list, width_px, height_px, width, height, display, flags);
}

ErrorBlock *emf_record_exact(OutBuffer *out, const PathList *list, int32_t width_px,
                             int32_t height_px, int32_t width, int32_t height,
                             const EmfDisplay *display, uint32_t flags) {
  return record_exact("", out, list, width_px, height_px, width, height, display, flags);
}
