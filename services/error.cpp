#include "services/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The two error blocks of the program, one pair per thread: the tracer may
// fit outlines on worker threads, and an error raised there must not
// overwrite one the scanning thread is about to report.
thread_local ErrorBlock toolkit_block;
thread_local ErrorBlock system_block;

// Newest table first.
ErrorTableLink *table_head;

// Set once at start-up, before any worker thread exists; null keeps texts.
ErrorExpandFn expander;

void expand(char *text, int capacity) {
  if (expander) expander(text, capacity);
}

// Room for the expanded format before printf sees it: 255 characters.
const int WORK_BYTES = 256;

void copy_cut(char *dst, const char *src, size_t room_bytes) {
  size_t n = strlen(src);
  if (n > room_bytes - 1) n = room_bytes - 1;
  memcpy(dst, src, n);
  dst[n] = '\0';
}

// Formats the (already expanded) work text into the toolkit block, cut at 251
// characters, and expands again so tokens brought in by arguments are seen.
ErrorBlock *format_into_block(const char *format, va_list args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  vsnprintf(toolkit_block.text, sizeof toolkit_block.text, format, args);
#pragma GCC diagnostic pop
  expand(toolkit_block.text, ERROR_TEXT_BYTES);
  return &toolkit_block;
}

}  // namespace

ErrorBlock *error_raise(int32_t number) {
  if (number == 0) return nullptr;
  toolkit_block.number = number;
  copy_cut(toolkit_block.text, error_token(number), sizeof toolkit_block.text);
  expand(toolkit_block.text, ERROR_TEXT_BYTES);
  return &toolkit_block;
}

ErrorBlock *error_raisef(int32_t number, ...) {
  char work[WORK_BYTES];
  toolkit_block.number = number;
  copy_cut(work, error_token(number), sizeof work);
  expand(work, WORK_BYTES);
  va_list args;
  va_start(args, number);
  ErrorBlock *e = format_into_block(work, args);
  va_end(args);
  return e;
}

ErrorBlock *error_make(int32_t number, const char *format, ...) {
  char work[WORK_BYTES];
  copy_cut(work, format, sizeof work);
  expand(work, WORK_BYTES);
  toolkit_block.number = number;
  va_list args;
  va_start(args, format);
  ErrorBlock *e = format_into_block(work, args);
  va_end(args);
  return e;
}

void error_set_expander(ErrorExpandFn fn) { expander = fn; }

const char *error_token(int32_t number) {
  for (const ErrorTableLink *link = table_head; link; link = link->next)
    for (const ErrorTableRow *row = link->rows; row->number != 0; row++)
      if (row->number == number) return row->text;
  return "{ENOE}";
}

ErrorBlock *error_table_register(const ErrorTableRow *rows, ErrorTableLink *link) {
  link->rows = rows;
  link->next = table_head;
  table_head = link;
  return nullptr;
}

ErrorBlock *error_tables_reset() {
  table_head = nullptr;
  return nullptr;
}

ErrorBlock *error_system_block() { return &system_block; }

ErrorBlock *error_copy(const ErrorBlock *from) {
  toolkit_block.number = from->number;
  copy_cut(toolkit_block.text, from->text, sizeof toolkit_block.text);
  return &toolkit_block;
}
