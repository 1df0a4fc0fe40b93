#include "formats/svg.h"

#include <cassert>
#include <cstdio>

#include "formats/outfile.h"

namespace {

// 10^decimals for 0 to SVG_DECIMALS_EXACT.
int64_t power_of_ten(int32_t decimals) {
  int64_t p = 1;
  while (decimals-- > 0) p *= 10;
  return p;
}

// units / 256 pixels in steps of 10^-decimals, rounded half away from zero:
// integers, so the same on every platform. The whole pixels are scaled apart
// from the fraction, so even a picture of the tallest height the reader
// takes (y is flipped against it) stays inside 64 bits.
int64_t to_steps(int64_t units, int64_t scale) {
  int64_t a = units < 0 ? -units : units;
  int64_t v = a / 256 * scale + (a % 256 * scale + 128) / 256;
  return units < 0 ? -v : v;
}

// The path data of one region: the first point absolute, the rest relative
// to the point before, each rounded to the grid first so the relative steps
// never drift; a command letter only when it changes.
struct PathData {
  OutBuffer *out;
  int32_t decimals;
  int64_t scale;         // 10^decimals
  int64_t height_units;  // the bitmap's height in 1/256 pixel: y is flipped
  int64_t x, y;          // the current point, in steps
  char command;          // the last command letter written, 0 at the start
  bool after_number;     // a number was the last thing written
};

void put_number(PathData *d, int64_t v) {
  char text[48];
  char *t = text;
  uint64_t a = v < 0 ? (uint64_t)(-(v + 1)) + 1 : (uint64_t)v;
  // A minus sign separates numbers by itself.
  if (v < 0)
    *t++ = '-';
  else if (d->after_number)
    *t++ = ' ';
  uint64_t whole = a / (uint64_t)d->scale, fraction = a % (uint64_t)d->scale;
  // "0.5" is written ".5".
  if (whole || !fraction) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = (char)('0' + whole % 10);
      whole /= 10;
    } while (whole);
    while (n) *t++ = digits[--n];
  }
  if (fraction) {
    *t++ = '.';
    for (uint64_t place = (uint64_t)d->scale / 10; fraction; place /= 10) {
      *t++ = (char)('0' + fraction / place);
      fraction %= place;
    }
  }
  *t = '\0';
  outbuf_put_text(d->out, text);
  d->after_number = true;
}

void put_command(PathData *d, char command) {
  // A repeated l, h, v or c needs no letter; after M the implicit command
  // is an absolute line, so the first l is always written.
  if (command == d->command && command != 'M') return;
  char text[2] = {command, '\0'};
  outbuf_put_text(d->out, text);
  d->command = command;
  d->after_number = false;
}

void path_move(PathData *d, int32_t x_units, int32_t y_units) {
  d->x = to_steps(x_units, d->scale);
  d->y = to_steps(d->height_units - y_units, d->scale);
  put_command(d, 'M');
  put_number(d, d->x);
  put_number(d, d->y);
}

void path_line(PathData *d, int32_t x_units, int32_t y_units) {
  int64_t x = to_steps(x_units, d->scale), y = to_steps(d->height_units - y_units, d->scale);
  int64_t dx = x - d->x, dy = y - d->y;
  if (dx == 0 && dy == 0) return;  // no length at this precision: draws nothing
  if (dy == 0) {
    put_command(d, 'h');
    put_number(d, dx);
  } else if (dx == 0) {
    put_command(d, 'v');
    put_number(d, dy);
  } else {
    put_command(d, 'l');
    put_number(d, dx);
    put_number(d, dy);
  }
  d->x = x;
  d->y = y;
}

void path_curve(PathData *d, const int32_t *a) {
  int64_t steps[6];
  for (int i = 0; i < 6; i += 2) {
    steps[i] = to_steps(a[i], d->scale) - d->x;
    steps[i + 1] = to_steps(d->height_units - a[i + 1], d->scale) - d->y;
  }
  put_command(d, 'c');
  for (int64_t v : steps) put_number(d, v);
  d->x += steps[4];
  d->y += steps[5];
}

// "#rgb" when each channel's two hex digits are the same, else "#rrggbb".
void colour_text(uint32_t colour, char *text) {
  unsigned r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  if (r % 17 == 0 && g % 17 == 0 && b % 17 == 0)
    snprintf(text, 8, "#%x%x%x", r / 17, g / 17, b / 17);
  else
    snprintf(text, 8, "#%02x%02x%02x", r, g, b);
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
                            uint32_t flags, int32_t decimals) {
  OutBuffer out = {};
  ErrorBlock *e = svg_record(&out, list, width, height, flags, decimals);
  if (!e) e = outfile_replace(path, &out);
  outbuf_free(&out);
  return e;
}

ErrorBlock *svg_record(OutBuffer *buffer, const PathList *list, int32_t width, int32_t height,
                       uint32_t flags, int32_t decimals) {
  assert(decimals >= 0 && decimals <= SVG_DECIMALS_EXACT);
  OutBuffer &out = *buffer;
  outbuf_printf(&out,
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" "
                "width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
                (int)width, (int)height, (int)width, (int)height);
  // Said once for every path rather than on each: the normal outline is one
  // device pixel wide at any zoom; the wide one is in picture pixels (the
  // viewBox's units), so it grows with the zoom as the slivers do.
  if (flags & SVG_NO_OUTLINE) {
    // Fill only.
  } else if (flags & SVG_WIDE_OUTLINE) {
    outbuf_printf(&out, "<style>path{stroke-width:%d}</style>\n", (int)SVG_WIDE_OUTLINE_PX);
  } else {
    outbuf_put_text(&out, "<style>path{vector-effect:non-scaling-stroke}</style>\n");
  }
  PathData d = {&out, decimals, power_of_ten(decimals), (int64_t)height * 256, 0, 0, 0, false};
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
        char c[8];
        colour_text(colour, c);
        // Filled by the non-zero rule, SVG's default. The outline covers the
        // hairline seams an anti-aliased edge leaves between two regions
        // drawn side by side (its width is the default, 1).
        if (flags & SVG_NO_OUTLINE)
          outbuf_printf(&out, "<path fill=\"%s\" d=\"", c);
        else
          outbuf_printf(&out, "<path fill=\"%s\" stroke=\"%s\" d=\"", c, c);
        d.command = 0;
        d.after_number = false;
        open = true;
        break;
      }
      case PL_MOVE:
        // A later figure of the path is a hole: the one before it is
        // closed first, so its outline has no gap at its start.
        if (open && d.command != 0) outbuf_put_text(&out, "z");
        if (open) path_move(&d, a[0], a[1]);
        break;
      case PL_LINE:
        if (open) path_line(&d, a[0], a[1]);
        break;
      case PL_CURVE:
        if (open) path_curve(&d, a);
        break;
      case PL_PATH_FILL:
        if (open) outbuf_put_text(&out, "z\"/>\n");
        open = false;
        break;
    }
  }
  // A list cut short inside a path still gives a well-formed document.
  if (open) outbuf_put_text(&out, "z\"/>\n");
  outbuf_put_text(&out, "</svg>\n");
  if (!out.failed) return nullptr;
  outbuf_free(&out);
  return error_raise(ERR_MEMORY);
}
