// File access: whole-block primitives on handles, what a path names
// (FileInfo), and buffered byte-by-byte reading through a Stream. Every path
// given to fs_open_file and fs_info first goes through fs_expand_path
// (registry and environment references, shortcut files; see reg.h).
// System failures come back as system error blocks naming the call.
#ifndef ZARIR_SERVICES_STREAM_H
#define ZARIR_SERVICES_STREAM_H

#include <cstdint>

#include "services/error.h"
#include "services/sys.h"

enum {
  STREAM_REFILL = 4,            // flags: refill before taking the next byte
  STREAM_BUFFER_BYTES = 32768,  // what readers ask for
  FS_KIND_NONE = 0,
  FS_KIND_FILE = 1,
  FS_KIND_DIRECTORY = 2,
};

// Owned by the caller (usually on its stack) between stream_open and
// stream_close. The byte at position is buffered when
// buffer_start <= position < buffer_start + buffer_fill.
struct Stream {
  uint8_t *buffer;       // owned MemBlock anchor
  int32_t buffer_size;   // bytes
  int32_t buffer_fill;   // valid bytes in the buffer
  int32_t position;      // file offset of the next byte to deliver
  int32_t buffer_start;  // file offset of the buffer's first byte; -1 after a failed transfer
  uint32_t flags;        // STREAM_REFILL; bits 8-15 the open mode character
  SysHandle handle;      // SYS_INVALID_HANDLE when not open
};

// What a path names. When kind is FS_KIND_NONE nothing else is filled.
struct FileInfo {
  int32_t kind;         // FS_KIND_*
  uint32_t length;      // bytes (low 32 bits)
  uint32_t type_stamp;  // 0xFFF in bits 20-31, file type in 8-19, stamp bits 32-39 in 0-7
  uint32_t time_stamp;  // stamp bits 0-31
  uint32_t attributes;  // the system's attribute bits (SYS_ATTR_*)
  int32_t file_type;    // fs_file_type of the path
};

// The 40-bit stamp: centiseconds since 1900-01-01 00:00 UTC, from a time in
// 100-nanosecond units since 1601-01-01 (as file times are given).
int64_t fs_time_stamp(uint64_t file_time);

// Opens the expanded path, sharing reads. 'r' an existing file for reading;
// 'u' reading and writing, created if absent; anything else ('w') reading and
// writing, truncated or created. *handle is SYS_INVALID_HANDLE on failure. A
// path longer than 259 characters once expanded is error 30 and opens
// nothing.
ErrorBlock *fs_open_file(const char *path, char mode, SysHandle *handle);
// The same without expansion: the path names the file exactly (a name on the
// command line, where "<" and ">" are no references).
ErrorBlock *fs_open_file_as_given(const char *path, char mode, SysHandle *handle);
// Always closes; returns earlier if given, else the close's own result.
ErrorBlock *fs_close_file(SysHandle handle, ErrorBlock *earlier);
// One read; *done gets the bytes read.
ErrorBlock *fs_read_some(SysHandle handle, void *buffer, int32_t count, int32_t *done);
// Reads exactly count bytes; running out is error 3 ("Error reading data.").
ErrorBlock *fs_read_block(SysHandle handle, void *buffer, int32_t count);
// Writes all count bytes; a write of no bytes is error 4.
ErrorBlock *fs_write_block(SysHandle handle, const void *buffer, int32_t count);
// Test seam: from now on every read and write call of the primitives above
// moves at most bytes bytes; 0 makes each call move nothing, as a device
// that takes no more data does. Negative: no limit (the default).
void fs_limit_transfers(int32_t bytes);
// Sets the file position to offset bytes from the start.
ErrorBlock *fs_seek(SysHandle handle, int32_t offset);
// Reads a whole file (of fs_info's length) into buffer, which holds size
// bytes; a file longer than that is error 30 formatted with "fs_load" and
// nothing is read. A path naming nothing or a directory reads nothing and
// succeeds. *length (if asked) gets the bytes read.
ErrorBlock *fs_load(const char *path, void *buffer, int64_t size, int32_t *length);
// What the expanded path names; a failed lookup is success with kind 0. A
// path longer than 259 characters once expanded is error 30 (kind 0).
ErrorBlock *fs_info(const char *path, FileInfo *info);
// From the path's attributes, no expansion: 0 when they cannot be read (or
// path is null), 2 a directory, 1 otherwise. Always null.
ErrorBlock *fs_kind(const char *path, int32_t *kind);

// Opens path for buffered reading with a buffer of buffer_size bytes, halved
// while the memory is refused down to 129 bytes (then error 2, nothing
// opened). On failure nothing stays allocated or open.
ErrorBlock *stream_open(const char *path, char mode, int32_t buffer_size, Stream *stream);
// The same with the path opened exactly as given (fs_open_file_as_given).
ErrorBlock *stream_open_as_given(const char *path, char mode, int32_t buffer_size, Stream *stream);
// Always closes and frees; returns earlier if given, else the first error of
// closing.
ErrorBlock *stream_close(Stream *stream, ErrorBlock *earlier);
ErrorBlock *stream_tell(Stream *stream, int32_t *position);
// Reads the buffer at position (clears the refill flag even on failure). The
// file is sought only when it does not already stand there, so a stream
// reads a pipe from its start to its end.
ErrorBlock *stream_fill(Stream *stream);
// The size of the open file in bytes, or -1 when it has none (a pipe).
ErrorBlock *stream_size(Stream *stream, int64_t *bytes);
// The next byte as 0-255, or -1 at the end of the file (position kept).
ErrorBlock *stream_getc(Stream *stream, int32_t *value);
ErrorBlock *stream_peekc(Stream *stream, int32_t *value);
// Up to count bytes; fewer only at the end of the file or on an error.
ErrorBlock *stream_read(Stream *stream, void *destination, int32_t count, int32_t *done);
// Exactly count bytes, or error 3.
ErrorBlock *stream_read_exact(Stream *stream, void *destination, int32_t count);
// Four bytes, least significant first.
ErrorBlock *stream_read_word(Stream *stream, uint32_t *value);
// One line (CR, LF, CR LF, LF CR or NUL ends it) into line (capacity >= 1
// bytes, always terminated). *at_end is 1 when the file ended. A line of
// capacity characters or more comes back as its first capacity - 1; the next
// character is lost and the rest follows as the next line.
ErrorBlock *stream_read_line(Stream *stream, char *line, int32_t capacity, int *at_end);

#endif
