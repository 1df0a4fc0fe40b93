#include "toolkit/gadgets/sprites.h"

#include <cstdint>
#include <cstring>

#include "services/filetype.h"
#include "services/memblock.h"
#include "services/reg.h"
#include "services/stream.h"
#include "services/sys_win32.h"
#include "services/text.h"
#include "toolkit/gadgets/mode.h"
#include "toolkit/task.h"

namespace {

enum { AREA_SIZE, AREA_COUNT, AREA_FIRST, AREA_FREE, AREA_HEADER_BYTES = 16 };

uint32_t *area = nullptr;  // a MemBlock; its words as in sprites.h

// Makes room for `bytes` more at the free offset, as the area's own size word
// says; the block itself grows with it.
ErrorBlock *make_room(uint32_t bytes) {
  if (area[AREA_SIZE] - area[AREA_FREE] >= bytes) return nullptr;
  int64_t size = (int64_t)area[AREA_FREE] + bytes + 256;
  if (size > INT32_MAX) return error_raise(ERR_MEMORY);  // offsets are 32-bit words
  if (ErrorBlock *e = memblock_extend(&area, size)) return e;
  area[AREA_SIZE] = (uint32_t)size;
  return nullptr;
}

uint32_t word_at(const uint8_t *p) {
  uint32_t w;
  memcpy(&w, p, 4);
  return w;
}

// A sprite's header: the words at 0 to 40 (all offsets from the sprite).
enum {
  SPRITE_SIZE = 0,
  SPRITE_NAME = 4,
  SPRITE_WIDTH_WORDS = 16,  // width in words - 1
  SPRITE_HEIGHT_ROWS = 20,  // height in rows - 1
  SPRITE_FIRST_BIT = 24,
  SPRITE_LAST_BIT = 28,
  SPRITE_IMAGE = 32,
  SPRITE_MASK = 36,
  SPRITE_MODE = 40,
  SPRITE_PALETTE = 44,  // palette entries of two words up to the image
  SPRITE_NAME_BYTES = 12,
};

// A mode word has a sprite type in bits 27-30; a mode number has none.
uint32_t sprite_type(uint32_t mode) { return (mode >> 27) & 15; }

// Bits per pixel of a mode; 0 for a mode of no known depth.
int32_t mode_bits(uint32_t mode) {
  static const int8_t kTypeBits[9] = {0, 1, 2, 4, 8, 16, 32, 32, 24};
  uint32_t type = sprite_type(mode);
  if (type != 0) return type <= 8 ? kTypeBits[type] : 0;
  uint32_t number = mode & 0x7F;
  switch (number) {
    case 1:
    case 3:
    case 5:
    case 6:
    case 8:
    case 11:
    case 19:
    case 26:
    case 30:
    case 34:
    case 38:
    case 42:
    case 45:
      return 2;
    case 2:
    case 7:
    case 9:
    case 12:
    case 14:
    case 16:
    case 17:
    case 20:
    case 22:
    case 27:
    case 31:
    case 35:
    case 39:
    case 43:
    case 46:
    case 48:
    case 82:
      return 4;
    case 10:
    case 13:
    case 15:
    case 21:
    case 24:
    case 28:
    case 32:
    case 36:
    case 40:
    case 47:
    case 49:
      return 8;
    default:
      return 1;  // 0, 4, 18, 23, 25, 29, 33, 37, 41, 44, 50-81, 83-127
  }
}

// What plotting needs of a sprite, read from its header.
struct SpriteLayout {
  int32_t width, height, bits;
  uint32_t image, mask;
  int32_t mask_bits;  // 1 with a mode word, else the image's bits
  bool masked;        // a mask this system uses
  int32_t palette_entries;
  int64_t row_bytes;       // of the image
  int64_t mask_row_bytes;  // of the mask
};

int64_t row_bytes_of(int64_t bits, int64_t width) { return (bits * width + 31) / 32 * 4; }

// Reads and checks the header of the sprite at `sprite`, which has `size`
// bytes: every size and offset must stay inside those bytes. Error 3 for a
// sprite that does not hold what it says, ERR_SPRITE_MODE for a mode of no
// known depth.
ErrorBlock *sprite_layout(const uint8_t *sprite, uint32_t size, SpriteLayout *out) {
  if (size < SPRITE_PALETTE || size % 4 != 0) return error_raise(ERR_READ);
  uint32_t mode = word_at(sprite + SPRITE_MODE);
  int32_t bits = mode_bits(mode);
  if (bits == 0) return error_raise(ERR_SPRITE_MODE);
  uint32_t words = word_at(sprite + SPRITE_WIDTH_WORDS);
  uint32_t rows = word_at(sprite + SPRITE_HEIGHT_ROWS);
  uint32_t first = word_at(sprite + SPRITE_FIRST_BIT);
  uint32_t last = word_at(sprite + SPRITE_LAST_BIT);
  if (first > 31 || last > 31 || words >= size || rows >= size) return error_raise(ERR_READ);
  int64_t width = ((int64_t)words * 32 + last - first + 1) / bits;
  int64_t height = (int64_t)rows + 1;
  if (width < 1) return error_raise(ERR_READ);
  SpriteLayout l = {};
  l.width = (int32_t)width;
  l.height = (int32_t)height;
  l.bits = bits;
  l.image = word_at(sprite + SPRITE_IMAGE);
  l.mask = word_at(sprite + SPRITE_MASK);
  l.mask_bits = sprite_type(mode) != 0 ? 1 : bits;
  l.masked = l.mask != l.image && !(mode & 0x80000000u);
  l.row_bytes = row_bytes_of(bits, width);
  l.mask_row_bytes = row_bytes_of(l.mask_bits, width);
  if (l.image < SPRITE_PALETTE || l.image > size) return error_raise(ERR_READ);
  if (l.row_bytes * height > size - l.image) return error_raise(ERR_READ);
  if (l.masked) {
    if (l.mask < SPRITE_PALETTE || l.mask > size) return error_raise(ERR_READ);
    if (l.mask_row_bytes * height > size - l.mask) return error_raise(ERR_READ);
  }
  l.palette_entries = (int32_t)((l.image - SPRITE_PALETTE) / 8);
  *out = l;
  return nullptr;
}

// Walks `count` sprites from the start of data: each must be word-aligned,
// lie inside the data and hold what its header says. *used gets the bytes
// they take. Error 3 (or ERR_SPRITE_MODE) when they do not; nothing is
// changed either way.
ErrorBlock *check_sprites(const uint8_t *data, uint32_t length, uint32_t count, uint32_t *used) {
  uint32_t at = 0;
  for (uint32_t i = 0; i < count; i++) {
    if (length - at < 4) return error_raise(ERR_READ);
    uint32_t size = word_at(data + at);
    if (size < 4 || size > length - at) return error_raise(ERR_READ);
    SpriteLayout layout;
    if (ErrorBlock *e = sprite_layout(data + at, size, &layout)) return e;
    at += size;
  }
  *used = at;
  return nullptr;
}

// Appends checked sprites: room first (the area is unchanged when that
// fails), then the copy, the count and the free offset.
ErrorBlock *append_checked(const uint8_t *sprites, uint32_t bytes, uint32_t count, uint32_t room) {
  if (ErrorBlock *e = make_room(room)) return e;
  memcpy(reinterpret_cast<uint8_t *>(area) + area[AREA_FREE], sprites, bytes);
  area[AREA_COUNT] += count;
  area[AREA_FREE] += bytes;
  return nullptr;
}

// A sprite file's sprites, already in memory: count, first offset and free
// offset (counted as in an area), then the sprites. All of them are checked
// against the end of the data before the area changes.
ErrorBlock *append_from_memory(const uint8_t *data, uint32_t length) {
  if (length < 12) return error_raise(ERR_READ);
  uint32_t count = word_at(data);
  uint32_t first = word_at(data + 4);
  if (first < 4 || first - 4 > length) return error_raise(ERR_READ);
  const uint8_t *sprites = data + (first - 4);
  uint32_t used = 0;
  if (ErrorBlock *e = check_sprites(sprites, length - (first - 4), count, &used)) return e;
  return append_checked(sprites, used, count, length);
}

// The file is read whole into a block of its own and checked there: its
// header must fit its length and its sprite count must fill exactly the
// bytes between the first and the free offset. Only then does the area
// change, so a short or lying file leaves it as it was.
ErrorBlock *append_from_file(const char *path, uint32_t length) {
  SysHandle file = SYS_INVALID_HANDLE;
  uint8_t *sprites = nullptr;
  ErrorBlock *e = fs_open_file(path, 'r', &file);
  uint32_t header[3] = {};
  if (!e) e = fs_read_block(file, header, sizeof header);
  uint32_t count = header[0], first = header[1], free_at = header[2];
  if (!e && (length > INT32_MAX || first < 4 || free_at < first || free_at - first > length ||
             first - 4 > length - (free_at - first)))
    e = error_raise(ERR_READ);
  uint32_t bytes = free_at - first;
  if (!e) e = memblock_alloc(&sprites, (int64_t)bytes + 1);
  if (!e) e = fs_seek(file, (int32_t)(first - 4));
  if (!e) e = fs_read_block(file, sprites, (int32_t)bytes);
  if (file != SYS_INVALID_HANDLE) e = fs_close_file(file, e);
  uint32_t used = 0;
  if (!e) e = check_sprites(sprites, bytes, count, &used);
  if (!e && used != bytes) e = error_raise(ERR_READ);
  if (!e) e = append_checked(sprites, bytes, count, bytes);
  memblock_free(&sprites);
  return e;
}

}  // namespace

ErrorBlock *sprites_init() {
  memblock_free(&area);
  if (ErrorBlock *e = memblock_alloc(&area, 256)) return e;
  area[AREA_SIZE] = 256;
  area[AREA_COUNT] = 0;
  area[AREA_FIRST] = area[AREA_FREE] = AREA_HEADER_BYTES;
  return nullptr;
}

ErrorBlock *sprites_load(const char *directory, const char *name) {
  if (!area) return error_raise(ERR_MEMORY);
  if (!directory) {
    const void *data = nullptr;
    uint32_t length = 0;
    if (sys_resource_data(name, "Sprites", &data, &length)) return nullptr;
    return append_from_memory(static_cast<const uint8_t *>(data), length);
  }
  // An over-long name or directory is error 30, never a path cut short.
  char name22[PATH_BYTES], path[PATH_BYTES], path22[PATH_BYTES];
  if (ErrorBlock *e = fs_join(path, sizeof path, directory, name)) return e;
  if (ErrorBlock *e = xzstrncpyu(name22, name, sizeof name22)) return e;
  if (ErrorBlock *e = fs_insert_before_ext(name22, sizeof name22, "22")) return e;
  if (ErrorBlock *e = fs_join(path22, sizeof path22, directory, name22)) return e;
  int32_t kind = 0, kind22 = 0;
  fs_kind(path, &kind);
  fs_kind(path22, &kind22);
  const char *chosen = (kind22 == FS_KIND_FILE || kind != FS_KIND_FILE) ? path22 : path;
  FileInfo info = {};
  if (ErrorBlock *e = fs_info(chosen, &info)) return e;
  if (info.kind != FS_KIND_FILE) return nullptr;
  return append_from_file(chosen, info.length);
}

const uint32_t *sprites_area() { return area; }

const uint8_t *sprite_find(const uint32_t *area_words, const char *name) {
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(area_words);
  uint32_t at = area_words[AREA_FIRST] & ~3u;
  uint32_t end = area_words[AREA_FREE] & ~3u;
  while (at < end) {
    const uint8_t *sprite = bytes + at;
    char stored[SPRITE_NAME_BYTES + 1];
    memcpy(stored, sprite + SPRITE_NAME, SPRITE_NAME_BYTES);
    stored[SPRITE_NAME_BYTES] = '\0';
    if (text_ncompare_nocase(stored, name, SPRITE_NAME_BYTES) == 0) return sprite;
    uint32_t step = word_at(sprite) & ~3u;
    if (step == 0) break;  // never in a checked area; a walk must end
    at += step;
  }
  return nullptr;
}

void sprite_size(const uint8_t *sprite, SpriteSize *size) {
  SpriteLayout l = {};
  sprite_layout(sprite, word_at(sprite), &l);  // checked when it was loaded
  *size = SpriteSize{l.width, l.height, l.bits};
}

namespace {

// A DIB header with room for 256 colours.
struct DibInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

// The bitmap's depth for a sprite's: 2 bits are drawn through 4, 32 through
// 24; the rest as they are.
int32_t dib_bits(int32_t bits) { return bits == 2 ? 4 : bits == 32 ? 24 : bits; }

RGBQUAD quad_of(uint32_t colour_word) {
  return RGBQUAD{(BYTE)(colour_word >> 24), (BYTE)(colour_word >> 16), (BYTE)(colour_word >> 8), 0};
}

// A lighter grey in place of a colour: 127 (black) to 255 (white).
RGBQUAD grey_of(RGBQUAD c) {
  int32_t g = (c.rgbRed * 299 + c.rgbGreen * 587 + c.rgbBlue * 114) / 1000 * 128 / 255 + 127;
  return RGBQUAD{(BYTE)g, (BYTE)g, (BYTE)g, 0};
}

// The image palette of a sprite of 8 bits or fewer into info->colours.
void image_palette(const uint8_t *sprite, const SpriteLayout &l, bool greyed, DibInfo *info) {
  uint32_t words[256] = {};
  int32_t colours = 1 << l.bits;
  int32_t n = l.palette_entries;
  const uint8_t *entries = sprite + SPRITE_PALETTE;
  if (n == 0) {
    default_palette(l.bits, words);
  } else if (l.bits == 8 && (n == 16 || n == 64)) {
    uint32_t base[16];
    int32_t from = n == 16 ? 0 : 48;
    for (int32_t i = 0; i < 16; i++) base[i] = word_at(entries + (from + i) * 8);
    palette_expand_256(base, words);
  } else {
    for (int32_t i = 0; i < n && i < colours; i++) words[i] = word_at(entries + i * 8);
  }
  for (int32_t i = 0; i < colours; i++) {
    RGBQUAD q = quad_of(words[i]);
    info->colours[i] = greyed ? grey_of(q) : q;
  }
}

void set_header(DibInfo *info, const SpriteLayout &l, int32_t bits) {
  BITMAPINFOHEADER &h = info->header;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = l.width;
  h.biHeight = l.height;  // bottom-up
  h.biPlanes = 1;
  h.biBitCount = (WORD)dib_bits(bits);
  h.biCompression = BI_RGB;
  h.biClrUsed = bits == 2 ? 4 : 0;
}

uint8_t reverse_bits(uint8_t b) {
  b = (uint8_t)((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = (uint8_t)((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return (uint8_t)((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// One sprite row of `bits` per pixel into one row of the bitmap.
void convert_row(const uint8_t *from, int64_t from_bytes, int32_t bits, int32_t width, uint8_t *to,
                 int64_t to_bytes) {
  switch (bits) {
    case 1:
      for (int64_t i = 0; i < from_bytes && i < to_bytes; i++) to[i] = reverse_bits(from[i]);
      break;
    case 2:
      for (int64_t i = 0; i < from_bytes && 2 * i + 1 < to_bytes; i++) {
        uint8_t b = from[i];
        to[2 * i] = (uint8_t)((b & 3) << 4 | (b >> 2 & 3));
        to[2 * i + 1] = (uint8_t)((b >> 4 & 3) << 4 | (b >> 6 & 3));
      }
      break;
    case 4:
      for (int64_t i = 0; i < from_bytes && i < to_bytes; i++)
        to[i] = (uint8_t)(from[i] << 4 | from[i] >> 4);
      break;
    case 8:
      memcpy(to, from, (size_t)(from_bytes < to_bytes ? from_bytes : to_bytes));
      break;
    case 16:
      for (int32_t x = 0; x < width; x++) {
        uint32_t p = from[2 * x] | from[2 * x + 1] << 8;
        p = (p & 0x03E0) | (p & 0x1F) << 10 | (p >> 10 & 0x1F);
        to[2 * x] = (uint8_t)p;
        to[2 * x + 1] = (uint8_t)(p >> 8);
      }
      break;
    case 24:  // red, green, blue in the sprite; blue first in the bitmap
    case 32:
      for (int32_t x = 0; x < width; x++) {
        const uint8_t *p = from + x * (bits / 8);
        to[3 * x] = p[2];
        to[3 * x + 1] = p[1];
        to[3 * x + 2] = p[0];
      }
      break;
  }
}

// Pixel x of a row of `bits` per pixel (fewer than 8): the leftmost pixel is
// in the least significant bits of a byte.
uint32_t pixel_at(const uint8_t *row, int32_t bits, int32_t x) {
  int64_t bit = (int64_t)x * bits;
  return (uint32_t)(row[bit / 8] >> (bit % 8)) & ((1u << bits) - 1);
}
void set_pixel(uint8_t *row, int32_t bits, int32_t x, uint32_t value) {
  if (bits >= 8) {
    for (int32_t k = 0; k < bits / 8; k++) row[x * (bits / 8) + k] = (uint8_t)(value >> (8 * k));
    return;
  }
  int64_t bit = (int64_t)x * bits;
  uint8_t mask = (uint8_t)(((1u << bits) - 1) << (bit % 8));
  row[bit / 8] = (uint8_t)((row[bit / 8] & ~mask) | ((value << (bit % 8)) & mask));
}

// Makes a bitmap for info, fills it row by row from `fill` (sprite row
// number, bitmap row), copies it to (x, y) with rop through the memory
// context, and deletes it. Fails, having drawn nothing, when the bitmap
// cannot be made.
template <class Fill>
ErrorBlock *blit(HDC dc, HDC memory, int32_t x, int32_t y, const DibInfo &info, DWORD rop,
                 Fill fill) {
  void *bits = nullptr;
  HBITMAP bitmap = nullptr;
  if (ErrorBlock *e =
          sys_create_dib_section(dc, reinterpret_cast<const BITMAPINFO *>(&info), &bits, &bitmap))
    return e;
  int32_t w = info.header.biWidth, h = info.header.biHeight;
  int64_t stride = row_bytes_of(info.header.biBitCount, w);
  for (int32_t r = 0; r < h; r++) {
    // Sprite row 0 (the top) is the last row of the bottom-up bitmap.
    fill(r, static_cast<uint8_t *>(bits) + (int64_t)(h - 1 - r) * stride, stride);
  }
  GdiFlush();
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(dc, x, y, w, h, memory, 0, 0, rop);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  return nullptr;
}

// The transparent index: the first palette entry that is black (normal) or
// white (greyed), 0 when there is none.
uint32_t transparent_index(const DibInfo &info, int32_t colours, bool greyed) {
  BYTE want = greyed ? 255 : 0;
  for (int32_t i = 0; i < colours; i++) {
    const RGBQUAD &q = info.colours[i];
    if (q.rgbRed == want && q.rgbGreen == want && q.rgbBlue == want) return (uint32_t)i;
  }
  return 0;
}

// sprite_plot with the memory context its bitmaps are copied from.
ErrorBlock *plot(const uint8_t *sprite, HDC dc, HDC memory, int32_t x, int32_t y, bool greyed) {
  SpriteLayout l;
  if (ErrorBlock *e = sprite_layout(sprite, word_at(sprite), &l)) return e;
  const uint8_t *image = sprite + l.image;
  const uint8_t *mask = sprite + l.mask;
  DibInfo info = {};
  set_header(&info, l, l.bits);
  if (l.bits <= 8) image_palette(sprite, l, greyed, &info);
  if (!l.masked) {
    SetStretchBltMode(dc, COLORONCOLOR);
    return blit(dc, memory, x, y, info, SRCCOPY, [&](int32_t r, uint8_t *to, int64_t bytes) {
      convert_row(image + r * l.row_bytes, l.row_bytes, l.bits, l.width, to, bytes);
    });
  }

  // The mask first: opaque pixels (all ones) black, the rest white, ANDed
  // in; greyed, the other way round and ORed in.
  DibInfo mask_info = {};
  set_header(&mask_info, l, l.mask_bits);
  uint32_t opaque = (1u << l.mask_bits) - 1;
  RGBQUAD black = {0, 0, 0, 0}, white = {255, 255, 255, 0};
  for (uint32_t i = 0; i <= opaque; i++)
    mask_info.colours[i] = (i == opaque) != greyed ? black : white;
  if (ErrorBlock *e = blit(dc, memory, x, y, mask_info, greyed ? SRCPAINT : SRCAND,
                           [&](int32_t r, uint8_t *to, int64_t bytes) {
                             convert_row(mask + r * l.mask_row_bytes, l.mask_row_bytes, l.mask_bits,
                                         l.width, to, bytes);
                           }))
    return e;

  // Then the image where the mask is opaque and the transparent colour
  // elsewhere, ORed in (ANDed when greyed), so the target shows through.
  uint32_t t = 0;
  if (l.bits <= 8) {
    t = transparent_index(info, 1 << l.bits, greyed);
  } else if (greyed) {
    t = 0xFFFFFFFFu;  // white outside leaves the target under the AND
  }
  uint8_t t_byte = (uint8_t)(l.bits == 1   ? (t ? 0xFF : 0)
                             : l.bits == 2 ? t * 0x55
                             : l.bits == 4 ? t * 0x11
                                           : t);
  uint8_t *row = nullptr;
  if (ErrorBlock *e = memblock_alloc(&row, l.row_bytes + 4)) return e;
  ErrorBlock *e = blit(dc, memory, x, y, info, greyed ? SRCAND : SRCPAINT,
                       [&](int32_t r, uint8_t *to, int64_t bytes) {
                         const uint8_t *from = image + r * l.row_bytes;
                         const uint8_t *m = mask + r * l.mask_row_bytes;
                         if (l.mask_bits == l.bits) {
                           for (int64_t i = 0; i < l.row_bytes; i++)
                             row[i] = (uint8_t)((from[i] & m[i]) | (t_byte & ~m[i]));
                         } else {
                           memcpy(row, from, (size_t)l.row_bytes);
                           for (int32_t px = 0; px < l.width; px++) {
                             if (!pixel_at(m, 1, px)) set_pixel(row, l.bits, px, t);
                           }
                         }
                         convert_row(row, l.row_bytes, l.bits, l.width, to, bytes);
                       });
  memblock_free(&row);
  return e;
}

}  // namespace

ErrorBlock *sprite_plot(const uint8_t *sprite, HDC dc, int32_t x, int32_t y, bool greyed) {
  // Made first, so a context that cannot be had draws nothing at all rather
  // than half a masked sprite.
  HDC memory = nullptr;
  if (ErrorBlock *e = sys_create_compatible_dc(dc, &memory)) return e;
  ErrorBlock *e = plot(sprite, dc, memory, x, y, greyed);
  DeleteDC(memory);
  return e;
}
