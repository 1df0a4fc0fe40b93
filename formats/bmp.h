// Reading Windows bitmap files (BMP) into a BitmapImage: the 12-byte core
// header and the 40- to 124-byte information headers; 1, 2, 4, 8, 16, 24 and
// 32 bits per pixel; uncompressed rows, 8- and 4-bit run-length encoding and
// bit-field masks. A 32-bit picture whose bit-field header (56 bytes or
// more) gives an alpha mask keeps its alpha in the words' top byte, with
// FRAME_FLAG_ALPHA, unless every pixel's alpha is 0 (then it is opaque).
//
// Hostile files get a clear error rather than a guess: header sizes other
// than 12 and 40 to 124, other bit counts, compressions that do not fit the
// bit count, palettes larger than the bit count allows or 256 entries, zero
// or negative widths, zero heights (or negative ones in a core header) and
// pixel blocks of more than 2^31 bytes are refused, and so is a picture the
// file's bytes cannot hold (rows cut short, or run-length data too short to
// describe that many pixels), before anything is allocated for it. Run-length
// data never writes outside the pixel block; a truncated run-length file
// keeps what it holds. Every refusal is error number 0 with a text saying
// what is wrong; a file that ends early is error 3 with a text saying where.
#ifndef ZARIR_FORMATS_BMP_H
#define ZARIR_FORMATS_BMP_H

#include <cstddef>
#include <cstdint>

#include "graphics/bitmap.h"
#include "services/error.h"

// Where the reader's bytes come from: a file stream, or memory in tests and
// the fuzzer. Each returns null or an error block.
struct BmpSource {
  void *context;  // borrowed
  // The next byte as 0-255, or -1 at the end of the data.
  ErrorBlock *(*get_byte)(void *context, int32_t *value);
  // Exactly count bytes into destination, or error 3 ("Error reading data.").
  ErrorBlock *(*read_exact)(void *context, void *destination, int32_t count);
  // Offset of the next byte from the start of the data.
  ErrorBlock *(*tell)(void *context, int32_t *position);
  // The data's whole size in bytes, or -1 when it cannot be known (a pipe).
  // May be null: the size is unknown. The reader believes no picture larger
  // than the data can hold, so a short file cannot make it allocate much;
  // data of unknown size is first read into memory up to what the picture
  // can use.
  ErrorBlock *(*size)(void *context, int64_t *bytes);
};

// Reads the file at path through a Stream (which expands references in the
// path) into *slot, which holds a fresh BitmapImage from bitmap_new. On an
// error the image may hold a partly filled frame: the caller frees it.
ErrorBlock *bmp_read(const char *path, BitmapImage **slot);
// The same with the path opened exactly as given, without expansion: a file
// name may hold angle brackets and quotes (the command-line tracer).
ErrorBlock *bmp_read_as_given(const char *path, BitmapImage **slot);
// Only the headers and the colour table: the frame gets its size, depth, row
// stride, resolution and palette, and no pixel block (pixels stays null), so
// a header claiming a huge picture costs nothing.
ErrorBlock *bmp_read_header_as_given(const char *path, BitmapImage **slot);
// The same from any source, whole or the headers only.
ErrorBlock *bmp_read_source(const BmpSource *source, BitmapImage **slot);
ErrorBlock *bmp_read_source_header(const BmpSource *source, BitmapImage **slot);
// The same from a block of memory.
ErrorBlock *bmp_read_memory(const uint8_t *data, size_t size, BitmapImage **slot);

// The right shift that keeps the top 5 (16 bits per pixel) or 8 (32 bits)
// bits of a colour mask, or its lowest set bit for a narrower mask.
int32_t bitfield_shift(int32_t bits, uint32_t mask);

#endif
