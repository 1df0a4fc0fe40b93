#include "services/reg.h"

#include <cstring>

#include "services/filetype.h"
#include "services/text.h"

namespace {

struct RootName {
  const char *full;
  const char *abbreviation;
  uint32_t root;
};

// Ends with a row of nulls.
const RootName ROOT_NAMES[] = {
    {"HKEY_CLASSES_ROOT", "HKCR", 0x80000000u},   {"HKEY_CURRENT_USER", "HKCU", 0x80000001u},
    {"HKEY_LOCAL_MACHINE", "HKLM", 0x80000002u},  {"HKEY_USERS", "HKU", 0x80000003u},
    {"HKEY_CURRENT_CONFIG", "HKCC", 0x80000005u}, {nullptr, nullptr, 0},
};

bool equals_nocase(const char *text, int length, const char *name) {
  return static_cast<int>(strlen(name)) == length && text_ncompare_nocase(text, name, length) == 0;
}

// A reference's text is copied aside before it is expanded, because the
// result is written where the text was. 1023 characters, as for the
// environment.
const int REFERENCE_BYTES = 1024;

// Expands one reference (the text between "<" and ">") into out, which has
// room bytes. True when it counts as expanded; *length gets the characters,
// and *cut is set when the expansion did not fit whole.
bool expand_reference(const char *text, size_t text_length, char *out, int room, size_t *length,
                      bool *cut) {
  char aside[REFERENCE_BYTES];
  size_t n = text_length < sizeof aside - 1 ? text_length : sizeof aside - 1;
  memcpy(aside, text, n);
  aside[n] = '\0';
  if (aside[0] == '%') {
    char line[REFERENCE_BYTES];
    text_copy_line(line, aside, sizeof line);
    uint32_t needed = sys_expand_environment(line, out, static_cast<uint32_t>(room));
    if (needed >= static_cast<uint32_t>(room)) *cut = true;
    *length = strlen(out);
    return true;
  }
  uint32_t size = static_cast<uint32_t>(room);
  ErrorBlock *e = reg_read_path(aside, out, &size);
  if (e || size == 0) return false;
  *length = strlen(out);
  return true;
}

}  // namespace

SysKey reg_root(const char *text, int length) {
  for (const RootName *row = ROOT_NAMES; row->full; row++)
    if (equals_nocase(text, length, row->full) || equals_nocase(text, length, row->abbreviation))
      return SYS_KEY_ROOT(row->root);
  return nullptr;
}

ErrorBlock *reg_open_path(const char *path, SysKey *key, char mode) {
  *key = nullptr;
  const char *backslash = strchr(path, '\\');
  if (!backslash) return nullptr;
  SysKey root = reg_root(path, static_cast<int>(backslash - path));
  uint32_t access = mode == 'r' ? SYS_KEY_READ : mode == 'w' ? SYS_KEY_WRITE : SYS_KEY_ALL_ACCESS;
  return sys_reg_open_key(root, backslash + 1, access, key);
}

ErrorBlock *reg_read_path(const char *path, char *buffer, uint32_t *size) {
  uint32_t room = *size;
  *size = 0;
  if (room > 0) buffer[0] = '\0';
  const char *last = strrchr(path, '\\');
  if (!last || room == 0) return nullptr;
  char key_path[REFERENCE_BYTES];
  size_t key_length = static_cast<size_t>(last - path);
  if (key_length >= sizeof key_path) return nullptr;
  memcpy(key_path, path, key_length);
  key_path[key_length] = '\0';
  char name[REFERENCE_BYTES];
  text_copy_bounded(name, last + 1, sizeof name);

  SysKey key = nullptr;
  ErrorBlock *e = reg_open_path(key_path, &key, 'r');
  if (e || !key) return e;
  uint32_t used = room;
  e = sys_reg_query_value(key, name, nullptr, buffer, &used);
  if (!e && used > 0 && buffer[used - 1] != '\0') {
    // Values are not always stored with their NUL. Add one if there is room;
    // a value that fills the buffer to the last byte does not fit.
    if (used < room)
      buffer[used++] = '\0';
    else
      e = syserr_code(SYS_ERROR_MORE_DATA, "RegQueryValueEx", "%s", name);
  }
  if (e) {
    buffer[0] = '\0';
  } else {
    *size = used;
  }
  return reg_close(&key, e);
}

ErrorBlock *reg_close(SysKey *key, ErrorBlock *earlier) {
  if (!*key) return earlier;
  ErrorBlock *e = sys_reg_close_key(*key);
  *key = nullptr;
  return earlier ? earlier : e;
}

ErrorBlock *fs_expand_path(const char *source, char *destination, int size) {
  if (size < 1) return nullptr;
  char *out = destination;
  char *last = destination + size - 1;  // where the terminator must fit
  // A path cut to fit would name some other file: the caller gets an error
  // instead of the cut path.
  bool cut = false;
  auto put = [&](char c) {
    if (out < last)
      *out++ = c;
    else
      cut = true;
  };
  const char *s = source;
  while (*s) {
    if (*s == '"') {
      s++;
    } else if (s[0] == '<' && s[1] == '<') {
      put('<');
      s += 2;
    } else if (*s == '<') {
      // Try each ">" in turn: a reference that cannot be expanded grows to
      // the next one. When none works the "<" is an ordinary character.
      bool expanded = false;
      for (const char *close = strchr(s + 1, '>'); close; close = strchr(close + 1, '>')) {
        size_t length = 0;
        if (expand_reference(s + 1, static_cast<size_t>(close - s - 1), out,
                             static_cast<int>(last - out + 1), &length, &cut)) {
          out += length;
          s = close + 1;
          expanded = true;
          break;
        }
      }
      if (!expanded) {
        put('<');
        s++;
      }
    } else {
      put(*s);
      s++;
    }
  }
  *out = '\0';

  if (!cut && text_compare_nocase(fs_extension(destination), "lnk") == 0) {
    char target[260];
    sys_resolve_shortcut(destination, target);
    if (target[0]) {
      if (strlen(target) >= static_cast<size_t>(size)) cut = true;
      text_copy_bounded(destination, target, size);
    }
  }
  return cut ? error_raisef(ERR_MAX_STRING, "fs_expand_path") : nullptr;
}
