/*
 * Implements the file primitives on raw handles, the lookup of what a path names, and buffered
 * reading through a Stream. A stream is opened by open_stream, which allocates the buffer and
 * opens the handle. Reads go through next_byte or stream_read, which copy from the buffer and call
 * stream_fill whenever STREAM_REFILL is set. The Stream fields position, buffer_start, buffer_fill
 * and flags must stay consistent with each other; a buffer_start of -1 forces the next transfer to
 * seek first. One file-wide limit, set by fs_limit_transfers, caps every read and write call made
 * through these primitives.
 */
#include "services/stream.h"

#include <cstring>

#include "services/filetype.h"
#include "services/memblock.h"
#include "services/reg.h"

namespace {

// 1900-01-01 00:00:00 UTC in 100-nanosecond units since 1601-01-01.
const int64_t FILE_TIME_1900 = 94354848000000000LL;

// Below this a stream buffer is not worth having: the open fails instead.
const int32_t SMALLEST_BUFFER = 128;

// The file offset just past the last valid buffered byte: buffer_start 100 and buffer_fill 50 give
// 150.
int32_t buffered_end(const Stream *stream) { return stream->buffer_start + stream->buffer_fill; }

// Whether the file already stands at position: after every transfer it
// stands at the end of what was read (buffered_end); a failed transfer sets
// buffer_start to -1, as nobody knows where it stands then. Reading seeks
// only when it must move, so a pipe, which cannot seek, reads through.
bool file_at_position(const Stream *stream) {
  return stream->buffer_start >= 0 && stream->position == buffered_end(stream);
}

// Copies what the buffer holds at position, up to wanted bytes.
int32_t take_from_buffer(Stream *stream, uint8_t *destination, int32_t wanted) {
  // When position lies outside the buffer (for example buffer_start -1 with fill 0), available is
  // zero or negative and nothing is copied. With start 100, fill 50, position 120 and wanted 100,
  // available is 30 and n is 30.
  int32_t available = stream->buffer_fill - (stream->position - stream->buffer_start);
  int32_t n = available < wanted ? available : wanted;
  if (n <= 0) return 0;
  memcpy(destination, stream->buffer + (stream->position - stream->buffer_start),
         static_cast<size_t>(n));
  stream->position += n;
  // Once the buffer is used up, the next read must fill it again.
  if (stream->position >= buffered_end(stream)) stream->flags |= STREAM_REFILL;
  return n;
}

// Positions are 32-bit: a stream ends at 2 GiB - 1 bytes, whatever the file
// holds beyond, so position can never overflow.
const int32_t LAST_POSITION = 0x7FFFFFFF;

// The byte at position, or -1 at the end of the file; advances when asked.
ErrorBlock *next_byte(Stream *stream, int32_t *value, bool advance) {
  *value = -1;
  // At the 32-bit limit the stream reports the end without reading.
  if (stream->position == LAST_POSITION) return nullptr;
  if (stream->flags & STREAM_REFILL) {
    if (ErrorBlock *e = stream_fill(stream)) return e;
  }
  // A fill that read no bytes leaves position at buffered_end, so the value stays -1 (end of
  // file).
  if (stream->position < buffered_end(stream)) {
    *value = stream->buffer[stream->position - stream->buffer_start];
    // Peeking leaves position and the refill flag as they were.
    if (advance && ++stream->position == buffered_end(stream)) stream->flags |= STREAM_REFILL;
  }
  return nullptr;
}

}  // namespace

int64_t fs_time_stamp(uint64_t file_time) {
  // 100000 units of 100 ns make one centisecond, so FILE_TIME_1900 + 100000 gives 1.
  return (static_cast<int64_t>(file_time) - FILE_TIME_1900) / 100000;
}

ErrorBlock *fs_open_file(const char *path, char mode, SysHandle *handle) {
  char expanded[PATH_BYTES];
  if (ErrorBlock *e = fs_expand_path(path, expanded, sizeof expanded)) return e;
  return fs_open_file_as_given(expanded, mode, handle);
}

ErrorBlock *fs_open_file_as_given(const char *path, char mode, SysHandle *handle) {
  uint32_t access = SYS_GENERIC_READ;
  uint32_t disposition = SYS_OPEN_EXISTING;
  if (mode == 'u') {
    access |= SYS_GENERIC_WRITE;
    disposition = SYS_OPEN_ALWAYS;
  } else if (mode != 'r') {
    access |= SYS_GENERIC_WRITE;
    disposition = SYS_CREATE_ALWAYS;
  }
  return sys_create_file(path, access, SYS_FILE_SHARE_READ, disposition, SYS_ATTR_NORMAL, handle);
}

ErrorBlock *fs_close_file(SysHandle handle, ErrorBlock *earlier) {
  ErrorBlock *e = sys_close_handle(handle);
  // The handle is closed even when earlier is given; its close error is then dropped.
  return earlier ? earlier : e;
}

namespace {

// One limit for every handle; -1 means no limit.
int32_t transfer_limit = -1;

int32_t limited(int32_t count) {
  return transfer_limit >= 0 && count > transfer_limit ? transfer_limit : count;
}

}  // namespace

void fs_limit_transfers(int32_t bytes) { transfer_limit = bytes; }

ErrorBlock *fs_read_some(SysHandle handle, void *buffer, int32_t count, int32_t *done) {
  count = limited(count);
  uint32_t n = 0;
  // A limit of 0 asks the system for a read of zero bytes, which fs_read_block then treats as
  // running out.
  ErrorBlock *e = sys_read_file(handle, buffer, count > 0 ? static_cast<uint32_t>(count) : 0, &n);
  *done = static_cast<int32_t>(n);
  return e;
}

ErrorBlock *fs_read_block(SysHandle handle, void *buffer, int32_t count) {
  uint8_t *p = static_cast<uint8_t *>(buffer);
  while (count > 0) {
    int32_t n = 0;
    if (ErrorBlock *e = fs_read_some(handle, p, count, &n)) return e;
    // Zero bytes before count is reached means the file ended; this also stops the loop under a
    // limit of 0.
    if (n == 0) return error_raise(ERR_READ);
    p += n;
    count -= n;
  }
  return nullptr;
}

ErrorBlock *fs_write_block(SysHandle handle, const void *buffer, int32_t count) {
  const uint8_t *p = static_cast<const uint8_t *>(buffer);
  while (count > 0) {
    uint32_t n = 0;
    if (ErrorBlock *e = sys_write_file(handle, p, static_cast<uint32_t>(limited(count)), &n))
      return e;
    // Without this test a write under a limit of 0 would loop forever.
    if (n == 0) return error_raise(ERR_WRITE);
    p += n;
    count -= static_cast<int32_t>(n);
  }
  return nullptr;
}

ErrorBlock *fs_seek(SysHandle handle, int32_t offset) {
  return sys_set_file_pointer(handle, offset, SYS_FILE_BEGIN, nullptr);
}

ErrorBlock *fs_load(const char *path, void *buffer, int64_t size, int32_t *length) {
  if (length) *length = 0;
  FileInfo info;
  if (ErrorBlock *e = fs_info(path, &info)) return e;
  if (info.kind != FS_KIND_FILE) return nullptr;
  // The second test keeps the length within int32 for fs_read_block's count.
  if (static_cast<int64_t>(info.length) > size || info.length > 0x7FFFFFFFu)
    return error_raisef(ERR_MAX_STRING, "fs_load");
  SysHandle handle;
  if (ErrorBlock *e = fs_open_file(path, 'r', &handle)) return e;
  // If the file shrank after fs_info measured it, the read runs out and gives error 3.
  ErrorBlock *e = fs_read_block(handle, buffer, static_cast<int32_t>(info.length));
  e = fs_close_file(handle, e);
  if (!e && length) *length = static_cast<int32_t>(info.length);
  return e;
}

ErrorBlock *fs_info(const char *path, FileInfo *info) {
  char expanded[PATH_BYTES];
  info->kind = FS_KIND_NONE;
  if (ErrorBlock *e = fs_expand_path(path, expanded, sizeof expanded)) return e;
  SysFindData found;
  SysHandle search;
  // Any failure of the lookup means there is nothing usable of that name.
  if (sys_find_first_file(expanded, &found, &search)) return nullptr;
  sys_find_close(search);
  int64_t stamp = fs_time_stamp(found.last_write_time);
  info->kind = (found.attributes & SYS_ATTR_DIRECTORY) ? FS_KIND_DIRECTORY : FS_KIND_FILE;
  // Only the low 32 bits of the size are kept.
  info->length = static_cast<uint32_t>(found.size);
  info->attributes = found.attributes;
  info->file_type = fs_file_type(expanded);
  // File type 0x123 with stamp 0x123456789A gives type_stamp 0xFFF12312 and time_stamp 0x3456789A.
  info->type_stamp = 0xFFF00000u | ((static_cast<uint32_t>(info->file_type) & 0xFFFu) << 8) |
                     (static_cast<uint32_t>(static_cast<uint64_t>(stamp) >> 32) & 0xFFu);
  info->time_stamp = static_cast<uint32_t>(static_cast<uint64_t>(stamp));
  return nullptr;
}

ErrorBlock *fs_kind(const char *path, int32_t *kind) {
  *kind = FS_KIND_NONE;
  uint32_t attributes;
  // The path is used as given, without fs_expand_path.
  if (!path || sys_get_file_attributes(path, &attributes)) return nullptr;
  *kind = (attributes & SYS_ATTR_DIRECTORY) ? FS_KIND_DIRECTORY : FS_KIND_FILE;
  return nullptr;
}

namespace {

ErrorBlock *open_stream(const char *path, char mode, int32_t buffer_size, bool expand,
                        Stream *stream) {
  // Zeroing makes position and buffer_start both 0, so the first fill finds the file already in
  // place and does not seek.
  memset(stream, 0, sizeof *stream);
  stream->handle = SYS_INVALID_HANDLE;
  // A size of zero or less is taken as 1.
  int32_t size = buffer_size > 0 ? buffer_size : 1;
  for (;;) {
    ErrorBlock *e = memblock_alloc(&stream->buffer, size);
    if (!e) break;
    // Starting from 32768, the sizes tried are 32768, 16384 and so on down to 256; if 256 is
    // refused, the allocation error is returned.
    if (size / 2 <= SMALLEST_BUFFER) return e;
    size /= 2;
  }
  stream->buffer_size = size;
  stream->flags = STREAM_REFILL | (static_cast<uint32_t>(static_cast<uint8_t>(mode)) << 8);
  ErrorBlock *e = expand ? fs_open_file(path, mode, &stream->handle)
                         : fs_open_file_as_given(path, mode, &stream->handle);
  if (e) {
    memblock_free(&stream->buffer);
    stream->handle = SYS_INVALID_HANDLE;
    return e;
  }
  return nullptr;
}

}  // namespace

ErrorBlock *stream_open(const char *path, char mode, int32_t buffer_size, Stream *stream) {
  return open_stream(path, mode, buffer_size, true, stream);
}

ErrorBlock *stream_open_as_given(const char *path, char mode, int32_t buffer_size, Stream *stream) {
  return open_stream(path, mode, buffer_size, false, stream);
}

ErrorBlock *stream_close(Stream *stream, ErrorBlock *earlier) {
  ErrorBlock *e = nullptr;
  if (stream->handle != SYS_INVALID_HANDLE) e = fs_close_file(stream->handle, nullptr);
  stream->handle = SYS_INVALID_HANDLE;
  ErrorBlock *freed = memblock_free(&stream->buffer);
  // The order of precedence is earlier, then the close error, then the free error.
  if (earlier) return earlier;
  return e ? e : freed;
}

ErrorBlock *stream_tell(Stream *stream, int32_t *position) {
  *position = stream->position;
  return nullptr;
}

ErrorBlock *stream_fill(Stream *stream) {
  // This must be worked out before buffer_start is overwritten below.
  bool in_place = file_at_position(stream);
  stream->buffer_start = stream->position;
  stream->buffer_fill = 0;
  stream->flags &= ~static_cast<uint32_t>(STREAM_REFILL);
  ErrorBlock *e = in_place ? nullptr : fs_seek(stream->handle, stream->position);
  int32_t n = 0;
  if (!e) {
    int32_t room = stream->buffer_size;
    // The read is capped so that position can never pass LAST_POSITION.
    if (room > LAST_POSITION - stream->position) room = LAST_POSITION - stream->position;
    e = fs_read_some(stream->handle, stream->buffer, room, &n);
  }
  if (e) {
    // An unknown file position forces the next fill or direct read to seek.
    stream->buffer_start = -1;
    return e;
  }
  stream->buffer_fill = n;
  return nullptr;
}

ErrorBlock *stream_size(Stream *stream, int64_t *bytes) {
  return sys_get_file_size(stream->handle, bytes);
}

ErrorBlock *stream_getc(Stream *stream, int32_t *value) { return next_byte(stream, value, true); }

ErrorBlock *stream_peekc(Stream *stream, int32_t *value) { return next_byte(stream, value, false); }

ErrorBlock *stream_read(Stream *stream, void *destination, int32_t count, int32_t *done) {
  uint8_t *out = static_cast<uint8_t *>(destination);
  if (count > LAST_POSITION - stream->position) count = LAST_POSITION - stream->position;
  int32_t wanted = count > 0 ? count : 0;
  ErrorBlock *e = nullptr;
  // A set refill flag means the buffer holds nothing at position, so nothing is taken from it.
  if (wanted > 0 && !(stream->flags & STREAM_REFILL)) {
    int32_t n = take_from_buffer(stream, out, wanted);
    out += n;
    wanted -= n;
  }
  bool ended = false;
  // With a 32768-byte buffer and 100000 bytes wanted, 98304 are read straight into the caller's
  // memory and the last 1696 come through a fill.
  if (wanted > stream->buffer_size) {
    // Whole buffers' worth go straight to the caller.
    int32_t direct = wanted / stream->buffer_size * stream->buffer_size;
    int32_t n = 0;
    bool in_place = file_at_position(stream);
    // The buffer no longer covers the new position, so the next byte read must refill.
    stream->flags |= STREAM_REFILL;
    e = in_place ? nullptr : fs_seek(stream->handle, stream->position);
    if (!e) e = fs_read_some(stream->handle, out, direct, &n);
    stream->position += n;
    // Nothing is buffered now, and the file stands at the new position.
    stream->buffer_start = e ? -1 : stream->position;
    stream->buffer_fill = 0;
    out += n;
    wanted -= n;
    // A short direct read means the end of the file or an error, so no fill is tried.
    ended = e || n < direct;
  }
  if (wanted > 0 && !ended) {
    e = stream_fill(stream);
    // At the end of the file this can take fewer bytes than wanted.
    if (!e) wanted -= take_from_buffer(stream, out, wanted);
  }
  *done = (count > 0 ? count : 0) - wanted;
  return e;
}

ErrorBlock *stream_read_exact(Stream *stream, void *destination, int32_t count) {
  int32_t done = 0;
  if (ErrorBlock *e = stream_read(stream, destination, count, &done)) return e;
  if (done < count) return error_raise(ERR_READ);
  return nullptr;
}

ErrorBlock *stream_read_word(Stream *stream, uint32_t *value) {
  uint8_t bytes[4];
  *value = 0;
  if (ErrorBlock *e = stream_read_exact(stream, bytes, 4)) return e;
  *value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  return nullptr;
}

ErrorBlock *stream_read_line(Stream *stream, char *line, int32_t capacity, int *at_end) {
  *at_end = 0;
  if (capacity < 1) return nullptr;
  int32_t stored = 0;
  ErrorBlock *e = nullptr;
  // With capacity 4 and the line "abcdef", the loop stores "abcd" and stops. The terminator then
  // overwrites the 'd', giving "abc", and "ef" comes back as the next line.
  while (stored < capacity) {
    int32_t c;
    if ((e = stream_getc(stream, &c))) break;
    if (c == '\r' || c == '\n') {
      int32_t next;
      if ((e = stream_peekc(stream, &next))) break;
      // CR LF and LF CR are each consumed as a single line end.
      if (next == (c == '\r' ? '\n' : '\r')) e = stream_getc(stream, &next);
      break;
    }
    // A NUL ends the line and is not stored; *at_end stays 0.
    if (c == 0) break;
    if (c < 0) {
      *at_end = 1;
      break;
    }
    line[stored++] = static_cast<char>(c);
  }
  line[stored < capacity ? stored : capacity - 1] = '\0';
  return e;
}
