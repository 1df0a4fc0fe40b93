#include "services/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "services/sys.h"

namespace {

// Copies at most size - 1 characters; true when the whole source fitted. A
// destination of no bytes at all is left alone.
bool copy_cut(char *destination, const char *source, int size) {
  if (size < 1) return source[0] == '\0';
  int n = 0;
  while (n < size - 1 && source[n]) {
    destination[n] = source[n];
    n++;
  }
  destination[n] = '\0';
  return source[n] == '\0';
}

// Upper case of the ASCII letters only: the comparisons serve names and
// extensions, which must not change meaning with the C locale.
int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

int digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

ErrorBlock *xzstrncpy(char *destination, const char *source, int size) {
  if (copy_cut(destination, source, size)) return nullptr;
  return error_raisef(ERR_MAX_STRING, "xzstrncpy");
}

ErrorBlock *xzstrncpyu(char *destination, const char *source, int size) {
  if (copy_cut(destination, source, size)) return nullptr;
  return error_raisef(ERR_MAX_STRING, "xzstrncpyu");
}

void text_copy_bounded(char *destination, const char *source, int size) {
  copy_cut(destination, source, size);
}

void text_copy_line(char *destination, const char *source, int size) {
  if (size < 1) return;
  int n = 0;
  while (n < size - 1 && static_cast<unsigned char>(source[n]) >= 32) {
    destination[n] = source[n];
    n++;
  }
  destination[n] = '\0';
}

int text_ncompare_nocase(const char *a, const char *b, int n) {
  for (int i = 0; n < 0 || i < n; i++) {
    int ca = upper(static_cast<unsigned char>(a[i]));
    int cb = upper(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca - cb;
    if (ca == 0) break;
  }
  return 0;
}

int text_compare_nocase(const char *a, const char *b) { return text_ncompare_nocase(a, b, -1); }

int32_t text_to_int(const char *text, int *used) {
  const char *p = text;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    p++;
  }
  uint32_t base = 10;
  if (p[0] == '0' && p[1] == 'x') {
    base = 16;
    p += 2;
  }
  // Unsigned arithmetic: a huge number wraps instead of being undefined.
  uint32_t value = 0;
  for (int d; (d = digit_value(static_cast<unsigned char>(*p))) >= 0; p++)
    value = value * base + static_cast<uint32_t>(d);
  if (negative) value = 0u - value;
  if (used) *used = static_cast<int>(p - text) + (*p == '\0' ? 1 : 0);
  return static_cast<int32_t>(value);
}

const char *format_size(int32_t bytes) {
  static char text[16];
  int32_t k = bytes / 1024;
  int32_t m = k / 1024;
  if (k < 1) {
    snprintf(text, sizeof text, "%d", bytes);
  } else if (m < 1) {
    snprintf(text, sizeof text, "%dK", k);
  } else {
    int32_t hundredths = (k - m * 1024) * 100 / 1024;
    if (hundredths)
      snprintf(text, sizeof text, "%d.%02dM", m, hundredths);
    else
      snprintf(text, sizeof text, "%dM", m);
  }
  return text;
}

ErrorBlock *buf_printf(int size, int *length, char *buffer, const char *format, ...) {
  va_list args;
  va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = vsnprintf(buffer, static_cast<size_t>(size), format, args);
#pragma GCC diagnostic pop
  va_end(args);
  if (n < 0 || n > size - 1) {
    if (n < 0 && size > 0) buffer[0] = '\0';
    return error_raisef(ERR_MAX_STRING, format);
  }
  if (length) *length = n;
  return nullptr;
}

void text_decode_bars(char *destination, int size, const char *source, int *length) {
  enum { PLAIN, ESCAPE, HIGH, HIGH_ESCAPE } state = PLAIN;
  int written = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(source); written < size;
       p++) {
    int c = *p;
    // The source's own NUL always ends the text, even inside an escape, so
    // "|!" at the very end cannot carry the decoder past the terminator.
    if (c == 0) {
      destination[written++] = '\0';
      break;
    }
    int out = -1;
    if (state == PLAIN || state == HIGH) {
      if (c == '|')
        state = state == PLAIN ? ESCAPE : HIGH_ESCAPE;
      else
        out = state == PLAIN ? c : (c + 128) & 0xFF;
    } else if (c == '!') {
      // "|!" starts the high state again also after "|!|": the escape
      // after a high state is an escape like any other.
      state = HIGH;
    } else {
      if (c == '?')
        out = 127;
      else if (c >= 64 && c <= 95)
        out = c - 64;
      else
        out = c;
      if (state == HIGH_ESCAPE) out = (out + 128) & 0xFF;
    }
    if (out < 0) continue;
    destination[written++] = static_cast<char>(out);
    state = PLAIN;
    if (out == 0) break;
  }
  if (written == size && size > 0) destination[size - 1] = '\0';
  if (length) *length = written;
}

void *bsearch_position(const void *key, const void *array, int count, size_t element_size,
                       BsearchCompare compare, int *result) {
  const char *base = static_cast<const char *>(array);
  int low = 0, high = count;  // the answer lies in [low, high]
  int last = -1;
  while (low < high) {
    int middle = low + (high - low) / 2;
    last = compare(base + static_cast<size_t>(middle) * element_size, key);
    if (last == 0) {
      low = middle;
      break;
    }
    if (last < 0)
      low = middle + 1;
    else
      high = middle;
  }
  if (result) *result = last;
  return const_cast<char *>(base + static_cast<size_t>(low) * element_size);
}

namespace {

ClockTickSource tick_source = nullptr;

}  // namespace

int32_t clock_cs() {
  uint64_t ms = tick_source ? tick_source() : sys_tick_ms64();
  return static_cast<int32_t>(static_cast<uint32_t>(ms / 10));
}

void clock_set_tick_source(ClockTickSource source) { tick_source = source; }
