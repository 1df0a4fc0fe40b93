/* The reference for the colour reduction's quality: libimagequant (Debian
   libimagequant-dev) on the same pictures, without dithering, as
   bench/truecolour builds and runs it. Never linked into Zarir's programs.

   Usage: liq_quality NAME WIDTH HEIGHT PIXELS.rgba COLOURS...
   PIXELS.rgba holds WIDTH x HEIGHT pixels of R, G, B, A bytes. Alpha is cut
   at 128 first, as Zarir's reduction does; a transparent pixel costs
   libimagequant one entry of its own, so it is given one more colour then.
   Prints one line per count: name colours psnr_db ms entries, the PSNR over
   the opaque pixels in plain RGB. */
#include <libimagequant.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char **argv) {
  if (argc < 6) {
    fprintf(stderr, "usage: liq_quality NAME WIDTH HEIGHT PIXELS.rgba COLOURS...\n");
    return 2;
  }
  const char *name = argv[1];
  int width = atoi(argv[2]), height = atoi(argv[3]);
  size_t pixels = (size_t)width * height;
  unsigned char *rgba = malloc(pixels * 4), *out = malloc(pixels);
  FILE *f = fopen(argv[4], "rb");
  if (!rgba || !out || !f || fread(rgba, 4, pixels, f) != pixels) {
    fprintf(stderr, "liq_quality: cannot read %s\n", argv[4]);
    return 1;
  }
  fclose(f);
  int transparent = 0;
  for (size_t i = 0; i < pixels; i++) {
    if (rgba[4 * i + 3] < 128) {
      rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = rgba[4 * i + 3] = 0;
      transparent = 1;
    } else {
      rgba[4 * i + 3] = 255;
    }
  }
  for (int a = 5; a < argc; a++) {
    int colours = atoi(argv[a]);
    double t0 = now_ms();
    liq_attr *attr = liq_attr_create();
    liq_set_max_colors(attr, colours + transparent > 256 ? 256 : colours + transparent);
    liq_image *image = liq_image_create_rgba(attr, rgba, width, height, 0);
    liq_result *result = NULL;
    if (liq_image_quantize(image, attr, &result) != LIQ_OK) {
      fprintf(stderr, "liq_quality: %s: quantising failed\n", name);
      return 1;
    }
    liq_set_dithering_level(result, 0.0f);
    liq_write_remapped_image(result, image, out, pixels);
    double t1 = now_ms();
    const liq_palette *palette = liq_get_palette(result);
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < pixels; i++) {
      if (rgba[4 * i + 3] < 128) continue;
      liq_color c = palette->entries[out[i]];
      double dr = (double)rgba[4 * i] - c.r, dg = (double)rgba[4 * i + 1] - c.g,
             db = (double)rgba[4 * i + 2] - c.b;
      sum += dr * dr + dg * dg + db * db;
      n++;
    }
    double mse = n ? sum / (3.0 * n) : 0;
    printf("%s %d %.2f %.1f %d\n", name, colours, mse > 0 ? 10 * log10(255.0 * 255.0 / mse) : 99,
           t1 - t0, (int)palette->count);
    liq_result_destroy(result);
    liq_image_destroy(image);
    liq_attr_destroy(attr);
  }
  free(rgba);
  free(out);
  return 0;
}
