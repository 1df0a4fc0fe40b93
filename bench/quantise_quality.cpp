// The colour reduction's quality and time on true-colour pictures: for each
// BMP and each colour count, the PSNR of the reduced picture against the
// original (over the opaque pixels, plain RGB) and the time of the
// reduction. bench/truecolour runs it beside libimagequant on the same
// pictures.
//
// Usage: quantise_quality [--colours N,N,...] [--runs R] PICTURE.bmp...
// Prints one line per picture and count: name colours psnr_db ms entries.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/quantise.h"
#include "formats/bmp.h"
#include "services/memblock.h"

namespace {

// The picture's pixels as 0xAARRGGBB, whatever its depth.
std::vector<uint32_t> argb_pixels(const BitmapFrame &f) {
  std::vector<uint32_t> out((size_t)f.width * f.height);
  const bool alpha = (f.flags & FRAME_FLAG_ALPHA) != 0;
  for (int32_t y = 0; y < f.height; y++) {
    const uint8_t *line = frame_row(&f, y);
    for (int32_t x = 0; x < f.width; x++) {
      uint32_t v = 0;
      if (f.bits == 32) {
        memcpy(&v, line + 4 * x, 4);
        if (!alpha) v |= 0xFF000000u;
      } else if (f.bits == 24) {
        v = 0xFF000000u | (uint32_t)line[3 * x + 2] << 16 | (uint32_t)line[3 * x + 1] << 8 |
            line[3 * x];
      } else if (f.bits <= 8) {
        v = (uint32_t)f.palette[frame_pixel(x, y, &f)];
        if (!alpha) v |= 0xFF000000u;
      }
      out[(size_t)y * f.width + x] = v;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<int> counts = {8, 16, 64};
  int runs = 1;
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--colours") && i + 1 < argc) {
      counts.clear();
      for (char *p = argv[++i]; *p;) {
        counts.push_back((int)strtol(p, &p, 10));
        if (*p == ',') p++;
      }
    } else if (!strcmp(argv[i], "--runs") && i + 1 < argc) {
      runs = atoi(argv[++i]);
    } else {
      files.push_back(argv[i]);
    }
  }
  for (const std::string &file : files) {
    BitmapImage *image = nullptr;
    ErrorBlock *e = bitmap_new(&image);
    if (!e) e = bmp_read_as_given(file.c_str(), &image);
    if (e) {
      fprintf(stderr, "quantise_quality: %s: %s\n", file.c_str(), e->text);
      bitmap_free(&image);
      return 1;
    }
    const BitmapFrame &source = image->image.frame;
    std::vector<uint32_t> original = argb_pixels(source);
    std::string name = file.substr(file.find_last_of('/') + 1);
    for (int colours : counts) {
      double best_ms = 1e30;
      BitmapFrame reduced = {};
      QuantiseResult result = {};
      for (int r = 0; r < runs; r++) {
        memblock_free(&reduced.pixels);
        reduced = BitmapFrame{};
        auto t0 = std::chrono::steady_clock::now();
        e = quantise_frame(&source, colours, &reduced, &result);
        auto t1 = std::chrono::steady_clock::now();
        if (e) {
          fprintf(stderr, "quantise_quality: %s: %s\n", file.c_str(), e->text);
          return 1;
        }
        double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        if (ms < best_ms) best_ms = ms;
      }
      std::vector<uint32_t> got = argb_pixels(reduced);
      double sum = 0;
      int64_t n = 0;
      for (size_t i = 0; i < got.size(); i++) {
        if ((original[i] >> 24) < QUANTISE_OPAQUE_ALPHA) continue;
        for (int c = 0; c < 24; c += 8) {
          double d = (double)((original[i] >> c) & 255) - (double)((got[i] >> c) & 255);
          sum += d * d;
        }
        n++;
      }
      double mse = n ? sum / (3.0 * n) : 0;
      double psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
      printf("%s %d %.2f %.1f %d\n", name.c_str(), colours, psnr, best_ms, (int)result.colours);
      memblock_free(&reduced.pixels);
    }
    bitmap_free(&image);
  }
  return 0;
}
