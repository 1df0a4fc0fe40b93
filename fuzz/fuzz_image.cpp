// libFuzzer target for the decode interface (formats/image.h): BMP, PNG, GIF
// and JPEG bytes through the same call the programs use, on libpng,
// libjpeg-turbo and giflib. Any bytes must give a picture or an error, never
// a crash, an overrun, a leak or a hang.
#include <cstddef>
#include <cstdint>

#include "formats/image.h"

// Pictures up to 4 megapixels: the limit is checked the same way at any
// size, and larger ones only cost the fuzzer time and memory. BMP keeps its
// own limit, which the data's size bounds (see fuzz_bmp.cpp).
const int64_t FUZZ_MAX_PIXELS = (int64_t)1 << 22;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  BitmapImage *image = nullptr;
  if (bitmap_new(&image)) return 0;
  ImageFacts facts;
  if (!image_read_memory(data, size, FUZZ_MAX_PIXELS, &image, &facts)) {
    char text[80];
    image_describe(&facts, text, sizeof text);
  }
  bitmap_free(&image);
  return 0;
}
