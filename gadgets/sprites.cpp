#include "gadgets/sprites.h"

#include <cstdint>
#include <cstring>

#include "services/filetype.h"
#include "services/memblock.h"
#include "services/reg.h"
#include "services/stream.h"
#include "services/sys_win32.h"
#include "services/text.h"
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

// Walks `count` sprites from the start of data: each must hold at least its
// own size word and lie inside the data. *used gets the bytes they take.
// Error 3 when they do not fit; nothing is changed either way.
ErrorBlock *check_sprites(const uint8_t *data, uint32_t length, uint32_t count, uint32_t *used) {
  uint32_t at = 0;
  for (uint32_t i = 0; i < count; i++) {
    if (length - at < 4) return error_raise(ERR_READ);
    uint32_t size = word_at(data + at);
    if (size < 4 || size > length - at) return error_raise(ERR_READ);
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
