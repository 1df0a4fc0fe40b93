#include "uninstall/script.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "services/memblock.h"
#include "services/sysremove.h"

namespace {

// Full path of the running program; empty until start-up records it.
char own_path[UNINSTALL_PATH_BYTES];

// Owned: the deferred paths, each quoted, separated by single spaces, and
// terminated. Null while nothing is deferred.
char *deferred;
int64_t deferred_length;  // characters, without the terminator

// The search handle of the level remove_tree is now listing; saved and
// restored around each deeper level.
SysHandle current_enumeration = SYS_INVALID_HANDLE;

const char CLEANUP_NAME[] = "uninstallbw.exe";

enum PathKind { KIND_FILE, KIND_DIRECTORY };

struct PathLookup {
  PathKind kind;
  uint32_t attributes;  // Win32 FILE_ATTRIBUTE_* bits
  uint64_t size;        // bytes
};

// What path names, by a one-entry directory search (closed at once). On
// failure the search's error comes back and *found is untouched.
ErrorBlock *path_kind(const char *path, PathLookup *found) {
  SysFindData data;
  SysHandle search = SYS_INVALID_HANDLE;
  ErrorBlock *e = sys_find_first_file(path, &data, &search);
  if (e) return e;
  sys_find_close(search);
  found->kind = (data.attributes & FILE_ATTRIBUTE_DIRECTORY) ? KIND_DIRECTORY : KIND_FILE;
  found->attributes = data.attributes;
  found->size = data.size;
  return nullptr;
}

// Letter case as the file system ignores it, for the code page of the paths.
char fold(char c) {
  return static_cast<char>(reinterpret_cast<uintptr_t>(
      CharUpperA(reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<unsigned char>(c))))));
}

// True when text starts with word, letters compared without regard to case.
bool starts_with_word(const char *text, const char *word) {
  for (; *word; ++text, ++word)
    if (fold(*text) != fold(*word)) return false;
  return true;
}

struct RootName {
  const char *full;
  const char *brief;
  SysKey key;
};

// Null for a name that is not exactly one of these (by length too), so the
// registry calls that follow fail.
SysKey root_key(const char *name, size_t length) {
  static const RootName roots[] = {
      {"HKEY_CLASSES_ROOT", "HKCR", SYS_HKEY_CLASSES_ROOT},
      {"HKEY_CURRENT_USER", "HKCU", SYS_HKEY_CURRENT_USER},
      {"HKEY_LOCAL_MACHINE", "HKLM", SYS_HKEY_LOCAL_MACHINE},
      {"HKEY_USERS", "HKU", SYS_HKEY_USERS},
      {"HKEY_CURRENT_CONFIG", "HKCC", SYS_HKEY_CURRENT_CONFIG},
  };
  for (const RootName &root : roots) {
    if (strlen(root.full) == length && starts_with_word(name, root.full)) return root.key;
    if (strlen(root.brief) == length && starts_with_word(name, root.brief)) return root.key;
  }
  return nullptr;
}

bool is_dot_entry(const char *name) { return strcmp(name, ".") == 0 || strcmp(name, "..") == 0; }

// Removes every entry of the directory at path (length characters, in a
// buffer of UNINSTALL_PATH_BYTES) that matches pattern. Stops at the first
// error, which it returns.
ErrorBlock *remove_entries(char *path, size_t length, const char *pattern) {
  SysHandle saved = current_enumeration;
  current_enumeration = SYS_INVALID_HANDLE;
  bool ends_with_separator = length > 0 && path[length - 1] == '\\';
  size_t prefix = length + (ends_with_separator ? 0 : 1);  // where entry names go

  ErrorBlock *first = nullptr;
  SysFindData entry;
  char search[UNINSTALL_PATH_BYTES];
  size_t pattern_length = strlen(pattern);
  if (pattern_length == 0) {
    memcpy(search, path, length + 1);
  } else if (prefix + pattern_length < sizeof search) {
    memcpy(search, path, length);
    search[length] = '\\';
    memcpy(search + prefix, pattern, pattern_length + 1);
  } else {
    first = error_raisef(ERR_MAX_STRING, "remove_tree");
  }
  bool more = false;
  if (!first) {
    first = sys_find_first_file(search, &entry, &current_enumeration);
    // Nothing matching the pattern is an empty level, not a failure.
    if (first && first->number == SYS_ERROR_FILE_NOT_FOUND) first = nullptr;
    more = current_enumeration != SYS_INVALID_HANDLE;
  }
  while (more && !first) {
    if (!is_dot_entry(entry.name)) {
      size_t name_length = strlen(entry.name);
      if (prefix + name_length >= UNINSTALL_PATH_BYTES) {
        first = error_raisef(ERR_MAX_STRING, "remove_tree");
        break;
      }
      path[length] = '\\';
      memcpy(path + prefix, entry.name, name_length + 1);
      first = remove_tree(path, pattern);
      path[length] = '\0';
      if (first) break;
    }
    int found = 0;
    first = sys_find_next_file(current_enumeration, &entry, &found);
    more = found != 0;
  }
  if (current_enumeration != SYS_INVALID_HANDLE) sys_find_close(current_enumeration);
  current_enumeration = saved;
  return first;
}

// Carries out one script line; what it did is not looked at.
void carry_out(char *line) {
  if (starts_with_word(line, "file:")) {
    const char *path = line + 5;
    if (!defer_if_own(path)) sys_delete_file(path);
  } else if (starts_with_word(line, "dir:")) {
    const char *path = line + 4;
    if (!defer_if_own(path)) sys_remove_directory(path);
  } else if (starts_with_word(line, "dirw:")) {
    const char *path = line + 5;
    size_t length = strlen(path);
    if (length >= UNINSTALL_PATH_BYTES || defer_if_own(path)) return;
    char tree[UNINSTALL_PATH_BYTES];
    memcpy(tree, path, length + 1);
    remove_tree(tree, "*.*");
  } else if (starts_with_word(line, "key:")) {
    delete_registry_entry(line + 4);
  } else if (starts_with_word(line, "link:")) {
    // A shortcut is never on the way to the program itself.
    sys_delete_file(line + 5);
  }
}

}  // namespace

ErrorBlock *uninstall_record_own_path(const char *path) {
  size_t length = strlen(path);
  if (length >= sizeof own_path) {
    own_path[0] = '\0';
    return error_raisef(ERR_MAX_STRING, "uninstall_record_own_path");
  }
  memcpy(own_path, path, length + 1);
  return nullptr;
}

const char *uninstall_own_path() { return own_path; }

ErrorBlock *uninstall_append_quoted(char **line, int64_t *length, const char *path) {
  // Worst case: every character a backslash before the closing quote, or a
  // quote that needs its own backslash; two quotes and the terminator.
  int64_t room = *length + 2 * static_cast<int64_t>(strlen(path)) + 3;
  ErrorBlock *e = heap_extend(line, room);
  if (e) return e;
  char *out = *line + *length;
  *out++ = '"';
  for (const char *p = path;; ++p) {
    size_t backslashes = 0;
    while (*p == '\\') {
      ++backslashes;
      ++p;
    }
    // Backslashes count only where a quote follows them: the path's own
    // quote or the closing one. There each must be doubled.
    bool before_quote = *p == '"' || *p == '\0';
    for (size_t i = 0; i < (before_quote ? 2 * backslashes : backslashes); ++i) *out++ = '\\';
    if (*p == '\0') break;
    if (*p == '"') *out++ = '\\';
    *out++ = *p;
  }
  *out++ = '"';
  *out = '\0';
  *length = out - *line;
  return nullptr;
}

bool defer_if_own(const char *path) {
  for (size_t i = 0; path[i]; ++i)
    if (fold(path[i]) != fold(own_path[i])) return false;
  // The path cannot go now whether or not the list has room for it; a path
  // left off the list merely stays behind.
  int64_t length = deferred_length;
  if (deferred) {
    if (heap_extend(&deferred, length + 2)) return true;
    deferred[length++] = ' ';
  }
  if (!uninstall_append_quoted(&deferred, &length, path))
    deferred_length = length;
  else if (deferred)
    deferred[deferred_length] = '\0';
  return true;
}

const char *uninstall_deferred_list() { return deferred; }

void uninstall_deferred_clear() {
  heap_free(&deferred);
  deferred_length = 0;
}

ErrorBlock *remove_tree(char *path, const char *pattern) {
  size_t length = strlen(path);
  if (length > 0 && path[length - 1] == '\\') path[--length] = '\0';
  PathLookup found;
  ErrorBlock *e = path_kind(path, &found);
  if (e) return e;
  if (found.kind == KIND_FILE) return defer_if_own(path) ? nullptr : sys_delete_file(path);
  // A junction or directory link is removed as it is: what it points to is
  // outside the tree, however it appears through the link.
  if (!(found.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    e = remove_entries(path, length, pattern);
    if (e) return e;
  }
  return defer_if_own(path) ? nullptr : sys_remove_directory(path);
}

ErrorBlock *delete_registry_entry(const char *operand) {
  const char *first = strchr(operand, '\\');
  if (!first) return nullptr;
  const char *key_start = first + 1;
  const char *last = strrchr(key_start, '\\');
  if (!last) return nullptr;
  SysKey root = root_key(operand, first - operand);
  const char *value = last + 1;
  int64_t key_length = last - key_start;
  // An empty key path with nothing after it would name the root itself.
  if (key_length == 0 && *value == '\0') return nullptr;

  char *key = nullptr;  // owned: the key path alone
  ErrorBlock *e = heap_alloc(&key, key_length + 1);
  if (e) return e;
  memcpy(key, key_start, key_length);
  key[key_length] = '\0';
  if (*value) {
    SysKey opened = nullptr;
    e = sys_reg_open_key(root, key, SYS_KEY_ALL_ACCESS, &opened);
    if (!e) {
      e = sys_reg_delete_value(opened, value);
      ErrorBlock *closing = sys_reg_close_key(opened);
      if (!e) e = closing;
    }
  } else {
    e = sys_reg_delete_key(root, key);
  }
  heap_free(&key);
  return e;
}

ErrorBlock *process_uninstall_script(const char *path) {
  PathLookup found;
  ErrorBlock *e = path_kind(path, &found);
  if (e) return e;
  if (found.kind != KIND_FILE) return nullptr;
  SysHandle file = SYS_INVALID_HANDLE;
  e = sys_create_file(path, SYS_GENERIC_READ, SYS_FILE_SHARE_READ, SYS_OPEN_EXISTING,
                      SYS_ATTR_NORMAL, &file);
  if (e) return e;

  // One byte more than the file, so the last line is always terminated.
  char *script = nullptr;  // owned
  uint32_t got = 0;
  ErrorBlock *reading = nullptr;
  bool fits = found.size < UINT32_MAX;
  uint32_t size = static_cast<uint32_t>(found.size);
  if (fits && !heap_alloc(&script, static_cast<int64_t>(size) + 1)) {
    while (got < size) {
      uint32_t done = 0;
      reading = sys_read_file(file, script + got, size - got, &done);
      if (reading || done == 0) break;
      got += done;
    }
  }
  ErrorBlock *closing = sys_close_handle(file);
  if (reading || closing || !script) {
    heap_free(&script);
    return reading ? reading : closing;
  }

  for (uint32_t i = 0; i < got; ++i)
    if (static_cast<unsigned char>(script[i]) < 32) script[i] = '\0';
  script[got] = '\0';
  for (uint32_t i = 0; i < got;) {
    if (script[i] == '\0') {
      ++i;
      continue;
    }
    char *line = script + i;
    size_t line_length = strlen(line);
    carry_out(line);
    i += static_cast<uint32_t>(line_length);
  }
  heap_free(&script);
  return nullptr;
}

void launch_cleanup_copy() {
  if (!deferred) return;
  char copy[UNINSTALL_PATH_BYTES];
  if (sys_get_temp_path(copy, sizeof copy)) return;
  size_t length = strlen(copy);
  if (length + sizeof CLEANUP_NAME > sizeof copy) return;
  memcpy(copy + length, CLEANUP_NAME, sizeof CLEANUP_NAME);
  // Starting whatever an earlier run left under that name would be worse
  // than leaving the deferred paths behind.
  if (sys_copy_file_replacing(own_path, copy)) return;
  SysHandle keep = SYS_INVALID_HANDLE;
  sys_open_delete_on_close(copy, &keep);

  // The temporary folder may hold spaces too, so the program's own path is
  // quoted like the list; the line grows to whatever the list needs.
  char *line = nullptr;  // owned
  int64_t line_length = 0;
  static const char MODE[] = " -u ";
  if (!uninstall_append_quoted(&line, &line_length, copy) &&
      !heap_extend(&line, line_length + (sizeof MODE - 1) + deferred_length + 1)) {
    memcpy(line + line_length, MODE, sizeof MODE - 1);
    memcpy(line + line_length + sizeof MODE - 1, deferred, deferred_length + 1);
    sys_create_process(line, true, nullptr);
  }
  heap_free(&line);
  // The started copy holds its own inherited handle, so the file goes when
  // that process ends, not now.
  if (keep != SYS_INVALID_HANDLE) sys_close_handle(keep);
}

void delete_deferred(int count, char **paths) {
  Sleep(1000);
  // The uninstaller that started this copy has usually ended by now. While
  // it has not, its executable cannot go, nor the folder holding it, so try
  // again for a while rather than leave them behind for good. A folder that
  // is not empty for other reasons stops the retries once nothing moves.
  for (int attempt = 1;; ++attempt) {
    DeferredPass pass = delete_deferred_once(count, paths);
    if (pass.left == 0 || (pass.files_left == 0 && pass.removed == 0)) return;
    if (attempt == DEFERRED_ATTEMPTS) return;
    Sleep(DEFERRED_RETRY_MS);
  }
}

DeferredPass delete_deferred_once(int count, char **paths) {
  DeferredPass pass = {0, 0, 0};
  for (int i = 0; i < count; ++i) {
    // A directory looked up with a trailing backslash is not found; the
    // removal itself takes either form.
    char lookup[UNINSTALL_PATH_BYTES];
    size_t length = strlen(paths[i]);
    if (length >= sizeof lookup) continue;
    memcpy(lookup, paths[i], length + 1);
    if (length > 1 && lookup[length - 1] == '\\') lookup[length - 1] = '\0';
    PathLookup found;
    if (path_kind(lookup, &found)) continue;  // gone already
    bool file = found.kind == KIND_FILE;
    ErrorBlock *e = file ? sys_delete_file(paths[i]) : sys_remove_directory(paths[i]);
    if (!e) {
      pass.removed++;
    } else {
      pass.left++;
      if (file) pass.files_left++;
    }
  }
  return pass;
}
