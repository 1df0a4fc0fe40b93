#include "toolkit/gadgets/spritearea.h"

#include <cstdint>
#include <cstring>

#include "services/filetype.h"
#include "services/memblock.h"
#include "services/reg.h"
#include "services/stream.h"
#include "services/sys.h"
#include "services/text.h"

namespace {

enum { AREA_SIZE, AREA_COUNT, AREA_FIRST, AREA_FREE, AREA_HEADER_BYTES = 16 };

uint32_t *area = nullptr;  // a MemBlock; its words as in spritearea.h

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

}  // namespace

// Reads and checks the header of the sprite at `sprite`, which has `size`
// bytes: every size and offset must stay inside those bytes. Error 3 for a
// sprite that does not hold what it says, ERR_SPRITE_MODE for a mode of no
// known depth.
ErrorBlock *sprite_layout(const uint8_t *sprite, uint32_t size, SpriteLayout *out) {
  if (size < SPRITE_PALETTE || size % 4 != 0) return error_raise(ERR_READ);
  uint32_t mode = sprite_word(sprite + SPRITE_MODE);
  int32_t bits = mode_bits(mode);
  if (bits == 0) return error_raise(ERR_SPRITE_MODE);
  uint32_t words = sprite_word(sprite + SPRITE_WIDTH_WORDS);
  uint32_t rows = sprite_word(sprite + SPRITE_HEIGHT_ROWS);
  uint32_t first = sprite_word(sprite + SPRITE_FIRST_BIT);
  uint32_t last = sprite_word(sprite + SPRITE_LAST_BIT);
  if (first > 31 || last > 31 || words >= size || rows >= size) return error_raise(ERR_READ);
  int64_t width = ((int64_t)words * 32 + last - first + 1) / bits;
  int64_t height = (int64_t)rows + 1;
  if (width < 1) return error_raise(ERR_READ);
  SpriteLayout l = {};
  l.width = (int32_t)width;
  l.height = (int32_t)height;
  l.bits = bits;
  l.image = sprite_word(sprite + SPRITE_IMAGE);
  l.mask = sprite_word(sprite + SPRITE_MASK);
  l.mask_bits = sprite_type(mode) != 0 ? 1 : bits;
  l.masked = l.mask != l.image && !(mode & 0x80000000u);
  l.row_bytes = sprite_row_bytes(bits, width);
  l.mask_row_bytes = sprite_row_bytes(l.mask_bits, width);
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

namespace {

// Walks `count` sprites from the start of data: each must be word-aligned,
// lie inside the data and hold what its header says. *used gets the bytes
// they take. Error 3 (or ERR_SPRITE_MODE) when they do not; nothing is
// changed either way.
ErrorBlock *check_sprites(const uint8_t *data, uint32_t length, uint32_t count, uint32_t *used) {
  uint32_t at = 0;
  for (uint32_t i = 0; i < count; i++) {
    if (length - at < 4) return error_raise(ERR_READ);
    uint32_t size = sprite_word(data + at);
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
  uint32_t count = sprite_word(data);
  uint32_t first = sprite_word(data + 4);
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

uint32_t sprite_word(const uint8_t *p) {
  uint32_t w;
  memcpy(&w, p, 4);
  return w;
}

int64_t sprite_row_bytes(int64_t bits, int64_t width) { return (bits * width + 31) / 32 * 4; }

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
    return sprites_load_memory(static_cast<const uint8_t *>(data), length);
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

ErrorBlock *sprites_load_memory(const uint8_t *data, uint32_t length) {
  if (!area) return error_raise(ERR_MEMORY);
  return append_from_memory(data, length);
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
    uint32_t step = sprite_word(sprite) & ~3u;
    if (step == 0) break;  // never in a checked area; a walk must end
    at += step;
  }
  return nullptr;
}

void sprite_size(const uint8_t *sprite, SpriteSize *size) {
  SpriteLayout l = {};
  sprite_layout(sprite, sprite_word(sprite), &l);  // checked when it was loaded
  *size = SpriteSize{l.width, l.height, l.bits};
}
