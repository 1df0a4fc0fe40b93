// libFuzzer target for the BMP reader: any bytes must give a picture or an
// error, never a crash, an overrun, a leak or a hang. Nothing is skipped:
// the reader believes no picture larger than the data can hold (run-length
// data: 16 M pixels free, 256 a byte beyond), so even a header claiming a
// huge picture costs at most a few tens of megabytes here.
#include <cstddef>
#include <cstdint>

#include "formats/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  BitmapImage *image = nullptr;
  if (bitmap_new(&image)) return 0;
  bmp_read_memory(data, size, &image);
  bitmap_free(&image);
  return 0;
}
