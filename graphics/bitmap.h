// The in-memory raster picture: the BMP reader fills it, the tracer reads its
// pixel values, the bitmap pane draws it. Rows are stored top row first,
// whatever the order in the file.
#ifndef ZARIR_GRAPHICS_BITMAP_H
#define ZARIR_GRAPHICS_BITMAP_H

#include <cstdint>

#include "services/error.h"

enum {
  BITMAP_FORMAT_NAME_BYTES = 32,  // format name, zero-terminated
  BITMAP_PALETTE_ENTRIES = 256,
};

enum {
  FRAME_FLAG_HEIGHT_SIGN = 1,  // selects the sign of the height in the drawing header
  FRAME_FLAG_MASKS = 2,        // the three masks go to the drawing call
  // The top byte of every palette entry (1 to 8 bits) or pixel word (32 bits)
  // is the alpha, 255 opaque, 0 transparent. Without it the top byte is 0
  // and every pixel is opaque.
  FRAME_FLAG_ALPHA = 4,
};

struct BitmapFrame {
  int32_t bits;                             // bits per pixel from the file header
  int32_t width;                            // pixels per row
  int32_t height;                           // number of rows, always positive in memory
  int32_t x_resolution;                     // dots per inch; 0 when the file gives none
  int32_t y_resolution;                     // dots per inch; 0 when the file gives none
  int32_t palette[BITMAP_PALETTE_ENTRIES];  // 0x00RRGGBB
  int32_t palette_count;                    // entries read from the file
  int32_t flags;                            // FRAME_FLAG_*
  int32_t red_mask;
  int32_t green_mask;
  int32_t blue_mask;
  int32_t row_stride;  // bytes per stored row, a multiple of 4
  // Owned: a MemBlock of height x row_stride bytes, top row first. For 1, 2,
  // 4 and 8 bits: palette indices packed most significant bits first; 24
  // bits: blue, green, red bytes; 32 bits: one word 0x00RRGGBB; 16 bits: one
  // 16-bit value with red in bits 10-14, green 5-9, blue 0-4.
  uint8_t *pixels;
};

struct BitmapImageRecord {
  char format_name[BITMAP_FORMAT_NAME_BYTES];  // the reader writes "BMP"
  int32_t frame_count;                         // the reader writes 1
  BitmapFrame frame;
};

// One plain heap block: the image count and room for one image record.
struct BitmapImage {
  int32_t image_count;
  BitmapImageRecord image;
};

// Allocates a zero-filled BitmapImage into the slot (which must be empty or
// freed first). On error the slot is null.
ErrorBlock *bitmap_new(BitmapImage **slot);
// Frees every frame's pixel block and then the image, clearing the slot. An
// empty slot is left alone. Stops at the first error and returns it.
ErrorBlock *bitmap_free(BitmapImage **slot);
// Counts one more image and returns its record. The image holds one record:
// a second call returns null.
BitmapImageRecord *bitmap_add_image(BitmapImage *image);

// Stores the size and depth, computes the row stride and allocates the
// zero-filled pixel block (frame->pixels must be empty). Error 2 when the
// block cannot be had or its size would not fit a 32-bit byte count; the
// frame then has no pixel block.
ErrorBlock *frame_setup(int32_t width, int32_t height, int32_t bits, BitmapFrame *frame);
// Bytes per row for a width and depth: the row padded to a multiple of 4
// bytes. Returns -1 when it does not fit 32 bits.
int32_t frame_row_stride(int32_t width, int32_t bits);
// Address of the row's first byte (row 0 is the top row).
uint8_t *frame_row(const BitmapFrame *frame, int32_t row);
// Zeroes every pixel byte.
void frame_clear(BitmapFrame *frame);
// The pixel value at column x of the row for 1, 2, 4 and 8 bits per pixel
// (the palette index); 0 for any other depth. x and row must be inside. Inline
// because the tracer reads every pixel several times.
inline int32_t frame_pixel(int32_t x, int32_t row, const BitmapFrame *frame) {
  int32_t bits = frame->bits;
  const uint8_t *line = frame->pixels + (int64_t)row * frame->row_stride;
  switch (bits) {
    case 8:
      return line[x];
    case 4:
      return (line[x >> 1] >> (4 - ((x & 1) << 2))) & 15;
    case 2:
      return (line[x >> 2] >> (6 - ((x & 3) << 1))) & 3;
    case 1:
      return (line[x >> 3] >> (7 - (x & 7))) & 1;
    default:
      return 0;
  }
}

#endif
