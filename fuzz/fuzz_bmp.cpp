// libFuzzer target for the BMP reader: any bytes must give a picture or an
// error, never a crash, an overrun, a leak or a hang.
#include <cstddef>
#include <cstdint>

#include "formats/bmp.h"
#include "fuzz/bmp_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (fuzz_bmp_too_big(data, size)) return -1;
  BitmapImage *image = nullptr;
  if (bitmap_new(&image)) return 0;
  bmp_read_memory(data, size, &image);
  bitmap_free(&image);
  return 0;
}
