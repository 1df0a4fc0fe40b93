// libFuzzer target for the BMP reader: any bytes must give a picture or an
// error, never a crash, an overrun, a leak or a hang.
#include <cstddef>
#include <cstdint>

#include "formats/bmp.h"

namespace {

int32_t le32(const uint8_t *p) {
  return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                   (uint32_t)p[3] << 24);
}

// Pictures the reader would accept but that only cost the fuzzer time and
// memory (the reader's own limit is 2 GB): skip those of more than 16 MB.
bool too_big(const uint8_t *data, size_t size) {
  if (size < 30) return false;
  int64_t w, h, bits;
  if (le32(data + 14) == 12) {
    w = (int16_t)(data[18] | data[19] << 8);
    h = (int16_t)(data[20] | data[21] << 8);
    bits = (int16_t)(data[24] | data[25] << 8);
  } else {
    w = le32(data + 18);
    h = le32(data + 22);
    bits = data[28] | data[29] << 8;
  }
  if (w < 0) w = -w;
  if (h < 0) h = -h;
  return (double)w * (double)h * (double)bits / 8 > (double)(16 << 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (too_big(data, size)) return -1;
  BitmapImage *image = nullptr;
  if (bitmap_new(&image)) return 0;
  bmp_read_memory(data, size, &image);
  bitmap_free(&image);
  return 0;
}
