#include "formats/image.h"

#include <cstdio>
#include <cstring>

#include "formats/bmp.h"
#include "graphics/units.h"
#include "services/memblock.h"
#include "services/stream.h"

namespace {

const uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The largest file read into memory: what the stream's 32-bit positions can
// count, less one buffer.
const int64_t MAX_FILE_BYTES = (int64_t)INT32_MAX - STREAM_BUFFER_BYTES;

const char *const FORMAT_NAMES[] = {"", "BMP", "PNG", "JPEG", "GIF"};

uint32_t be32(const uint8_t *p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
uint32_t be16(const uint8_t *p) { return (uint32_t)(p[0] << 8 | p[1]); }
uint32_t le16(const uint8_t *p) { return (uint32_t)(p[0] | p[1] << 8); }

// A resolution in dots per metre as dots per inch, rounded as the BMP reader
// rounds; 0 for none or one too large to mean anything.
int32_t dpi_from_per_metre(uint32_t per_metre) {
  if (per_metre == 0 || per_metre > INT32_MAX) return 0;
  return muldiv((int32_t)per_metre, 254, 10000);
}

// What this module reads from a file's structure before any decoder sees
// it: the facts, the size of the picture the decoder will give, and whether
// the file reaches its end marker. Decoders differ in how they report a
// short file (WIC under Wine decodes everything at once and says only that
// it failed), so the message "the file ends early" is decided here, and the
// size is checked here too, so that no decoder ever starts on a picture
// that is too large.
struct Header {
  ImageFacts facts;
  bool sized;             // width and height were found
  int64_t width, height;  // of the picture the decoder gives
  // GIF: the largest later frame (some decoders read every frame at once).
  int64_t frame_width, frame_height;
  bool complete;  // PNG IEND, GIF trailer, JPEG end of image after a scan
};

// PNG: the header chunk, which must come first, then every chunk: pHYs gives
// the resolution in dots per metre, IEND the end.
void png_header(const uint8_t *d, size_t size, Header *h) {
  ImageFacts *f = &h->facts;
  if (size < 33 || memcmp(d + 12, "IHDR", 4) != 0) return;
  h->sized = true;
  h->width = be32(d + 16), h->height = be32(d + 20);
  int32_t colour_type = d[25];
  f->sample_bits = d[24];
  static const int32_t channels[7] = {1, 0, 3, 1, 2, 0, 4};
  f->channels = colour_type <= 6 ? channels[colour_type] : 0;
  f->palette = colour_type == 3;
  f->interlaced = d[28] == 1;
  for (size_t at = 8; size - at >= 12;) {
    size_t length = be32(d + at);
    const uint8_t *type = d + at + 4;
    if (length > size - at - 12) return;
    if (!memcmp(type, "pHYs", 4) && length == 9 && d[at + 16] == 1) {
      f->x_dpi = dpi_from_per_metre(be32(d + at + 8));
      f->y_dpi = dpi_from_per_metre(be32(d + at + 12));
    }
    if (!memcmp(type, "IEND", 4)) {
      h->complete = true;
      return;
    }
    at += length + 12;
  }
}

// JPEG: the segments up to the first scan, found as the decoders find them
// (bytes other than 0xFF between segments are skipped). The first frame
// header (SOFn) gives the size, the precision, the components and whether the
// picture is progressive; a JFIF header gives the resolution (units 1 dots
// per inch, 2 per centimetre). The scans' data never holds 0xFF 0xD9 (a
// 0xFF there is followed by 0), so finding it after the first scan marker
// means the file ends where it should.
void jpeg_header(const uint8_t *d, size_t size, Header *h) {
  ImageFacts *f = &h->facts;
  size_t at = 2;
  while (at + 2 <= size) {
    if (d[at] != 0xFF || d[at + 1] == 0xFF) {  // garbage or fill bytes
      at++;
      continue;
    }
    int32_t marker = d[at + 1];
    if (marker == 0xD9) return;  // end of image before any scan
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    if (at + 4 > size) return;
    size_t length = be16(d + at + 2);
    if (length < 2 || length > size - at - 2) return;
    const uint8_t *s = d + at + 4;  // the segment's own bytes, length - 2 of them
    if (marker == 0xDA) {
      for (size_t i = at + 2 + length; i + 1 < size; i++)
        if (d[i] == 0xFF && d[i + 1] == 0xD9) h->complete = true;
      return;
    }
    bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame && length >= 8 && !h->sized) {
      h->sized = true;
      f->sample_bits = s[0];
      h->height = be16(s + 1), h->width = be16(s + 3);
      f->channels = s[5];
      f->interlaced = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
    } else if (marker == 0xE0 && length >= 16 && !memcmp(s, "JFIF", 5)) {
      int32_t units = s[7];
      int32_t x = (int32_t)be16(s + 8), y = (int32_t)be16(s + 10);
      if (units == 1) {
        f->x_dpi = x, f->y_dpi = y;
      } else if (units == 2) {
        f->x_dpi = muldiv(x, 254, 100), f->y_dpi = muldiv(y, 254, 100);
      }
    }
    at += 2 + length;
  }
}

// Skips a GIF's sub-blocks (a length byte, that many bytes, up to an empty
// one); returns the offset after them, or size when they run past the end.
size_t gif_skip_blocks(const uint8_t *d, size_t size, size_t at) {
  while (at < size && d[at] != 0) at += 1 + (size_t)d[at];
  return at < size ? at + 1 : size;
}

// GIF: every block up to the trailer. The first image gives the size, its
// colour table (its own, else the global one) and its interlacing; the
// largest image is noted for the size check.
void gif_header(const uint8_t *d, size_t size, Header *h) {
  ImageFacts *f = &h->facts;
  f->channels = 1;
  f->palette = 1;
  if (size < 13) return;
  int32_t global = d[10];
  if (global & 0x80) f->sample_bits = (global & 7) + 1;
  size_t at = 13 + ((global & 0x80) ? 3 * ((size_t)2 << (global & 7)) : 0);
  while (at < size) {
    if (d[at] == 0x3B) {
      h->complete = true;
      return;
    }
    if (d[at] == 0x21) {
      at = gif_skip_blocks(d, size, at + 2);
      continue;
    }
    if (d[at] != 0x2C || size - at < 11) return;
    int64_t w = le16(d + at + 5), ht = le16(d + at + 7);
    int32_t local = d[at + 9];
    if (!h->sized) {
      h->sized = true;
      h->width = w, h->height = ht;
      if (local & 0x80) f->sample_bits = (local & 7) + 1;
      f->interlaced = (local & 0x40) != 0;
    }
    if (w * ht > h->frame_width * h->frame_height) h->frame_width = w, h->frame_height = ht;
    at += 10 + ((local & 0x80) ? 3 * ((size_t)2 << (local & 7)) : 0);
    at = gif_skip_blocks(d, size, at + 1);  // after the code size byte
  }
}

void read_header(int32_t format, const uint8_t *data, size_t size, Header *h) {
  memset(h, 0, sizeof *h);
  h->facts.format = format;
  if (format == IMAGE_FORMAT_PNG)
    png_header(data, size, h);
  else if (format == IMAGE_FORMAT_JPEG)
    jpeg_header(data, size, h);
  else if (format == IMAGE_FORMAT_GIF)
    gif_header(data, size, h);
}

// A BMP's facts come from the frame the reader made.
void bmp_facts(const BitmapImage *image, ImageFacts *facts) {
  memset(facts, 0, sizeof *facts);
  facts->format = IMAGE_FORMAT_BMP;
  if (image->image_count < 1) return;
  const BitmapFrame &f = image->image.frame;
  facts->sample_bits = f.bits;
  facts->palette = f.bits <= 8;
  facts->x_dpi = f.x_resolution;
  facts->y_dpi = f.y_resolution;
}

// Decodes data of a known format; the frame takes the file's resolution.
ErrorBlock *decode(int32_t format, const uint8_t *data, size_t size, int64_t max_pixels,
                   BitmapImage **slot, ImageFacts *facts) {
  if (max_pixels > IMAGE_MAX_PIXELS) max_pixels = IMAGE_MAX_PIXELS;
  ImageFacts own;
  if (!facts) facts = &own;
  memset(facts, 0, sizeof *facts);
  if (format == IMAGE_FORMAT_BMP) {
    ErrorBlock *e = bmp_read_memory(data, size, slot);
    bmp_facts(*slot, facts);
    return e;
  }
  if (format == IMAGE_FORMAT_UNKNOWN)
    return error_make(0, "This file is not a picture Zarir can read (BMP, PNG, JPEG or GIF)");
  Header h;
  read_header(format, data, size, &h);
  *facts = h.facts;
  ErrorBlock *e = nullptr;
  if (h.sized) e = image_check_size(h.width, h.height, max_pixels);
  if (!e && h.frame_width) e = image_check_size(h.frame_width, h.frame_height, max_pixels);
  if (e) return e;
  e = image_decode(format, data, size, max_pixels, slot);
  // A decoder's own refusal of a file that stops short is put in one way.
  if (e && e->number == 0 && !h.complete && strncmp(e->text, "This ", 5) == 0)
    return error_make(0, "This %s file cannot be read: the file ends early", FORMAT_NAMES[format]);
  if (e) return e;
  BitmapFrame *frame = &(*slot)->image.frame;
  frame->x_resolution = facts->x_dpi;
  frame->y_resolution = facts->y_dpi;
  return nullptr;
}

// Reads the rest of an open stream after the first bytes already read into a
// fresh block; *data (owned MemBlock) and *size get the whole file.
ErrorBlock *read_rest(Stream *stream, const uint8_t *first, int32_t first_bytes, uint8_t **data,
                      int64_t *size) {
  int64_t capacity = 65536;
  ErrorBlock *e = memblock_alloc(data, capacity);
  if (e) return e;
  memcpy(*data, first, (size_t)first_bytes);
  int64_t used = first_bytes;
  for (;;) {
    if (used == capacity) {
      if (capacity >= MAX_FILE_BYTES)
        return error_make(0, "The file is too large to read (more than %lld bytes)",
                          (long long)MAX_FILE_BYTES);
      capacity = capacity * 2 > MAX_FILE_BYTES ? MAX_FILE_BYTES : capacity * 2;
      if ((e = memblock_extend(data, capacity))) return e;
    }
    int32_t done = 0;
    int64_t room = capacity - used;
    e = stream_read(stream, *data + used,
                    room > STREAM_BUFFER_BYTES ? STREAM_BUFFER_BYTES : (int32_t)room, &done);
    if (e) return e;
    if (done == 0) break;
    used += done;
  }
  *size = used;
  return nullptr;
}

// The frame a header describes, without pixels: the size, the depth the
// decoder would give (see image.h) and the resolution.
ErrorBlock *describe_frame(const Header &h, BitmapImage *image) {
  const ImageFacts &f = h.facts;
  if (!h.sized)
    return error_make(0, "This %s file cannot be read: it has no size", FORMAT_NAMES[f.format]);
  if (ErrorBlock *e = image_check_size(h.width, h.height, IMAGE_MAX_PIXELS)) return e;
  BitmapImageRecord *record = bitmap_add_image(image);
  if (!record) return error_make(0, "The bitmap image already holds a picture");
  snprintf(record->format_name, sizeof record->format_name, "%s", FORMAT_NAMES[f.format]);
  record->frame_count = 1;
  BitmapFrame *frame = &record->frame;
  int32_t bits = 32;
  if (f.format == IMAGE_FORMAT_GIF)
    bits = 8;
  else if ((f.palette || f.channels == 1) && f.sample_bits <= 8)
    bits = f.sample_bits;
  frame->bits = bits;
  frame->width = (int32_t)h.width;
  frame->height = (int32_t)h.height;
  frame->row_stride = frame_row_stride(frame->width, bits);
  frame->x_resolution = f.x_dpi;
  frame->y_resolution = f.y_dpi;
  return nullptr;
}

// A stream whose first bytes were already read into memory, read again from
// its start: those bytes, then the stream.
struct Resumed {
  Stream *stream;  // borrowed, open
  const uint8_t *first;
  int32_t first_count;
  int32_t position;  // bytes handed out so far
};

ErrorBlock *resumed_get_byte(void *context, int32_t *value) {
  Resumed *r = (Resumed *)context;
  if (r->position < r->first_count) {
    *value = r->first[r->position++];
    return nullptr;
  }
  ErrorBlock *e = stream_getc(r->stream, value);
  if (!e && *value >= 0) r->position++;
  return e;
}

ErrorBlock *resumed_read_exact(void *context, void *destination, int32_t count) {
  Resumed *r = (Resumed *)context;
  uint8_t *to = (uint8_t *)destination;
  while (count > 0 && r->position < r->first_count) {
    *to++ = r->first[r->position++];
    count--;
  }
  if (count == 0) return nullptr;
  ErrorBlock *e = stream_read_exact(r->stream, to, count);
  if (!e) r->position += count;
  return e;
}

ErrorBlock *resumed_tell(void *context, int32_t *position) {
  *position = ((Resumed *)context)->position;
  return nullptr;
}

ErrorBlock *resumed_size(void *context, int64_t *bytes) {
  return stream_size(((Resumed *)context)->stream, bytes);
}

// The first bytes of a file hold what describe_frame needs: PNG's header
// chunk and resolution come before its pixel data, JPEG's frame header
// before its first scan, GIF's first image near its start.
const int32_t HEADER_BYTES = 1 << 20;

ErrorBlock *read_file(const char *path, bool as_given, BitmapImage **slot, ImageFacts *facts,
                      bool header_only) {
  Stream stream;
  ErrorBlock *e = as_given ? stream_open_as_given(path, 'r', STREAM_BUFFER_BYTES, &stream)
                           : stream_open(path, 'r', STREAM_BUFFER_BYTES, &stream);
  if (e) return e;
  uint8_t first[16];
  int32_t got = 0;
  e = stream_read(&stream, first, sizeof first, &got);
  if (e) return stream_close(&stream, e);
  int32_t format = image_sniff(first, (size_t)got);
  if (format == IMAGE_FORMAT_BMP) {
    // The BMP reader goes on reading the open stream (a pipe cannot be
    // opened twice), after the bytes already taken: no copy in memory.
    Resumed resumed = {&stream, first, got, 0};
    BmpSource source = {&resumed, resumed_get_byte, resumed_read_exact, resumed_tell, resumed_size};
    e = header_only ? bmp_read_source_header(&source, slot) : bmp_read_source(&source, slot);
    if (facts) bmp_facts(*slot, facts);
    return stream_close(&stream, e);
  }
  if (header_only && format != IMAGE_FORMAT_UNKNOWN) {
    uint8_t *data = nullptr;  // owned MemBlock: the file's first bytes
    int32_t size = 0;
    e = memblock_alloc(&data, HEADER_BYTES);
    if (!e) {
      memcpy(data, first, (size_t)got);
      size = got;
      e = stream_read(&stream, data + got, HEADER_BYTES - got, &size);
      size += got;
    }
    e = stream_close(&stream, e);
    Header h;
    if (!e) read_header(format, data, (size_t)size, &h);
    if (!e && facts) *facts = h.facts;
    if (!e) e = describe_frame(h, *slot);
    memblock_free(&data);
    return e;
  }
  if (format == IMAGE_FORMAT_UNKNOWN)
    return stream_close(&stream, decode(format, first, (size_t)got, 0, slot, facts));
  uint8_t *data = nullptr;  // owned MemBlock: the whole file
  int64_t size = 0;
  e = stream_close(&stream, read_rest(&stream, first, got, &data, &size));
  if (!e) e = decode(format, data, (size_t)size, IMAGE_MAX_PIXELS, slot, facts);
  memblock_free(&data);
  return e;
}

}  // namespace

int32_t image_sniff(const uint8_t *data, size_t size) {
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return IMAGE_FORMAT_BMP;
  if (size >= 8 && !memcmp(data, PNG_SIGNATURE, 8)) return IMAGE_FORMAT_PNG;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return IMAGE_FORMAT_JPEG;
  if (size >= 6 && (!memcmp(data, "GIF87a", 6) || !memcmp(data, "GIF89a", 6)))
    return IMAGE_FORMAT_GIF;
  return IMAGE_FORMAT_UNKNOWN;
}

ErrorBlock *image_read(const char *path, BitmapImage **slot, ImageFacts *facts) {
  return read_file(path, false, slot, facts, false);
}

ErrorBlock *image_read_as_given(const char *path, BitmapImage **slot, ImageFacts *facts) {
  return read_file(path, true, slot, facts, false);
}

ErrorBlock *image_read_header_as_given(const char *path, BitmapImage **slot, ImageFacts *facts) {
  return read_file(path, true, slot, facts, true);
}

ErrorBlock *image_read_memory(const uint8_t *data, size_t size, int64_t max_pixels,
                              BitmapImage **slot, ImageFacts *facts) {
  return decode(image_sniff(data, size), data, size, max_pixels, slot, facts);
}

void image_describe(const ImageFacts *f, char *text, int size) {
  if (size <= 0) return;
  int32_t format = f->format >= IMAGE_FORMAT_BMP && f->format <= IMAGE_FORMAT_GIF ? f->format : 0;
  const char *name = format ? FORMAT_NAMES[format] : "unknown format";
  if (format == IMAGE_FORMAT_BMP) {
    snprintf(text, (size_t)size, "BMP, %d bits per pixel", (int)f->sample_bits);
    return;
  }
  const char *kind = "";
  if (f->palette) {
    kind = "palette";
  } else if (format == IMAGE_FORMAT_JPEG) {
    kind = f->channels == 1 ? "grey" : f->channels == 3 ? "colour" : f->channels == 4 ? "CMYK" : "";
  } else {
    static const char *const kinds[5] = {"", "grey", "grey with alpha", "RGB", "RGB with alpha"};
    if (f->channels >= 1 && f->channels <= 4) kind = kinds[f->channels];
  }
  const char *interlace = !f->interlaced                ? ""
                          : format == IMAGE_FORMAT_JPEG ? ", progressive"
                                                        : ", interlaced";
  if (f->sample_bits > 0 && *kind)
    snprintf(text, (size_t)size, "%s, %d-bit %s%s", name, (int)f->sample_bits, kind, interlace);
  else
    snprintf(text, (size_t)size, "%s%s", name, interlace);
}

ErrorBlock *image_check_size(int64_t width, int64_t height, int64_t max_pixels) {
  if (width <= 0 || height <= 0)
    return error_make(0, "This picture has no pixels: %lld x %lld", (long long)width,
                      (long long)height);
  // Each side at most max_pixels (below 2^32), so the product fits.
  if (width > max_pixels || height > max_pixels || width * height > max_pixels)
    return error_make(0, "The picture is too large: %lld x %lld pixels (at most %lld)",
                      (long long)width, (long long)height, (long long)max_pixels);
  return nullptr;
}

ErrorBlock *image_start_frame(int32_t format, int32_t width, int32_t height, int32_t bits,
                              BitmapImage *image, BitmapFrame **frame) {
  BitmapImageRecord *record = bitmap_add_image(image);
  if (!record) return error_make(0, "The bitmap image already holds a picture");
  snprintf(record->format_name, sizeof record->format_name, "%s", FORMAT_NAMES[format]);
  record->frame_count = 1;
  *frame = &record->frame;
  ErrorBlock *e = frame_setup(width, height, bits, *frame);
  if (e) return e;
  (*frame)->flags |= FRAME_FLAG_HEIGHT_SIGN;
  return nullptr;
}

void image_set_palette(BitmapFrame *frame, const uint32_t *argb, int32_t count) {
  if (count > BITMAP_PALETTE_ENTRIES) count = BITMAP_PALETTE_ENTRIES;
  for (int32_t i = 0; i < count; i++) frame->palette[i] = (int32_t)argb[i];
  frame->palette_count = count;
  frame->flags |= FRAME_FLAG_ALPHA;
}

void image_grey_palette(BitmapFrame *frame, int32_t bits) {
  uint32_t grey[BITMAP_PALETTE_ENTRIES];
  int32_t count = 1 << bits, top = count - 1;
  for (int32_t v = 0; v < count; v++) {
    uint32_t g = (uint32_t)(v * 255 / top);
    grey[v] = 0xFF000000u | g << 16 | g << 8 | g;
  }
  image_set_palette(frame, grey, count);
}

void image_settle_alpha(BitmapFrame *frame) {
  if (!(frame->flags & FRAME_FLAG_ALPHA)) return;
  bool seen = false;
  if (frame->bits <= 8) {
    for (int32_t i = 0; i < frame->palette_count && !seen; i++)
      seen = (uint32_t)frame->palette[i] >> 24 != 255;
    if (!seen)
      for (int32_t i = 0; i < frame->palette_count; i++) frame->palette[i] &= 0xFFFFFF;
  } else if (frame->bits == 32) {
    for (int32_t y = 0; y < frame->height && !seen; y++) {
      const uint8_t *row = frame_row(frame, y);
      for (int32_t x = 0; x < frame->width && !seen; x++) {
        uint32_t word;
        memcpy(&word, row + 4 * (size_t)x, 4);
        seen = word >> 24 != 255;
      }
    }
    if (!seen)
      for (int32_t y = 0; y < frame->height; y++) {
        uint8_t *row = frame_row(frame, y);
        for (int32_t x = 0; x < frame->width; x++) {
          uint32_t word;
          memcpy(&word, row + 4 * (size_t)x, 4);
          word &= 0xFFFFFF;
          memcpy(row + 4 * (size_t)x, &word, 4);
        }
      }
  }
  if (!seen) frame->flags &= ~FRAME_FLAG_ALPHA;
}

void image_put_words(const uint8_t *samples, const ImageSamples *layout, int32_t width,
                     const uint16_t *key, uint8_t *row) {
  const int32_t channels = layout->channels, bytes = layout->bytes;
  const bool colour = channels >= 3, has_alpha = channels == 2 || channels == 4;
  const bool alpha_word = has_alpha || key;
  for (int32_t x = 0; x < width; x++) {
    const uint8_t *p = samples + (size_t)x * channels * bytes;
    uint32_t v[4];  // the pixel's samples at full depth
    for (int32_t c = 0; c < channels; c++) {
      const uint8_t *s = p + c * bytes;
      v[c] = bytes == 1 ? s[0] : layout->big_endian ? be16(s) : le16(s);
    }
    uint32_t red, green, blue;
    if (colour) {
      red = v[layout->bgr ? 2 : 0], green = v[1], blue = v[layout->bgr ? 0 : 2];
    } else {
      red = green = blue = v[0];
    }
    uint32_t alpha = has_alpha ? v[channels - 1] : bytes == 1 ? 255 : 65535;
    if (key && (colour ? red == key[0] && green == key[1] && blue == key[2] : red == key[0]))
      alpha = 0;
    if (bytes == 2) {
      red = (red * 255 + 32767) / 65535;
      green = (green * 255 + 32767) / 65535;
      blue = (blue * 255 + 32767) / 65535;
      alpha = (alpha * 255 + 32767) / 65535;
    }
    uint32_t word = (alpha_word ? alpha << 24 : 0) | red << 16 | green << 8 | blue;
    memcpy(row + 4 * (size_t)x, &word, 4);  // the frame's words are in the machine's order
  }
}
