// image_digest: reads each picture named on the command line through the
// decode interface and prints one line for it: the format, size, depth,
// alpha flag, palette count, resolution and a checksum of the pixels as
// 0xAARRGGBB (FNV-1a, rows from the top), or the error. Run natively and
// under Wine on the same files, the lines must be the same for PNG, GIF and
// BMP (scripts/test.d/cli-same-on-windows).
#include <cstdio>
#include <cstring>

#include "formats/image.h"

namespace {

uint32_t pixel_argb(const BitmapFrame &f, int32_t x, int32_t y) {
  const uint8_t *row = frame_row(&f, y);
  uint32_t v = 0;
  if (f.bits <= 8) {
    v = (uint32_t)f.palette[frame_pixel(x, y, &f)];
  } else if (f.bits == 32) {
    memcpy(&v, row + 4 * x, 4);
  } else if (f.bits == 24) {
    v = (uint32_t)(row[3 * x + 2] << 16 | row[3 * x + 1] << 8 | row[3 * x]);
  } else if (f.bits == 16) {
    v = (uint32_t)(row[2 * x] | row[2 * x + 1] << 8);
  }
  return f.flags & FRAME_FLAG_ALPHA ? v : (v & 0xFFFFFF) | 0xFF000000u;
}

}  // namespace

int main(int argc, char **argv) {
  int status = 0;
  for (int i = 1; i < argc; i++) {
    const char *leaf = argv[i];
    for (const char *c = argv[i]; *c; c++)
      if (*c == '/' || *c == '\\') leaf = c + 1;
    BitmapImage *image = nullptr;
    ImageFacts facts;
    ErrorBlock *e = bitmap_new(&image);
    if (!e) e = image_read_as_given(argv[i], &image, &facts);
    if (e) {
      printf("%s: %s\n", leaf, e->text);
      status = 1;
    } else {
      const BitmapFrame &f = image->image.frame;
      uint32_t h = 0x811C9DC5u;
      for (int32_t y = 0; y < f.height; y++)
        for (int32_t x = 0; x < f.width; x++) {
          uint32_t v = pixel_argb(f, x, y);
          for (int shift = 24; shift >= 0; shift -= 8)
            h = (h ^ ((v >> shift) & 0xFF)) * 0x01000193u;
        }
      char kind[80];
      image_describe(&facts, kind, sizeof kind);
      printf("%s: %s; %d x %d, %d bits, alpha %d, %d colours, %d x %d dpi, pixels %08X\n", leaf,
             kind, (int)f.width, (int)f.height, (int)f.bits, (f.flags & FRAME_FLAG_ALPHA) ? 1 : 0,
             (int)(f.bits <= 8 ? f.palette_count : 0), (int)f.x_resolution, (int)f.y_resolution,
             (unsigned)h);
    }
    bitmap_free(&image);
  }
  return status;
}
