// Shared by the fuzz targets: BMP headers the reader would accept but that
// only cost the fuzzer time and memory (the reader's own limit is 2 GB).
#ifndef ZARIR_FUZZ_BMP_SIZE_H
#define ZARIR_FUZZ_BMP_SIZE_H

#include <cstddef>
#include <cstdint>

inline int32_t fuzz_le32(const uint8_t *p) {
  return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                   (uint32_t)p[3] << 24);
}

// Whether the BMP header in data claims more than 16 MB of pixels.
inline bool fuzz_bmp_too_big(const uint8_t *data, size_t size) {
  if (size < 30) return false;
  int64_t w, h, bits;
  if (fuzz_le32(data + 14) == 12) {
    w = (int16_t)(data[18] | data[19] << 8);
    h = (int16_t)(data[20] | data[21] << 8);
    bits = (int16_t)(data[24] | data[25] << 8);
  } else {
    w = fuzz_le32(data + 18);
    h = fuzz_le32(data + 22);
    bits = data[28] | data[29] << 8;
  }
  if (w < 0) w = -w;
  if (h < 0) h = -h;
  return (double)w * (double)h * (double)bits / 8 > (double)(16 << 20);
}

#endif
