// Strings, numbers and formatting: bounded copies that report truncation,
// comparisons that ignore letter case, the integer reader of command strings,
// bounded printf, sizes for people, bar escapes, bisection and the
// centisecond clock. Texts are NUL-terminated bytes in code page 1252.
#ifndef ZARIR_SERVICES_TEXT_H
#define ZARIR_SERVICES_TEXT_H

#include <cstddef>
#include <cstdint>

#include "services/error.h"

// Copies at most size - 1 characters and always terminates (size >= 1). When
// the source was longer, error 30 formatted with the routine's name
// ("xzstrncpy" or "xzstrncpyu"); destination then holds the cut text.
ErrorBlock *xzstrncpy(char *destination, const char *source, int size);
ErrorBlock *xzstrncpyu(char *destination, const char *source, int size);
// The same without an error.
void text_copy_bounded(char *destination, const char *source, int size);
// Copies up to the first control character (below 32) or size - 1
// characters, and terminates: one line of a text.
void text_copy_line(char *destination, const char *source, int size);

// Compares after converting both to upper case, at most n characters (n = -1
// for no limit): the difference of the first unequal pair, or 0 when equal.
int text_ncompare_nocase(const char *a, const char *b, int n);
int text_compare_nocase(const char *a, const char *b);

// An optional "-", then "0x" for base 16 or base 10; digits and the letters
// a-f (either case, 10-15 in both bases) until any other character. *used
// (if asked) counts the characters read; when the text ended it includes the
// terminator. 32-bit wrap-around arithmetic.
int32_t text_to_int(const char *text, int *used);

// "1023", "1K", "1.50M", "1M": a shared 16-byte buffer, overwritten by the
// next call.
const char *format_size(int32_t bytes);

// printf into buffer with at most size - 1 characters, always terminated.
// When the output had to be cut: error 30 formatted with the format. *length
// (if asked) gets the characters written when it fitted.
ErrorBlock *buf_printf(int size, int *length, char *buffer, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// Decodes bar escapes ("|M" is 13, "|!" adds 128 to the next byte, "||" is
// "|", "|?" is 127) from source into destination, ending after a NUL or after
// size bytes (then terminated at the end). *length (if asked) counts the bytes
// written with the NUL.
void text_decode_bars(char *destination, int size, const char *source, int *length);

// Bisection over count elements sorted by compare(element, key) (negative
// when the element sorts before the key). Returns the matching element with
// *result 0, or the place where the key would be inserted with *result the
// last comparison; an empty array gives array and -1.
typedef int (*BsearchCompare)(const void *element, const void *key);
void *bsearch_position(const void *key, const void *array, int count, size_t element_size,
                       BsearchCompare compare, int *result);

// The system's 64-bit tick count in centiseconds, kept to 32 bits: it wraps
// at 2^32, so every difference of two readings is right modulo 2^32. Compare
// times by the sign of clock_diff, which stays right across the wrap for
// intervals under half the range. (Dividing the 32-bit millisecond count
// instead would wrap at 429,496,729 and break every interval across it.)
int32_t clock_cs();
// Test hook: the millisecond tick count clock_cs reads from now on; null
// goes back to the system's.
typedef uint64_t (*ClockTickSource)();
void clock_set_tick_source(ClockTickSource source);
inline int32_t clock_diff(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

#endif
