// Reading pictures of any kind the program knows: BMP, PNG, JPEG and GIF,
// told apart by their first bytes (never by the name's extension). BMP goes
// to the program's own reader (bmp.h) on every platform; PNG, JPEG and GIF to
// the platform's decoder, split by file: image_posix.cpp (libpng,
// libjpeg-turbo, giflib) and image_win32.cpp (the Windows Imaging Component).
//
// What the frame holds (graphics/bitmap.h):
//   - PNG palette and grey pictures of 1 to 8 bits, GIF: a palette frame of
//     the file's depth (8 bits for GIF), the palette as 0x00RRGGBB, the grey
//     ramp for grey; with FRAME_FLAG_ALPHA and the alpha in the entries' top
//     bytes when an entry is not opaque (PNG tRNS, GIF's transparent index);
//   - every other PNG and every JPEG: a 32-bit frame of 0x00RRGGBB words, or
//     0xAARRGGBB with FRAME_FLAG_ALPHA when a pixel is not opaque. 16-bit
//     samples become (v * 255 + 32767) / 65535. Gamma and colour profiles
//     are ignored: samples are taken as they are;
//   - BMP: as bmp.h says.
// Both platforms give the same pixels for PNG, GIF and BMP. JPEG decoders may
// round differently, so JPEG pixels can differ by a little between them.
//
// A GIF gives its first frame alone: that frame's own rectangle, without the
// logical screen around it. A CMYK JPEG is refused.
//
// Every refusal is error number 0 with a text saying what is wrong: "This
// PNG file cannot be read: ...", "... the file ends early", "The picture is
// too large: W x H pixels ...". A size is checked before any pixel memory is
// taken, so a small file claiming a huge picture costs little.
#ifndef ZARIR_FORMATS_IMAGE_H
#define ZARIR_FORMATS_IMAGE_H

#include <cstddef>
#include <cstdint>

#include "graphics/bitmap.h"
#include "services/error.h"

enum {
  IMAGE_FORMAT_UNKNOWN = 0,
  IMAGE_FORMAT_BMP = 1,
  IMAGE_FORMAT_PNG = 2,
  IMAGE_FORMAT_JPEG = 3,
  IMAGE_FORMAT_GIF = 4,
};

// The largest picture decoded, in pixels: 2^28, a picture of 16384 x 16384,
// whose 32-bit frame is 1 GB. (BMP keeps its own limit of 2 GB of pixels.)
const int64_t IMAGE_MAX_PIXELS = (int64_t)1 << 28;

// What the file's headers say about the picture, whatever the frame became.
// Read from the headers by this module, so both platforms report the same.
struct ImageFacts {
  int32_t format;       // IMAGE_FORMAT_*
  int32_t sample_bits;  // bits per sample in the file (BMP: bits per pixel)
  // Samples per pixel in the file: 1 grey or palette index, 2 grey and
  // alpha, 3 colour, 4 colour and alpha (PNG) or CMYK (JPEG); BMP 0.
  int32_t channels;
  int32_t palette;       // 1 when the file's pixels are palette indices
  int32_t interlaced;    // 1 for interlaced PNG and GIF, progressive JPEG
  int32_t x_dpi, y_dpi;  // the file's resolution; 0 when it gives none
};

// Which format the first bytes name (IMAGE_FORMAT_UNKNOWN for none).
int32_t image_sniff(const uint8_t *data, size_t size);

// Reads the file at path (references in it expanded, as bmp_read) into
// *slot, which holds a fresh BitmapImage from bitmap_new. facts, when not
// null, gets what the headers say. On an error the image may hold a partly
// filled frame: the caller frees it, and treats the picture as not loaded.
ErrorBlock *image_read(const char *path, BitmapImage **slot, ImageFacts *facts);
// The same with the path opened exactly as given (the command-line tracer).
ErrorBlock *image_read_as_given(const char *path, BitmapImage **slot, ImageFacts *facts);
// What the headers say and no more: facts, and a frame with the picture's
// size, the depth image_read would give, its row stride and resolution, but
// no pixel block (pixels stays null; a palette is not read). Reads at most
// the first megabyte of a PNG, JPEG or GIF file, and a BMP's headers, so a
// file claiming a huge picture costs little. The name is opened as given.
ErrorBlock *image_read_header_as_given(const char *path, BitmapImage **slot, ImageFacts *facts);
// The same from memory, refusing pictures of more than max_pixels (at most
// IMAGE_MAX_PIXELS; tests and the fuzzer ask for less). BMP keeps its own
// limit here.
ErrorBlock *image_read_memory(const uint8_t *data, size_t size, int64_t max_pixels,
                              BitmapImage **slot, ImageFacts *facts);

// A line for people: "PNG, 16-bit RGB with alpha, interlaced". Always
// terminated within size bytes.
void image_describe(const ImageFacts *facts, char *text, int size);

// ---------------------------------------------------------------------------
// For the two decoders (image_posix.cpp, image_win32.cpp) only.

// Decodes PNG, JPEG or GIF data (format from image_sniff) into *slot, which
// holds a fresh BitmapImage. The one function each platform's file gives.
ErrorBlock *image_decode(int32_t format, const uint8_t *data, size_t size, int64_t max_pixels,
                         BitmapImage **slot);

// "The picture is too large" when width x height exceeds max_pixels or a
// side is not positive; null otherwise. Decoders call it as soon as the
// headers give the size, before taking any memory for pixels.
ErrorBlock *image_check_size(int64_t width, int64_t height, int64_t max_pixels);
// Adds the image record (format name "PNG", "JPEG" or "GIF") and its frame
// of width x height at bits per pixel, zero-filled. The size must have
// passed image_check_size.
ErrorBlock *image_start_frame(int32_t format, int32_t width, int32_t height, int32_t bits,
                              BitmapImage *image, BitmapFrame **frame);
// Stores count palette entries given as 0xAARRGGBB (alpha 255 opaque) and
// sets FRAME_FLAG_ALPHA, which image_settle_alpha keeps only if needed.
void image_set_palette(BitmapFrame *frame, const uint32_t *argb, int32_t count);
// The grey ramp of a grey picture of bits (1, 2, 4 or 8) per sample: entry
// v is v * 255 / (2^bits - 1) in all three channels, opaque.
void image_grey_palette(BitmapFrame *frame, int32_t bits);
// Settles the alpha once the pixels are in: FRAME_FLAG_ALPHA stays only when
// some palette entry (palette frames) or pixel (32-bit frames) is not
// opaque; otherwise the top bytes are cleared and the flag dropped.
void image_settle_alpha(BitmapFrame *frame);

// How a decoder's row of samples is laid out, for image_put_words.
struct ImageSamples {
  int32_t channels;    // 1 grey, 2 grey and alpha, 3 colour, 4 colour and alpha
  int32_t bytes;       // per sample: 1, or 2 for 16-bit samples
  int32_t big_endian;  // 16-bit samples most significant byte first (PNG)
  int32_t bgr;         // colour samples in blue, green, red order
};
// One row of width pixels into a 32-bit frame row: 0x00RRGGBB words, alpha
// (when the samples have it) in the top byte, 16-bit samples rounded to 8
// bits. key, when not null, is a colour (PNG tRNS: grey, or red, green,
// blue, in the file's sample values) whose pixels become transparent.
void image_put_words(const uint8_t *samples, const ImageSamples *layout, int32_t width,
                     const uint16_t *key, uint8_t *row);

#endif
