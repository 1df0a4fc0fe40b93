#include "graphics/bitmap.h"

#include <cstring>

#include "services/memblock.h"

ErrorBlock *bitmap_new(BitmapImage **slot) {
  return heap_alloc(slot, (int64_t)sizeof(BitmapImage));
}

ErrorBlock *bitmap_free(BitmapImage **slot) {
  BitmapImage *image = *slot;
  if (!image) return nullptr;
  // The block has room for one image record, so a count beyond that was
  // never written by bitmap_add_image.
  int32_t images = image->image_count > 1 ? 1 : image->image_count;
  for (int32_t i = 0; i < images; i++) {
    BitmapImageRecord *record = &image->image;
    int32_t frames = record->frame_count > 1 ? 1 : record->frame_count;
    for (int32_t f = 0; f < frames; f++) {
      ErrorBlock *e = memblock_free(&record->frame.pixels);
      if (e) return e;
    }
  }
  return heap_free(slot);
}

BitmapImageRecord *bitmap_add_image(BitmapImage *image) {
  if (image->image_count >= 1) return nullptr;
  image->image_count++;
  return &image->image;
}

int32_t frame_row_stride(int32_t width, int32_t bits) {
  if (width < 0 || bits < 0) return -1;
  int64_t stride = (((int64_t)width * bits + 31) & ~(int64_t)31) / 8;
  return stride > INT32_MAX ? -1 : (int32_t)stride;
}

ErrorBlock *frame_setup(int32_t width, int32_t height, int32_t bits, BitmapFrame *frame) {
  frame->width = width;
  frame->height = height;
  frame->bits = bits;
  int32_t stride = frame_row_stride(width, bits);
  frame->row_stride = stride < 0 ? 0 : stride;
  // A size the 32-bit byte counts of the drawing calls cannot carry is as
  // good as memory the heap will never give.
  int64_t bytes = (int64_t)frame->row_stride * (height < 0 ? 0 : height);
  if (stride < 0 || height < 0 || bytes > INT32_MAX) return error_raise(ERR_MEMORY);
  return memblock_alloc(&frame->pixels, bytes);
}

uint8_t *frame_row(const BitmapFrame *frame, int32_t row) {
  return frame->pixels + (int64_t)row * frame->row_stride;
}

void frame_clear(BitmapFrame *frame) {
  if (frame->pixels) memset(frame->pixels, 0, (size_t)frame->row_stride * frame->height);
}
