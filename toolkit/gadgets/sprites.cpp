#include "toolkit/gadgets/sprites.h"

#include <cstdint>
#include <cstring>

#include "services/memblock.h"
#include "services/sys_win32.h"
#include "toolkit/gadgets/mode.h"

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
    for (int32_t i = 0; i < 16; i++) base[i] = sprite_word(entries + (from + i) * 8);
    palette_expand_256(base, words);
  } else {
    for (int32_t i = 0; i < n && i < colours; i++) words[i] = sprite_word(entries + i * 8);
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
  int64_t stride = sprite_row_bytes(info.header.biBitCount, w);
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
  if (ErrorBlock *e = sprite_layout(sprite, sprite_word(sprite), &l)) return e;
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
