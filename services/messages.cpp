// The messages store: entries of a NUL-terminated token and a NUL-terminated
// text, one after the other in one memory block; files loaded later are
// appended, so the first definition of a token wins.
#include "services/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "services/filetype.h"
#include "services/memblock.h"
#include "services/reg.h"
#include "services/stream.h"
#include "services/sys.h"
#include "services/text.h"

namespace {

char *store;         // owned MemBlock anchor; null before messages_init
int64_t store_used;  // bytes of complete entries at the start of the store

// Token names are at most 30 characters.
const int TOKEN_CHARS = 30;
// Room for a format before printf sees it.
const int SPRINTF_WORK_BYTES = 1024;
// Expansion guards against messages that refer to themselves: a token is not
// expanded again inside its own expansion (nesting is tracked up to this
// depth), and one call makes at most this many replacements.
const int NESTING_LIMIT = 64;
const int REPLACEMENT_LIMIT = 65536;

bool is_control(unsigned char c) { return c < 32; }

// Copies n bytes from source to destination (which may be the same place),
// dropping control bytes that follow another control byte and "//" comment
// lines with their line ends. Returns the bytes kept.
int64_t filter(char *destination, const char *source, int64_t n) {
  unsigned char previous = '\n';
  int64_t kept = 0;
  for (int64_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(source[i]);
    if (is_control(previous) && c == '/' && i + 1 < n && source[i + 1] == '/') {
      while (i < n && !is_control(static_cast<unsigned char>(source[i]))) i++;
      continue;  // the loop's i++ steps over the control byte that ends it
    }
    if (!is_control(c) || !is_control(previous)) destination[kept++] = static_cast<char>(c);
    previous = c;
  }
  return kept;
}

// Splits the filtered data at start (ended by two NULs) into entries in place
// and returns the bytes of complete entries. The last entry is dropped when
// its token or text is empty or the data ended before its text.
int64_t split_entries(char *start) {
  char *p = start;
  char *kept_end = start;
  for (;;) {
    char *token = p;
    while (*p != ':' && *p) p++;
    *p = '\0';
    if (p[1] == '\0') {
      *token = '\0';
      break;
    }
    char *text = ++p;
    while (static_cast<unsigned char>(*p) >= 31) p++;
    *p = '\0';
    if (p[1] == '\0') {
      if (*token && *text)
        kept_end = p + 1;
      else
        *token = '\0';
      break;
    }
    kept_end = ++p;
  }
  return kept_end - start;
}

// Makes room for more bytes behind the used part of the store.
ErrorBlock *grow_store(int64_t more) {
  if (!store) return memblock_alloc(&store, store_used + more);
  return memblock_extend(&store, store_used + more);
}

// Takes filtered data of length n at the end of the store into entries.
void add_entries(int64_t n) {
  char *start = store + store_used;
  start[n] = '\0';
  start[n + 1] = '\0';
  store_used += split_entries(start);
}

ErrorBlock *load_file(const char *directory, const char *name) {
  char path[PATH_BYTES];
  if (ErrorBlock *e = fs_join(path, sizeof path, directory, name)) return e;
  FileInfo info;
  if (ErrorBlock *e = fs_info(path, &info)) return e;
  // A directory where the file should be is as good as no file.
  if (info.kind != FS_KIND_FILE) {
    if (store_used == 0) return error_make(ERR_NOT_FOUND, "Messages file not found.");
    return error_raisef(ERR_NOT_FOUND, path);
  }
  int64_t length = info.length;
  if (ErrorBlock *e = grow_store(length + 2)) return e;
  int32_t got = 0;
  char *start = store + store_used;
  ErrorBlock *e = fs_load(path, start, length, &got);
  if (e) {
    start[0] = '\0';  // the store keeps what it had
    return e;
  }
  add_entries(filter(start, start, got));
  return nullptr;
}

ErrorBlock *load_resource(const char *name) {
  const void *data;
  uint32_t size;
  // A program without the resource simply has no messages of its own; one
  // that has it but cannot load it gets the system's error.
  if (!sys_resource_exists(name, "MESSAGES")) return nullptr;
  if (ErrorBlock *e = sys_resource_data(name, "MESSAGES", &data, &size)) return e;
  return messages_load_memory(static_cast<const char *>(data), size);
}

// A token being expanded, and where its expansion ends in the text.
struct Active {
  char name[TOKEN_CHARS + 1];
  int end;
};

}  // namespace

void messages_init() {
  error_set_expander([](char *text, int capacity) { messages_expand(text, capacity); });
  memblock_free(&store);
  memblock_alloc(&store, 0);
  store_used = 0;
}

ErrorBlock *messages_load(const char *directory, const char *name) {
  return directory ? load_file(directory, name) : load_resource(name);
}

ErrorBlock *messages_load_memory(const char *data, int64_t size) {
  if (ErrorBlock *e = grow_store(size + 2)) return e;
  add_entries(filter(store + store_used, data, size));
  return nullptr;
}

const char *messages_lookup(const char *token) {
  if (!store) return token;
  const char *end = store + store_used;
  for (const char *p = store; p < end;) {
    const char *entry_token = p;
    p += strlen(p) + 1;
    const char *text = p;
    p += strlen(p) + 1;
    // An empty token can only come from a ":text" line; it never matches, so
    // "{}" always vanishes.
    if (*entry_token && strcmp(entry_token, token) == 0) return text;
  }
  return token;
}

ErrorBlock *messages_expand(char *text, int capacity) {
  int length = static_cast<int>(strlen(text));
  Active active[NESTING_LIMIT];
  int depth = 0;
  int replacements = 0;
  int i = 0;
  while (text[i]) {
    if (text[i] != '{') {
      i++;
      continue;
    }
    if (text[i + 1] == '{') {
      // "{{" is one "{"; the character after the pair is not looked at.
      memmove(text + i + 1, text + i + 2, static_cast<size_t>(length - i - 1));
      length--;
      for (int k = 0; k < depth; k++)
        if (active[k].end > i) active[k].end--;
      i++;
      if (text[i]) i++;
      continue;
    }
    int close = i + 1;
    while (text[close] && text[close] != '}' && close - i - 1 <= TOKEN_CHARS) close++;
    int name_length = close - i - 1;
    if (text[close] != '}' || name_length > TOKEN_CHARS) {
      i++;
      continue;
    }
    char name[TOKEN_CHARS + 1];
    memcpy(name, text + i + 1, static_cast<size_t>(name_length));
    name[name_length] = '\0';

    // Expansions that scanning has left behind are no longer active.
    while (depth > 0 && active[depth - 1].end <= i) depth--;
    bool recursive = depth >= NESTING_LIMIT || replacements >= REPLACEMENT_LIMIT;
    for (int k = 0; k < depth && !recursive; k++) recursive = strcmp(active[k].name, name) == 0;

    const char *replacement = messages_lookup(name);
    int replacement_length = static_cast<int>(strlen(replacement));
    int reference_length = name_length + 2;
    int change = replacement_length - reference_length;
    if (recursive || length + change >= capacity) {
      i = close + 1;
      continue;
    }
    memmove(text + i + replacement_length, text + close + 1,
            static_cast<size_t>(length - close));  // with the terminator
    memcpy(text + i, replacement, static_cast<size_t>(replacement_length));
    length += change;
    replacements++;
    for (int k = 0; k < depth; k++) {
      if (active[k].end > close)
        active[k].end += change;
      else if (active[k].end > i)
        active[k].end = i + replacement_length;
    }
    memcpy(active[depth].name, name, static_cast<size_t>(name_length) + 1);
    active[depth].end = i + replacement_length;
    depth++;
    // Scanning goes on at the inserted text, so tokens inside it expand too.
  }
  return nullptr;
}

ErrorBlock *messages_sprintf(int capacity, char *output, const char *format, ...) {
  char work[SPRINTF_WORK_BYTES];
  ErrorBlock *e = xzstrncpy(work, format, sizeof work);
  if (!e) messages_expand(work, sizeof work);
  va_list args;
  va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  if (capacity > 0) vsnprintf(output, static_cast<size_t>(capacity), work, args);
#pragma GCC diagnostic pop
  va_end(args);
  if (!e && capacity > 0) messages_expand(output, capacity);
  return e;
}
