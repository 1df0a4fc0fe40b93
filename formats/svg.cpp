#include "formats/svg.h"

#include <cstdio>

#include "formats/outfile.h"

namespace {

void put_point(OutBuffer *out, char op, int64_t x_units, int64_t y_units, int64_t height_units) {
  char x[SVG_NUMBER_BYTES], y[SVG_NUMBER_BYTES];
  svg_format_units(x_units, x);
  svg_format_units(height_units - y_units, y);
  if (op)
    outbuf_printf(out, "%c%s %s", op, x, y);
  else
    outbuf_printf(out, " %s %s", x, y);
}

}  // namespace

void svg_format_units(int64_t units, char *text) {
  uint64_t a = units < 0 ? (uint64_t)(-(units + 1)) + 1 : (uint64_t)units;
  // Digits by hand: the whole part may pass 32 bits, and not every C
  // library's printf knows a 64-bit conversion.
  char digits[32];
  int n = 0;
  uint64_t whole = a / 256;
  do {
    digits[n++] = (char)('0' + whole % 10);
    whole /= 10;
  } while (whole);
  char *t = text;
  if (units < 0) *t++ = '-';
  while (n) *t++ = digits[--n];
  // 1/256 = 0.00390625: the fraction in hundred-millionths is exact.
  uint32_t frac = (uint32_t)(a % 256) * 390625u;
  if (frac) {
    *t++ = '.';
    for (uint32_t place = 10000000; frac; place /= 10) {
      *t++ = (char)('0' + frac / place);
      frac %= place;
    }
  }
  *t = '\0';
}

ErrorBlock *save_vector_svg(const char *path, const PathList *list, int32_t width, int32_t height,
                            uint32_t flags) {
  OutBuffer out = {};
  ErrorBlock *e = svg_record(&out, list, width, height, flags);
  if (!e) e = outfile_replace(path, &out);
  outbuf_free(&out);
  return e;
}

ErrorBlock *svg_record(OutBuffer *buffer, const PathList *list, int32_t width, int32_t height,
                       uint32_t flags) {
  OutBuffer &out = *buffer;
  const int64_t height_units = (int64_t)height * 256;
  outbuf_printf(&out,
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" "
                "width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
                (int)width, (int)height, (int)width, (int)height);
  uint32_t colour = 0;  // 0x00BBGGRR
  bool open = false;
  PlCursor cursor = {list, 0};
  const int32_t *a = nullptr;
  for (int32_t op; list && (op = pl_read(&cursor, &a)) != PL_END;) {
    switch (op) {
      case PL_COLOUR:
        colour = (uint32_t)a[0] >> 8;
        break;
      case PL_PATH_START: {
        unsigned r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
        if (flags & SVG_NO_OUTLINE)
          outbuf_printf(&out, "<path fill=\"#%02x%02x%02x\" fill-rule=\"nonzero\" d=\"", r, g, b);
        else
          // The outline covers the hairline seams an anti-aliased edge leaves
          // between two regions drawn side by side.
          outbuf_printf(&out,
                        "<path fill=\"#%02x%02x%02x\" stroke=\"#%02x%02x%02x\" "
                        "stroke-width=\"1\" vector-effect=\"non-scaling-stroke\" "
                        "fill-rule=\"nonzero\" d=\"",
                        r, g, b, r, g, b);
        open = true;
        break;
      }
      case PL_MOVE:
        if (open) put_point(&out, 'M', a[0], a[1], height_units);
        break;
      case PL_LINE:
        if (open) put_point(&out, 'L', a[0], a[1], height_units);
        break;
      case PL_CURVE:
        if (!open) break;
        put_point(&out, 'C', a[0], a[1], height_units);
        put_point(&out, 0, a[2], a[3], height_units);
        put_point(&out, 0, a[4], a[5], height_units);
        break;
      case PL_PATH_FILL:
        if (open) outbuf_put_text(&out, "Z\"/>\n");
        open = false;
        break;
    }
  }
  // A list cut short inside a path still gives a well-formed document.
  if (open) outbuf_put_text(&out, "Z\"/>\n");
  outbuf_put_text(&out, "</svg>\n");
  if (!out.failed) return nullptr;
  outbuf_free(&out);
  return error_raise(ERR_MEMORY);
}
