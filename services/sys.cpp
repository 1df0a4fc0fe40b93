// The reporters of the system call wrappers, shared by both backends: the
// backend gives the system's sentence, this file the "(name) (code)" tail.
#include "services/sys.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Extra texts are formatted into 512 bytes first; the block keeps 251
// characters of sentence and tail together.
const size_t EXTRA_BYTES = 512;

ErrorBlock *fill(int32_t number, bool with_sentence, const char *name, const char *extra_format,
                 va_list args) {
  ErrorBlock *block = error_system_block();
  block->number = number;
  block->text[0] = '\0';
  if (with_sentence)
    sys_error_sentence(static_cast<uint32_t>(number), block->text, ERROR_TEXT_BYTES);
  size_t used = strlen(block->text);
  char *tail = block->text + used;
  size_t room = ERROR_TEXT_BYTES - used;
  // A system's code in its own terms; a fixed number (graphics) as it is.
  char code[32];
  if (with_sentence)
    sys_error_code_text(static_cast<uint32_t>(number), code, sizeof code);
  else
    snprintf(code, sizeof code, "%d", number);
  if (extra_format) {
    char extra[EXTRA_BYTES];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    vsnprintf(extra, sizeof extra, extra_format, args);
#pragma GCC diagnostic pop
    snprintf(tail, room, "(%s) (%s) (%s)", name, code, extra);
  } else {
    snprintf(tail, room, "(%s) (%s)", name, code);
  }
  return block;
}

}  // namespace

ErrorBlock *syserr_code(uint32_t code, const char *name, const char *extra_format, ...) {
  va_list args;
  va_start(args, extra_format);
  ErrorBlock *e = fill(static_cast<int32_t>(code), true, name, extra_format, args);
  va_end(args);
  return e;
}

ErrorBlock *syserr_last(const char *name, const char *extra_format, ...) {
  uint32_t code = sys_last_error();
  if (code == 0) return nullptr;
  va_list args;
  va_start(args, extra_format);
  ErrorBlock *e = fill(static_cast<int32_t>(code), true, name, extra_format, args);
  va_end(args);
  return e;
}

ErrorBlock *syserr_last_always(const char *name, const char *extra_format, ...) {
  uint32_t code = sys_last_error();
  va_list args;
  va_start(args, extra_format);
  ErrorBlock *e = fill(static_cast<int32_t>(code), true, name, extra_format, args);
  va_end(args);
  return e;
}

ErrorBlock *syserr_fixed(int32_t number, const char *name, const char *extra_format, ...) {
  va_list args;
  va_start(args, extra_format);
  ErrorBlock *e = fill(number, false, name, extra_format, args);
  va_end(args);
  return e;
}

void sys_zero_fill(void *buffer, size_t count) { memset(buffer, 0, count); }

bool sys_same_file(const SysFileStatus *a, const SysFileStatus *b) {
  return a->has_identity && b->has_identity && a->volume == b->volume && a->index == b->index;
}
