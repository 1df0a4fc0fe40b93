#include "formats/bmp.h"

#include <cstring>

#include "graphics/units.h"
#include "services/memblock.h"
#include "services/stream.h"

namespace {

enum {
  CORE_HEADER_BYTES = 12,
  MIN_INFO_HEADER_BYTES = 40,
  MAX_HEADER_BYTES = 124,
  COMPRESSION_RGB = 0,
  COMPRESSION_RLE8 = 1,
  COMPRESSION_RLE4 = 2,
  COMPRESSION_BITFIELDS = 3,
};

// The largest pixel block the reader will allocate: 2 GB less one byte, which
// keeps every byte count in 32 bits for the drawing calls.
const int64_t MAX_PIXEL_BYTES = INT32_MAX;

// How many pixels run-length data can describe. An encoded run gives at most
// 255 pixels for its 2 bytes; only the end-of-row, end-of-picture and delta
// escapes reach further, and the pixels they pass stay 0. A picture of more
// pixels than RLE_PIXELS_PER_BYTE times its data bytes (twice the most a
// run can give) is not believed, unless it is small enough not to matter
// (RLE_FREE_PIXELS: 16 MB at 8 bits), so a few hundred bytes claiming
// 46000 x 46000 pixels cannot make the reader allocate 2 GB.
const int64_t RLE_PIXELS_PER_BYTE = 256;
const int64_t RLE_FREE_PIXELS = int64_t(1) << 24;

int32_t le16s(const uint8_t *p) { return (int16_t)(uint16_t)(p[0] | p[1] << 8); }
uint32_t le16(const uint8_t *p) { return (uint32_t)(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

ErrorBlock *refuse(const char *what, int32_t value) {
  return error_make(0, "This BMP file cannot be read: %s (%d)", what, (int)value);
}

struct Header {
  int32_t width, height, bits, compression;
  int32_t x_dpi, y_dpi;
  int32_t palette_count;
  int32_t palette_entry_bytes;  // 3 in a core header, else 4
  bool top_down;
  uint32_t mask[4];  // red, green, blue, alpha (0: none)
  int32_t shift[4];
  uint32_t alpha_top;   // the largest alpha a mask of fewer than 8 bits gives, else 0
  int32_t data_offset;  // of the pixel data from the start of the file
  int32_t row_stride;   // bytes per row in the file and in memory
  int32_t palette[BITMAP_PALETTE_ENTRIES];  // 0x00RRGGBB, palette_count used
};

// A short read means the file ended before the part named: say so, rather
// than only "Error reading data.". Other errors pass unchanged.
ErrorBlock *ended_early(ErrorBlock *e, const char *part) {
  if (!e || e->number != ERR_READ) return e;
  return error_make(ERR_READ, "The file ends early, in its %s.", part);
}

// One channel of a bit-field pixel, as a signed 32-bit value would give it:
// a mask reaching bit 31 propagates the sign, as the format's own readers do.
uint32_t channel(uint32_t word, uint32_t mask, int32_t shift) {
  return (uint32_t)((int32_t)(word & mask) >> shift);
}

// Each channel keeps its low 8 bits, so a mask reaching bit 31 cannot spill
// into its neighbours or the top byte. The alpha of a mask narrower than 8
// bits is stretched to 0-255 (a 4-bit 15 is opaque, not nearly invisible).
void convert_row_32(uint8_t *row, int32_t width, const Header &h) {
  for (int32_t x = 0; x < width; x++) {
    uint8_t *p = row + 4 * (int64_t)x;
    uint32_t v = le32(p);
    uint32_t out = (channel(v, h.mask[0], h.shift[0]) & 0xFF) << 16 |
                   (channel(v, h.mask[1], h.shift[1]) & 0xFF) << 8 |
                   (channel(v, h.mask[2], h.shift[2]) & 0xFF);
    if (h.mask[3]) {
      uint32_t alpha = channel(v, h.mask[3], h.shift[3]) & 0xFF;
      if (h.alpha_top) alpha = (alpha * 255 + h.alpha_top / 2) / h.alpha_top;
      out |= alpha << 24;
    }
    memcpy(p, &out, 4);  // the frame's words are in the machine's order
  }
}

// 16 bits: each 32-bit word holds two pixels; both become 5-5-5. Channels
// are cut to 5 bits so a hostile mask cannot spill into a neighbour.
void convert_row_16(uint8_t *row, int32_t width, const Header &h) {
  for (int32_t x = 0; x < width; x += 2) {
    uint8_t *p = row + 2 * (int64_t)x;
    uint32_t w = le32(p);
    uint32_t high_word = (uint32_t)((int32_t)w >> 16);
    uint32_t lo = (channel(w, h.mask[0], h.shift[0]) & 31) << 10 |
                  (channel(w, h.mask[1], h.shift[1]) & 31) << 5 |
                  (channel(w, h.mask[2], h.shift[2]) & 31);
    uint32_t hi = (channel(high_word, h.mask[0], h.shift[0]) & 31) << 10 |
                  (channel(high_word, h.mask[1], h.shift[1]) & 31) << 5 |
                  (channel(high_word, h.mask[2], h.shift[2]) & 31);
    uint16_t pair[2] = {(uint16_t)lo, (uint16_t)hi};
    memcpy(p, pair, 4);
  }
}

// A 32-bit picture with an alpha mask takes FRAME_FLAG_ALPHA when some
// pixel's alpha is not 0: many writers give the mask and leave every alpha
// 0, which means opaque, not invisible.
void settle_alpha(BitmapFrame *frame) {
  for (int32_t r = 0; r < frame->height; r++) {
    const uint8_t *row = frame_row(frame, r);
    for (int32_t x = 0; x < frame->width; x++) {
      uint32_t word;
      memcpy(&word, row + 4 * (int64_t)x, 4);
      if (word >> 24) {
        frame->flags |= FRAME_FLAG_ALPHA;
        return;
      }
    }
  }
}

ErrorBlock *read_rows(const BmpSource *src, BitmapFrame *frame, const Header &h) {
  for (int32_t r = 0; r < h.height; r++) {
    int32_t target = h.top_down ? r : h.height - 1 - r;
    uint8_t *row = frame_row(frame, target);
    ErrorBlock *e = src->read_exact(src->context, row, frame->row_stride);
    if (e && e->number == ERR_READ)
      return error_make(ERR_READ, "The file ends early, in row %d of its %d rows of pixels.",
                        (int)r + 1, (int)h.height);
    if (e) return e;
    if (h.bits == 32)
      convert_row_32(row, h.width, h);
    else if (h.bits == 16)
      convert_row_16(row, h.width, h);
  }
  if (h.bits == 32 && h.mask[3]) settle_alpha(frame);
  return nullptr;
}

// Run-length decoding, 8 or 4 bits per pixel. Rows fill from the bottom of
// the picture (the last memory row) upward, whatever the sign of the height.
// Every write is checked against the row's width, and a row index outside the
// frame ends the decoding, so the pixel block is never overrun. The block
// comes zero-filled from frame_setup and is not cleared again: the pages a
// sparse picture never writes are never touched.
ErrorBlock *read_rle(const BmpSource *src, BitmapFrame *frame, const Header &h) {
  const bool nibbles = h.compression == COMPRESSION_RLE4;
  enum { NONE, ENCODED, ABSOLUTE } mode = NONE;
  int32_t pending = 0, value = 0, source_shift = 4;
  bool pad = false;
  int32_t row = h.height - 1;
  int32_t x = 0;
  const int32_t width = h.width;
  ErrorBlock *e = nullptr;
  auto next = [&](int32_t *out) -> bool {
    e = src->get_byte(src->context, out);
    return !e && *out >= 0;
  };
  for (;;) {
    if (pending != 0) {
      pending--;
      if (mode == ABSOLUTE && (!nibbles || source_shift == 4)) {
        if (!next(&value)) break;
      }
      if (x < width) {
        uint8_t *row_start = frame_row(frame, row);
        if (nibbles) {
          int32_t nibble = (value >> source_shift) & 15;
          row_start[x / 2] |= (uint8_t)(nibble << (4 - (x & 1) * 4));
        } else {
          row_start[x] = (uint8_t)value;
        }
        x++;
      }
      source_shift ^= 4;
      continue;
    }
    if (mode == ABSOLUTE && pad) {
      int32_t skipped;
      if (!next(&skipped)) break;
    }
    mode = NONE;
    int32_t n;
    if (!next(&n)) break;
    if (n != 0) {
      if (!next(&value)) break;
      mode = ENCODED;
      pending = n;
      source_shift = 4;
      continue;
    }
    int32_t escape;
    if (!next(&escape)) break;
    if (escape == 0) {  // end of row
      row--;
      x = 0;
      if (row < 0) break;
    } else if (escape == 1) {  // end of bitmap
      break;
    } else if (escape == 2) {  // delta
      int32_t dx, dy;
      if (!next(&dx) || !next(&dy)) break;
      // Past the row's end nothing is written any more, so x stops there.
      x = x + dx > width ? width : x + dx;
      row -= dy;
      if (row < 0) break;
    } else {  // absolute run
      pending = escape;
      mode = ABSOLUTE;
      source_shift = 4;
      pad = nibbles ? (((escape + 1) / 2) & 1) != 0 : (escape & 1) != 0;
    }
  }
  return e;
}

// Reads the headers, the masks and the colour table into *h, checking all
// that can be checked before the pixels; allocates nothing.
ErrorBlock *read_header(const BmpSource *src, Header *h) {
  uint8_t b[MAX_HEADER_BYTES];
  ErrorBlock *e = ended_early(src->read_exact(src->context, b, 16), "file header");
  if (e) return e;
  int32_t header_bytes = (int32_t)le32(b + 12);
  int32_t data_offset = (int32_t)le32(b + 8);
  if (header_bytes != CORE_HEADER_BYTES &&
      (header_bytes < MIN_INFO_HEADER_BYTES || header_bytes > MAX_HEADER_BYTES))
    return refuse("unsupported header size", header_bytes);
  e = ended_early(src->read_exact(src->context, b, header_bytes - 4), "information header");
  if (e) return e;

  memset(h, 0, sizeof *h);
  h->data_offset = data_offset;
  bool core = header_bytes == CORE_HEADER_BYTES;
  if (core) {
    h->width = le16s(b);
    h->height = le16s(b + 2);
    h->bits = le16s(b + 6);
    if (h->height < 0) return refuse("negative height in a core header", h->height);
    h->compression = COMPRESSION_RGB;
    h->palette_entry_bytes = 3;
  } else {
    h->width = (int32_t)le32(b);
    h->height = (int32_t)le32(b + 4);
    h->bits = (int32_t)le16(b + 10);
    h->compression = (int32_t)le32(b + 12);
    h->x_dpi = muldiv((int32_t)le32(b + 20), 254, 10000);
    h->y_dpi = muldiv((int32_t)le32(b + 24), 254, 10000);
    h->palette_count = (int32_t)le32(b + 28);
    h->palette_entry_bytes = 4;
    if (h->height < 0) {
      if (h->height == INT32_MIN) return refuse("height out of range", h->height);
      h->height = -h->height;
      h->top_down = true;
    }
  }
  int32_t bits = h->bits;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return refuse("unsupported number of bits per pixel", bits);
  if (h->width <= 0) return refuse("bad width", h->width);
  if (h->height == 0) return refuse("bad height", h->height);
  switch (h->compression) {
    case COMPRESSION_RGB:
      break;
    case COMPRESSION_RLE8:
      if (bits != 8) return refuse("8-bit run-length encoding needs 8 bits per pixel", bits);
      break;
    case COMPRESSION_RLE4:
      if (bits != 4) return refuse("4-bit run-length encoding needs 4 bits per pixel", bits);
      break;
    case COMPRESSION_BITFIELDS:
      if (bits != 16 && bits != 32) return refuse("bit fields need 16 or 32 bits per pixel", bits);
      break;
    default:
      return refuse("unsupported compression", h->compression);
  }

  if (bits <= 8) {
    if (core || h->palette_count == 0) h->palette_count = 1 << bits;
    // A core header has no count of its own; some writers store fewer than
    // 2^bits entries and put the pixel data right after them. Reading the
    // full table would eat the pixels, so take only what fits before them.
    if (core) {
      int64_t room = ((int64_t)data_offset - 14 - CORE_HEADER_BYTES) / 3;
      if (room >= 0 && room < h->palette_count) h->palette_count = (int32_t)room;
    }
    if ((uint32_t)h->palette_count > (1u << bits))
      return refuse("more colours than the bit count allows", h->palette_count);
  } else if ((uint32_t)h->palette_count > 256) {
    return refuse("more than 256 colours in the colour table", h->palette_count);
  }

  // Masks: 16 and 32 bits without bit fields have fixed ones. With bit
  // fields, headers of 52 bytes and more carry them after their first 40
  // bytes (the 64-byte OS/2 header excepted); after a 40-byte header they are
  // the next three words of the file.
  if (h->compression == COMPRESSION_BITFIELDS) {
    if (header_bytes >= 52 && header_bytes != 64) {
      for (int i = 0; i < 3; i++) h->mask[i] = le32(b + 36 + 4 * i);
      // Headers of 56 bytes and more give an alpha mask next; only 32-bit
      // pictures keep it.
      if (bits == 32 && header_bytes >= 56) h->mask[3] = le32(b + 48);
    } else {
      uint8_t m[12];
      e = ended_early(src->read_exact(src->context, m, 12), "colour masks");
      if (e) return e;
      for (int i = 0; i < 3; i++) h->mask[i] = le32(m + 4 * i);
    }
  } else if (bits == 16) {
    h->mask[0] = 0x7C00, h->mask[1] = 0x3E0, h->mask[2] = 0x1F;
  } else if (bits == 32) {
    h->mask[0] = 0xFF0000, h->mask[1] = 0xFF00, h->mask[2] = 0xFF;
  }
  if (bits == 16 || bits == 32)
    for (int i = 0; i < 4; i++) h->shift[i] = bitfield_shift(bits, h->mask[i]);
  if (h->mask[3] >> h->shift[3] < 255) h->alpha_top = h->mask[3] >> h->shift[3];

  int32_t stride = frame_row_stride(h->width, bits);
  int64_t pixel_bytes = (int64_t)stride * h->height;
  if (stride < 0 || pixel_bytes > MAX_PIXEL_BYTES)
    return error_make(0,
                      "This BMP file cannot be read: %d x %d pixels at %d bits is too large "
                      "(%.0f MB; the limit is 2048 MB)",
                      (int)h->width, (int)h->height, (int)bits,
                      (double)h->width * bits / 8 * h->height / 1048576.0);
  h->row_stride = stride;

  // Palette: bits <= 8 only; a wider picture's colour table is skipped with
  // the rest of the bytes before the pixel data.
  if (bits <= 8) {
    uint8_t p[256 * 4];
    int32_t bytes = h->palette_count * h->palette_entry_bytes;
    e = ended_early(src->read_exact(src->context, p, bytes), "colour table");
    if (e) return e;
    for (int32_t i = 0; i < h->palette_count; i++) {
      const uint8_t *q = p + i * h->palette_entry_bytes;
      h->palette[i] = q[2] << 16 | q[1] << 8 | q[0];
    }
  }
  return nullptr;
}

// The image record and its frame for the header: size, depth, resolution
// and palette, with a zero-filled pixel block when pixels is set, else none.
ErrorBlock *make_frame(const Header &h, bool pixels, BitmapImage *image) {
  BitmapImageRecord *record = bitmap_add_image(image);
  if (!record) return error_make(0, "The bitmap image already holds a picture");
  strcpy(record->format_name, "BMP");
  record->frame_count = 1;
  BitmapFrame *frame = &record->frame;
  if (pixels) {
    ErrorBlock *e = frame_setup(h.width, h.height, h.bits, frame);
    if (e) return e;
  } else {
    frame->bits = h.bits;
    frame->width = h.width;
    frame->height = h.height;
    frame->row_stride = h.row_stride;
  }
  frame->x_resolution = h.x_dpi;
  frame->y_resolution = h.y_dpi;
  frame->flags |= FRAME_FLAG_HEIGHT_SIGN;
  frame->palette_count = h.bits <= 8 ? h.palette_count : 0;
  for (int32_t i = 0; i < frame->palette_count; i++) frame->palette[i] = h.palette[i];
  return nullptr;
}

// Whether the data from here on can hold the picture the header describes:
// uncompressed rows must all be there; run-length data must be able to
// describe that many pixels. Checked before the pixel block is allocated,
// so the file's own bytes bound what it can make the reader allocate.
ErrorBlock *check_data_bytes(const Header &h, int64_t data_bytes) {
  int64_t pixels = (int64_t)h.width * h.height;
  if (h.compression == COMPRESSION_RLE8 || h.compression == COMPRESSION_RLE4) {
    if (pixels <= RLE_FREE_PIXELS || pixels <= RLE_PIXELS_PER_BYTE * data_bytes) return nullptr;
    return error_make(0,
                      "This BMP file cannot be read: %lld bytes of run-length data cannot "
                      "describe %d x %d pixels",
                      (long long)data_bytes, (int)h.width, (int)h.height);
  }
  int64_t needed = (int64_t)h.row_stride * h.height;
  if (data_bytes >= needed) return nullptr;
  return error_make(ERR_READ,
                    "The file ends early: its %d rows of pixels need %lld bytes, it holds %lld.",
                    (int)h.height, (long long)needed, (long long)data_bytes);
}

// The most bytes of run-length data that can matter for the header's
// picture: every pixel a run of its own (2 bytes), each row ended by an
// escape, with room to spare. A source of unknown size is read up to this.
int64_t rle_bytes_limit(const Header &h) {
  int64_t limit = 2 * (int64_t)h.width * h.height + 4 * (int64_t)h.height + 64;
  return limit < MAX_PIXEL_BYTES ? limit : MAX_PIXEL_BYTES;
}

struct Memory {
  const uint8_t *data;
  size_t size;
  size_t position;
};

ErrorBlock *memory_get_byte(void *context, int32_t *value);
ErrorBlock *memory_read_block(void *context, void *destination, int32_t count);
ErrorBlock *memory_position(void *context, int32_t *position);
ErrorBlock *memory_size(void *context, int64_t *bytes);

// Reads the rest of the source, up to limit bytes, into the MemBlock at
// *anchor (owned by the caller, also on failure); *count gets the bytes read.
ErrorBlock *read_rest(const BmpSource *src, int64_t limit, uint8_t **anchor, int64_t *count) {
  *count = 0;
  int64_t capacity = 0;
  for (;;) {
    int32_t value;
    if (*count == limit) return nullptr;
    ErrorBlock *e = src->get_byte(src->context, &value);
    if (e || value < 0) return e;
    if (*count == capacity) {
      capacity = capacity ? 2 * capacity : 65536;
      if (capacity > limit) capacity = limit;
      e = memblock_extend(anchor, capacity);
      if (e) return e;
    }
    (*anchor)[(*count)++] = (uint8_t)value;
  }
}

ErrorBlock *read_pixels(const BmpSource *src, const Header &h, BitmapImage *image) {
  ErrorBlock *e = make_frame(h, true, image);
  if (e) return e;
  BitmapFrame *frame = &image->image.frame;
  if (h.compression == COMPRESSION_RLE8 || h.compression == COMPRESSION_RLE4)
    return read_rle(src, frame, h);
  return read_rows(src, frame, h);
}

ErrorBlock *read_all(const BmpSource *src, BitmapImage **slot, bool header_only) {
  int32_t b, m;
  ErrorBlock *e = src->get_byte(src->context, &b);
  if (!e) e = src->get_byte(src->context, &m);
  if (e) return e;
  if (b != 'B' || m != 'M') return error_make(0, "This is not a BMP file");

  Header h;
  e = read_header(src, &h);
  if (e) return e;
  if (header_only) return make_frame(h, false, *slot);

  // Skip whatever lies between the headers and the pixel data; an offset
  // already passed skips nothing.
  int32_t position;
  e = src->tell(src->context, &position);
  while (!e && position < h.data_offset) {
    int32_t skipped;
    e = src->get_byte(src->context, &skipped);
    if (e || skipped < 0) break;
    position++;
  }
  if (e) return e;

  int64_t size = -1;
  if (src->size) e = src->size(src->context, &size);
  if (e) return e;
  if (size >= 0) {
    e = check_data_bytes(h, size > position ? size - position : 0);
    return e ? e : read_pixels(src, h, *slot);
  }
  // A source of unknown size (a pipe) is read into memory first, up to what
  // the picture can use, and then decoded from there: its size is known, and
  // a header that promises more than the pipe brings costs no more than what
  // the pipe brought.
  bool rle = h.compression == COMPRESSION_RLE8 || h.compression == COMPRESSION_RLE4;
  uint8_t *rest = nullptr;
  int64_t count = 0;
  e = read_rest(src, rle ? rle_bytes_limit(h) : (int64_t)h.row_stride * h.height, &rest, &count);
  if (!e) e = check_data_bytes(h, count);
  if (!e) {
    Memory memory = {rest, (size_t)count, 0};
    BmpSource from_memory = {&memory, memory_get_byte, memory_read_block, memory_position,
                             memory_size};
    e = read_pixels(&from_memory, h, *slot);
  }
  memblock_free(&rest);
  return e;
}

ErrorBlock *stream_get_byte(void *context, int32_t *value) {
  return stream_getc((Stream *)context, value);
}
ErrorBlock *stream_read_block(void *context, void *destination, int32_t count) {
  return stream_read_exact((Stream *)context, destination, count);
}
ErrorBlock *stream_position(void *context, int32_t *position) {
  return stream_tell((Stream *)context, position);
}
ErrorBlock *stream_bytes(void *context, int64_t *bytes) {
  return stream_size((Stream *)context, bytes);
}

ErrorBlock *memory_get_byte(void *context, int32_t *value) {
  Memory *m = (Memory *)context;
  *value = m->position < m->size ? m->data[m->position++] : -1;
  return nullptr;
}
ErrorBlock *memory_read_block(void *context, void *destination, int32_t count) {
  Memory *m = (Memory *)context;
  if (count < 0 || m->size - m->position < (size_t)count) {
    m->position = m->size;
    return error_raise(ERR_READ);
  }
  memcpy(destination, m->data + m->position, (size_t)count);
  m->position += (size_t)count;
  return nullptr;
}
ErrorBlock *memory_position(void *context, int32_t *position) {
  size_t p = ((Memory *)context)->position;
  *position = p > INT32_MAX ? INT32_MAX : (int32_t)p;
  return nullptr;
}
ErrorBlock *memory_size(void *context, int64_t *bytes) {
  size_t size = ((Memory *)context)->size;
  *bytes = (int64_t)size;  // a block in memory is far below 2^63 bytes
  return nullptr;
}

}  // namespace

int32_t bitfield_shift(int32_t bits, uint32_t mask) {
  int32_t lowest = 0, highest = 0;
  if (mask) {
    while (!(mask >> lowest & 1)) lowest++;
    highest = 31;
    while (!(mask >> highest & 1)) highest--;
  }
  if (bits == 16 && highest - lowest >= 5) return highest - 4;
  if (bits == 32 && highest - lowest >= 8) return highest - 7;
  return lowest;
}

ErrorBlock *bmp_read_source(const BmpSource *source, BitmapImage **slot) {
  return read_all(source, slot, false);
}

ErrorBlock *bmp_read_source_header(const BmpSource *source, BitmapImage **slot) {
  return read_all(source, slot, true);
}

ErrorBlock *bmp_read_memory(const uint8_t *data, size_t size, BitmapImage **slot) {
  Memory m = {data, size, 0};
  BmpSource source = {&m, memory_get_byte, memory_read_block, memory_position, memory_size};
  return read_all(&source, slot, false);
}

namespace {

ErrorBlock *read_stream(Stream *stream, BitmapImage **slot, bool header_only) {
  BmpSource source = {stream, stream_get_byte, stream_read_block, stream_position, stream_bytes};
  return stream_close(stream, read_all(&source, slot, header_only));
}

ErrorBlock *read_path(const char *path, bool as_given, bool header_only, BitmapImage **slot) {
  Stream stream;
  ErrorBlock *e = as_given ? stream_open_as_given(path, 'r', STREAM_BUFFER_BYTES, &stream)
                           : stream_open(path, 'r', STREAM_BUFFER_BYTES, &stream);
  if (e) return e;
  return read_stream(&stream, slot, header_only);
}

}  // namespace

ErrorBlock *bmp_read_as_given(const char *path, BitmapImage **slot) {
  return read_path(path, true, false, slot);
}

ErrorBlock *bmp_read_header_as_given(const char *path, BitmapImage **slot) {
  return read_path(path, true, true, slot);
}

ErrorBlock *bmp_read(const char *path, BitmapImage **slot) {
  return read_path(path, false, false, slot);
}
