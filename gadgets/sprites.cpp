#include "gadgets/sprites.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "services/memblock.h"
#include "services/stream.h"
#include "services/sys_win32.h"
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

// A sprite file's sprites, already in memory: count, first offset and free
// offset (counted as in an area), then the sprites. Each sprite is checked
// against the end of the data before it is copied.
ErrorBlock *append_from_memory(const uint8_t *data, uint32_t length) {
  if (length < 12) return error_raise(ERR_READ);
  uint32_t count = word_at(data);
  uint32_t first = word_at(data + 4);
  if (first < 4 || first - 4 > length) return error_raise(ERR_READ);
  uint32_t at = first - 4;
  if (ErrorBlock *e = make_room(length)) return e;
  for (uint32_t i = 0; i < count; i++) {
    if (length - at < 4) return error_raise(ERR_READ);
    uint32_t size = word_at(data + at);
    if (size < 4 || size > length - at) return error_raise(ERR_READ);
    memcpy(reinterpret_cast<uint8_t *>(area) + area[AREA_FREE], data + at, size);
    area[AREA_COUNT]++;
    area[AREA_FREE] += size;
    at += size;
  }
  return nullptr;
}

ErrorBlock *append_from_file(const char *path, uint32_t length) {
  SysHandle file = SYS_INVALID_HANDLE;
  ErrorBlock *e = fs_open_file(path, 'r', &file);
  uint32_t header[3] = {};
  if (!e) e = fs_read_block(file, header, sizeof header);
  uint32_t first = header[1], free_at = header[2];
  if (!e && (first < 4 || free_at < first || free_at - first > length))
    e = error_raise(ERR_READ);
  uint32_t bytes = free_at - first;
  if (!e) e = make_room(bytes);
  if (!e) e = fs_seek(file, (int32_t)(first - 4));
  if (!e) e = fs_read_block(file, reinterpret_cast<uint8_t *>(area) + area[AREA_FREE],
                            (int32_t)bytes);
  if (!e) {
    area[AREA_COUNT] += header[0];
    area[AREA_FREE] += bytes;
  }
  if (file != SYS_INVALID_HANDLE) e = fs_close_file(file, e);
  return e;
}

// "Sprites.spr" gives "Sprites22.spr".
void name_with_22(const char *name, char *out, size_t size) {
  const char *dot = strrchr(name, '.');
  int stem = dot ? (int)(dot - name) : (int)strlen(name);
  snprintf(out, size, "%.*s22%s", stem, name, dot ? dot : "");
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
  char name22[260], path[260], path22[260];
  name_with_22(name, name22, sizeof name22);
  snprintf(path, sizeof path, "%s\\%s", directory, name);
  snprintf(path22, sizeof path22, "%s\\%s", directory, name22);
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
