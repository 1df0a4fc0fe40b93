#include "formats/svg.h"

#include "engine/render.h"
#include "formats/outfile.h"
#include "gadgets/gstate.h"

namespace {

struct SvgWriter {
  OutBuffer out;
  uint32_t colour;  // 0x00BBGGRR
};

void svg_colour(void *context, uint32_t colour_word) {
  SvgWriter *w = (SvgWriter *)context;
  w->colour = colour_word >> 8;
  gstate_remember_colour(w->colour);
}

void svg_fill_mode(void *, int32_t) {}  // always non-zero, set on each path

void svg_begin_path(void *context) {
  SvgWriter *w = (SvgWriter *)context;
  unsigned r = w->colour & 0xFF, g = (w->colour >> 8) & 0xFF, b = (w->colour >> 16) & 0xFF;
  // The outline is one device pixel wide at any scale, like a width-0 pen.
  outbuf_printf(&w->out,
                "<path fill=\"#%02x%02x%02x\" stroke=\"#%02x%02x%02x\" stroke-width=\"1\" "
                "vector-effect=\"non-scaling-stroke\" fill-rule=\"nonzero\" d=\"",
                r, g, b, r, g, b);
}

void svg_move(void *context, int32_t x, int32_t y) {
  outbuf_printf(&((SvgWriter *)context)->out, "M%d %d", (int)x, (int)y);
}

void svg_line(void *context, int32_t x, int32_t y) {
  outbuf_printf(&((SvgWriter *)context)->out, "L%d %d", (int)x, (int)y);
}

void svg_curve(void *context, const int32_t p[6]) {
  outbuf_printf(&((SvgWriter *)context)->out, "C%d %d %d %d %d %d", (int)p[0], (int)p[1],
                (int)p[2], (int)p[3], (int)p[4], (int)p[5]);
}

void svg_end_path(void *context) { outbuf_put_text(&((SvgWriter *)context)->out, "Z\"/>\n"); }

}  // namespace

ErrorBlock *save_vector_svg(const char *path, const PathList *list, int32_t width,
                            int32_t height) {
  SvgWriter w = {};
  RenderTarget target = {&w,       svg_colour, svg_fill_mode, svg_begin_path,
                         svg_move, svg_line,   svg_curve,     svg_end_path};
  GraphicsState *state = nullptr;
  ErrorBlock *e = gstate_begin_recording(&target, &state);
  if (e) return e;

  outbuf_printf(&w.out,
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" "
                "width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
                (int)width, (int)height, (int)width, (int)height);
  pl_render(0, height, width, -height, list, 0);
  outbuf_put_text(&w.out, "</svg>\n");

  gstate_end_recording(&state);
  e = outfile_replace(path, &w.out);
  outbuf_free(&w.out);
  return e;
}
