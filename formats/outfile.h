// Output files built in memory and put in place whole: the bytes go to a
// temporary file beside the target, which then replaces the target, so a
// failed save never destroys an earlier file of that name, and nothing but a
// regular file the program may write is ever replaced.
#ifndef ZARIR_FORMATS_OUTFILE_H
#define ZARIR_FORMATS_OUTFILE_H

#include <cstdint>

#include "services/error.h"

// A growable byte buffer. A failed growth is remembered (failed = 1) and
// later appends do nothing, so writers check once at the end.
struct OutBuffer {
  uint8_t *bytes;  // owned MemBlock, null until the first append
  int64_t used;
  int64_t capacity;
  int32_t failed;
};

void outbuf_put(OutBuffer *buffer, const void *data, int64_t count);
void outbuf_put_u32(OutBuffer *buffer, uint32_t value);  // little-endian
void outbuf_put_text(OutBuffer *buffer, const char *text);
// Appends printf-formatted text (at most 255 characters per call).
void outbuf_printf(OutBuffer *buffer, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// Frees the bytes and empties the record.
void outbuf_free(OutBuffer *buffer);

// Writes the buffer's bytes to path: first to a new temporary file in the
// same folder ("~zarir-NN.tmp"), flushed to the disk and given the old
// file's permissions, then renamed over path, and the folder flushed. A
// symbolic link at path is followed: its target gets the new content and the
// link stays. Refused before anything is written (error 4, a text naming
// path and the reason): a folder, a device, a pipe or a socket at path; a
// read-only file; a file with other names (hard links), which the rename
// would split. Error 2 when the buffer had failed; otherwise the file
// system's error, with the temporary file removed and any earlier file at
// path left as it was.
ErrorBlock *outfile_replace(const char *path, const OutBuffer *buffer);
// The refusals of outfile_replace alone, so a caller can find them before
// the work that makes the bytes: null when path names nothing yet or a file
// that may be replaced.
ErrorBlock *outfile_check(const char *path);

#endif
