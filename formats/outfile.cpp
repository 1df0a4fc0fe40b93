#include "formats/outfile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "services/memblock.h"
#include "services/sys.h"

void outbuf_put(OutBuffer *buffer, const void *data, int64_t count) {
  if (buffer->failed || count <= 0) return;
  if (buffer->used + count > buffer->capacity) {
    int64_t capacity = buffer->capacity ? buffer->capacity : 4096;
    while (capacity < buffer->used + count) capacity *= 2;
    ErrorBlock *e = memblock_extend(&buffer->bytes, capacity);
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

namespace {

// The reasons a file is never put at a target: nothing there is touched.
// The text names the path as the caller gave it.
ErrorBlock *refuse_target(const char *path, const SysFileStatus &target) {
  switch (target.kind) {
    case SYS_KIND_NONE:
    case SYS_KIND_FILE:
      break;
    case SYS_KIND_DIRECTORY:
      return error_make(ERR_WRITE, "Cannot write %.150s: it is a folder.", path);
    default:
      return error_make(ERR_WRITE,
                        "Cannot write %.150s: it is a device, a pipe or a socket, not a file; "
                        "nothing was written.",
                        path);
  }
  if (target.kind == SYS_KIND_NONE) return nullptr;
  if (target.attributes & SYS_ATTR_READONLY)
    return error_make(ERR_WRITE, "Cannot write %.150s: the file is read-only.", path);
  // A new file taking the name would leave the other names with the old
  // content; writing into the file would change them all. Neither is safe
  // to do unasked.
  if (target.links > 1)
    return error_make(ERR_WRITE,
                      "Cannot write %.150s: the file has %u names (hard links), which replacing "
                      "it would split; remove it first or choose another name.",
                      path, (unsigned)target.links);
  return nullptr;
}

// The file a save to path replaces (links followed) and what is there now.
// A new file needs its folder: one that is missing is said before any work.
ErrorBlock *find_target(const char *path, char *target, size_t size, SysFileStatus *status) {
  ErrorBlock *e = sys_resolve_links(path, target, size);
  if (!e) e = sys_file_status(target, status);
  if (!e) e = refuse_target(path, *status);
  if (e || status->kind != SYS_KIND_NONE) return e;
  size_t folder_length = (size_t)(sys_leaf(target) - target);
  if (folder_length == 0) return nullptr;  // the current folder
  char folder[SYS_PATH_BYTES];
  snprintf(folder, sizeof folder, "%.*s", (int)folder_length, target);
  SysFileStatus where;
  e = sys_file_status(folder, &where);
  if (!e && where.kind != SYS_KIND_DIRECTORY)
    e = error_make(ERR_WRITE, "Cannot write %.150s: its folder does not exist.", path);
  return e;
}

// The temporary file lies in the target's folder, so the rename stays within
// one file system, and gets a name of its own (created only if nothing has
// that name yet), so no file of the user's is overwritten on the way.
ErrorBlock *create_temporary(const char *path, char *temp, size_t size, SysHandle *file) {
  size_t folder = (size_t)(sys_leaf(path) - path);
  ErrorBlock *e = nullptr;
  for (int n = 0; n < 100; n++) {
    if (snprintf(temp, size, "%.*s~zarir-%02d.tmp", (int)folder, path, n) >= (int)size)
      return error_make(ERR_WRITE, "Cannot write %.200s: the path is too long", path);
    e = sys_create_file(temp, SYS_GENERIC_WRITE, 0, SYS_CREATE_NEW, SYS_ATTR_NORMAL, file);
    if (!e || e->number != SYS_ERROR_FILE_EXISTS) return e;
  }
  return e;
}

ErrorBlock *write_all(SysHandle file, const OutBuffer *buffer) {
  int64_t written = 0;
  ErrorBlock *e = nullptr;
  while (!e && written < buffer->used) {
    int64_t left = buffer->used - written;
    uint32_t chunk = left > (1 << 30) ? (1u << 30) : (uint32_t)left;
    uint32_t done = 0;
    e = sys_write_file(file, buffer->bytes + written, chunk, &done);
    if (!e && done == 0) e = error_raise(ERR_WRITE);
    written += done;
  }
  return e;
}

}  // namespace

ErrorBlock *outfile_check(const char *path) {
  char target[SYS_PATH_BYTES];
  SysFileStatus status;
  return find_target(path, target, sizeof target, &status);
}

// The new file is complete on disk, with the old one's permissions, before
// it takes the old one's name, and the rename replaces the old file in one
// step: a failed save, or a crash at any moment, leaves the earlier file or
// the new one, never neither and never a part.
ErrorBlock *outfile_replace(const char *path, const OutBuffer *buffer) {
  if (buffer->failed) return error_raise(ERR_MEMORY);
  char target[SYS_PATH_BYTES];
  SysFileStatus status;
  ErrorBlock *e = find_target(path, target, sizeof target, &status);
  if (e) return e;
  char temp[SYS_PATH_BYTES];
  SysHandle file;
  e = create_temporary(target, temp, sizeof temp, &file);
  if (e) return e;
  // Permissions first: a private file's content is never readable by others
  // on the way.
  if (status.kind == SYS_KIND_FILE) e = sys_copy_permissions(file, temp, &status);
  if (!e) e = write_all(file, buffer);
  if (!e) e = sys_flush_file(file);
  ErrorBlock *closing = sys_close_handle(file);
  if (!e) e = closing;
  if (!e) e = sys_replace_file(temp, target);
  if (e) {
    remove(temp);
    return e;
  }
  // The new name is durable once its folder is.
  char folder[SYS_PATH_BYTES];
  snprintf(folder, sizeof folder, "%.*s", (int)(sys_leaf(target) - target), target);
  return sys_flush_folder(folder);
}
