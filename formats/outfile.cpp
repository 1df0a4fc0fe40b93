#include "formats/outfile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "services/filetype.h"
#include "services/memblock.h"
#include "services/sys.h"

void outbuf_put(OutBuffer *buffer, const void *data, int64_t count) {
  if (buffer->failed || count <= 0) return;
  if (buffer->used + count > buffer->capacity) {
    int64_t capacity = buffer->capacity ? buffer->capacity : 4096;
    while (capacity < buffer->used + count) capacity *= 2;
    ErrorBlock *e = buffer->bytes ? memblock_extend(&buffer->bytes, capacity)
                                  : memblock_alloc(&buffer->bytes, capacity);
    if (e) {
      buffer->failed = 1;
      return;
    }
    buffer->capacity = capacity;
  }
  memcpy(buffer->bytes + buffer->used, data, (size_t)count);
  buffer->used += count;
}

void outbuf_put_u32(OutBuffer *buffer, uint32_t value) {
  uint8_t b[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16),
                  (uint8_t)(value >> 24)};
  outbuf_put(buffer, b, 4);
}

void outbuf_put_text(OutBuffer *buffer, const char *text) {
  outbuf_put(buffer, text, (int64_t)strlen(text));
}

void outbuf_printf(OutBuffer *buffer, const char *format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  outbuf_put(buffer, text, n < (int)sizeof text ? n : (int)sizeof text - 1);
}

void outbuf_free(OutBuffer *buffer) {
  memblock_free(&buffer->bytes);
  buffer->used = buffer->capacity = 0;
  buffer->failed = 0;
}

// The temporary file lies in the target's folder, so the rename stays within
// one file system, and gets a name of its own (created only if nothing has
// that name yet), so no file of the user's is overwritten on the way.
static ErrorBlock *create_temporary(const char *path, char *temp, size_t size, SysHandle *file) {
  size_t folder = (size_t)(fs_leaf(path) - path);
  ErrorBlock *e = nullptr;
  for (int n = 0; n < 100; n++) {
    if (snprintf(temp, size, "%.*s~zarir-%02d.tmp", (int)folder, path, n) >= (int)size)
      return error_make(ERR_WRITE, "Cannot write %.200s: the path is too long", path);
    e = sys_create_file(temp, SYS_GENERIC_WRITE, 0, SYS_CREATE_NEW, SYS_ATTR_NORMAL, file);
    if (!e || e->number != SYS_ERROR_FILE_EXISTS) return e;
  }
  return e;
}

// The new file is complete on disk before it takes the old one's name, and
// the rename replaces the old file in one step: a failed save leaves the
// earlier file as it was.
ErrorBlock *outfile_replace(const char *path, const OutBuffer *buffer) {
  if (buffer->failed) return error_raise(ERR_MEMORY);
  char temp[300];
  SysHandle file;
  ErrorBlock *e = create_temporary(path, temp, sizeof temp, &file);
  if (e) return e;
  int64_t written = 0;
  while (!e && written < buffer->used) {
    int64_t left = buffer->used - written;
    uint32_t chunk = left > (1 << 30) ? (1u << 30) : (uint32_t)left;
    uint32_t done = 0;
    e = sys_write_file(file, buffer->bytes + written, chunk, &done);
    if (!e && done == 0) e = error_raise(ERR_WRITE);
    written += done;
  }
  ErrorBlock *closing = sys_close_handle(file);
  if (!e) e = closing;
  if (e) {
    remove(temp);
    return e;
  }
  e = sys_replace_file(temp, path);
  if (e) remove(temp);
  return e;
}
