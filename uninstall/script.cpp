#include "uninstall/script.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "services/memblock.h"
#include "services/reg.h"
#include "uninstall/scriptform.h"
#include "uninstall/sysremove.h"

namespace {

// Canonical full path of the running program; empty until start-up records
// it.
char own_path[UNINSTALL_PATH_BYTES];

// Owned: the deferred paths, each quoted, separated by single spaces, and
// terminated. Null while nothing is deferred.
char *deferred;
int64_t deferred_length;  // characters, without the terminator

const char CLEANUP_NAME[] = "uninstallbw.exe";

enum PathKind { KIND_FILE, KIND_DIRECTORY };

struct PathLookup {
  PathKind kind;
  uint64_t size;  // bytes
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
  found->size = data.size;
  return nullptr;
}

// Letter case as the file system ignores it, for the code page of the paths.
char fold(char c) {
  return static_cast<char>(reinterpret_cast<uintptr_t>(
      CharUpperA(reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<unsigned char>(c))))));
}

// True when the first length characters of a and b match without regard to
// case (both must have that many).
bool same_text(const char *a, const char *b, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

bool is_dot_entry(const char *name) { return strcmp(name, ".") == 0 || strcmp(name, "..") == 0; }

// True for "X:\" and "\\server\share" (canonical forms).
bool is_root(const char *canonical) {
  bool plain;
  const char *names = uninstall_after_root(canonical, &plain);
  return names && *names == '\0';
}

// True when path is folder or a folder above it, by whole names.
bool same_or_above(const char *path, const char *folder) {
  size_t length = strlen(path);
  if (strlen(folder) < length || !same_text(path, folder, length)) return false;
  return folder[length] == '\0' || folder[length] == '\\';
}

// The folders no operand may name, canonical; filled once.
enum { PROTECTED_MAX = 16 };
char protected_folders[PROTECTED_MAX][UNINSTALL_PATH_BYTES];
int protected_count = -1;  // not filled yet
// The folder holding the users' profiles, canonical; its own folders are
// profile roots too. Empty when the system names none.
char profiles_folder[UNINSTALL_PATH_BYTES];

void add_protected(const char *path) {
  if (protected_count >= PROTECTED_MAX || !path[0]) return;
  if (!uninstall_canonical_path(path, protected_folders[protected_count])) ++protected_count;
}

// A folder the system cannot name is one this system does not have (no
// 32-bit program folders on a 32-bit system): it is left out.
void find_protected_folders() {
  if (protected_count >= 0) return;
  protected_count = 0;
  static const SysFolder folders[] = {
      SYS_FOLDER_WINDOWS,
      SYS_FOLDER_SYSTEM,
      SYS_FOLDER_SYSTEM_X86,
      SYS_FOLDER_PROGRAM_FILES,
      SYS_FOLDER_PROGRAM_FILES_X86,
      SYS_FOLDER_PROGRAM_FILES_COMMON,
      SYS_FOLDER_PROGRAM_FILES_COMMON_X86,
      SYS_FOLDER_PROFILE,
  };
  char path[UNINSTALL_PATH_BYTES];
  for (SysFolder folder : folders)
    if (!sys_get_folder_path(folder, path, sizeof path)) add_protected(path);
  // A 32-bit program is shown the 32-bit folders under the usual names;
  // these name the 64-bit ones (and stay unexpanded where there are none).
  static const char *const wide_folders[] = {"%ProgramW6432%", "%CommonProgramW6432%"};
  for (const char *name : wide_folders) {
    sys_expand_environment(name, path, sizeof path);
    add_protected(path);
  }
  if (!sys_get_all_users_profile_directory(path, sizeof path)) add_protected(path);
  if (!sys_get_profiles_directory(path, sizeof path)) {
    add_protected(path);
    if (uninstall_canonical_path(path, profiles_folder)) profiles_folder[0] = '\0';
  }
}

bool is_protected(const char *canonical) {
  if (is_root(canonical)) return true;
  find_protected_folders();
  for (int i = 0; i < protected_count; ++i)
    if (same_or_above(canonical, protected_folders[i])) return true;
  // Directly in the profiles folder: a user's profile root.
  const char *last = strrchr(canonical, '\\');
  size_t parent = last ? static_cast<size_t>(last - canonical) : 0;
  return profiles_folder[0] && strlen(profiles_folder) == parent &&
         same_text(canonical, profiles_folder, parent);
}

// Removes the entry at path (length characters, in a buffer of
// UNINSTALL_PATH_BYTES) as a listing of its parent folder showed it; volume
// is the parent's. Declared ahead: the two walk each other.
ErrorBlock *remove_entry(char *path, size_t length, const SysDirectoryEntry &entry,
                         uint32_t volume);

// Removes every entry of the folder open on handle, whose path is path
// (length characters). Goes on past an entry that cannot be removed and
// returns the last error met.
ErrorBlock *remove_entries(SysHandle folder, uint32_t volume, char *path, size_t length) {
  SysDirectoryListing listing = {};
  ErrorBlock *last = nullptr;
  for (;;) {
    SysDirectoryEntry entry;
    int found = 0;
    ErrorBlock *e = sys_directory_next(folder, &listing, &entry, &found);
    if (e) return e;
    if (!found) return last;
    if (is_dot_entry(entry.name)) continue;
    size_t name_length = strlen(entry.name);
    if (length + 1 + name_length >= UNINSTALL_PATH_BYTES) {
      last = error_raisef(ERR_MAX_STRING, "remove_tree");
      continue;
    }
    path[length] = '\\';
    memcpy(path + length + 1, entry.name, name_length + 1);
    // A name the system would alter on the way (a dot or space at its end)
    // or one the code page cannot write would lead to another entry.
    if (!entry.name_exact || !uninstall_plain_name(entry.name, name_length))
      e = uninstall_refuse(UNINSTALL_NAMELESS, path);
    else
      e = remove_entry(path, length + 1 + name_length, entry, volume);
    path[length] = '\0';
    if (e) last = e;
  }
}

// Entering a folder by its name could lead somewhere else than the listing
// showed: the entry may have been replaced by a link since, and Wine 8 opens
// a link's target even when asked for the link itself, reporting a plain
// folder. So a folder is entered only when the listing of its parent (read
// through the parent's handle) shows no link, the handle opened by name
// with FILE_FLAG_OPEN_REPARSE_POINT shows no link either (on Windows that
// handle is the link itself if there is one), and the handle's volume and
// file number are the listed entry's: the object listed, not whatever the
// name leads to now. Its entries are then listed through that same handle,
// which also keeps the folder from being renamed or replaced while the walk
// is below it, so the paths built from it stay inside.
ErrorBlock *remove_entry(char *path, size_t length, const SysDirectoryEntry &entry,
                         uint32_t volume) {
  bool folder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!folder || (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (defer_if_own(path)) return nullptr;
    // What a link points to is outside the tree, however it appears
    // through the link: the link alone goes.
    return folder ? sys_remove_directory(path) : sys_delete_file(path);
  }
  if (uninstall_before_entering) uninstall_before_entering(path);
  SysHandle opened = SYS_INVALID_HANDLE;
  ErrorBlock *e = sys_open_for_walk(path, &opened);
  if (e) return e;
  SysObjectInfo info;
  e = sys_get_object_info(opened, &info);
  if (!e && (!(info.attributes & FILE_ATTRIBUTE_DIRECTORY) ||
             (info.attributes & FILE_ATTRIBUTE_REPARSE_POINT) || info.volume != volume ||
             (entry.id != 0 && info.id != entry.id)))
    e = uninstall_refuse(UNINSTALL_CHANGED, path);
  if (!e) e = remove_entries(opened, info.volume, path, length);
  sys_close_handle(opened);
  if (e) return e;
  // A folder on the way to the program stays while it runs; everything
  // else in it has gone above.
  return defer_if_own(path) ? nullptr : sys_remove_directory(path);
}

enum PathCommand { COMMAND_FILE, COMMAND_DIR, COMMAND_DIRW, COMMAND_LINK };

// Carries out one path command on its canonical operand.
ErrorBlock *carry_out_path(PathCommand command, const char *operand) {
  char path[UNINSTALL_PATH_BYTES];
  ErrorBlock *e = uninstall_check_operand(operand, path);
  if (e) return e;
  // A shortcut is never on the way to the program itself.
  if (command == COMMAND_LINK) return sys_delete_file(path);
  if (defer_if_own(path)) return nullptr;
  if (command == COMMAND_FILE) return sys_delete_file(path);
  if (command == COMMAND_DIR) return sys_remove_directory(path);
  return remove_tree(path);
}

}  // namespace

void (*uninstall_before_entering)(const char *path);

ErrorBlock *uninstall_canonical_path(const char *path, char *canonical) {
  canonical[0] = '\0';
  const char *names = nullptr;
  if (ErrorBlock *e = uninstall_path_form(path, &names)) return e;
  size_t length = strlen(path);

  char given[UNINSTALL_PATH_BYTES];
  memcpy(given, path, length + 1);
  // Not the backslash of a drive's root, which is part of its name.
  if (length > static_cast<size_t>(names - path) && given[length - 1] == '\\')
    given[--length] = '\0';
  // The system's own tidying must find nothing to change: whatever it
  // would change (a device name, say) is a path that means something else
  // than it says.
  char full[UNINSTALL_PATH_BYTES];
  if (sys_get_full_path_name(given, full, sizeof full) || strlen(full) != length ||
      !same_text(full, given, length))
    return uninstall_refuse(UNINSTALL_NOT_PLAIN, path);
  // Short names give way to long ones where the path exists; a path that
  // does not exist has nothing to remove either.
  if (sys_get_long_path_name(given, canonical, UNINSTALL_PATH_BYTES))
    memcpy(canonical, given, length + 1);
  return nullptr;
}

ErrorBlock *uninstall_check_operand(const char *path, char *canonical) {
  ErrorBlock *e = uninstall_canonical_path(path, canonical);
  if (e) return e;
  if (!is_protected(canonical)) return nullptr;
  canonical[0] = '\0';
  return uninstall_refuse(UNINSTALL_PROTECTED, path);
}

ErrorBlock *uninstall_record_own_path(const char *path) {
  // The system may report a program started through "\\?\C:\..." or
  // "\\?\UNC\server\..." in that form.
  char plain[UNINSTALL_PATH_BYTES];
  if (strncmp(path, "\\\\?\\UNC\\", 8) == 0 && strlen(path + 6) < sizeof plain) {
    snprintf(plain, sizeof plain, "\\%s", path + 7);
    path = plain;
  } else if (strncmp(path, "\\\\?\\", 4) == 0) {
    path += 4;
  }
  return uninstall_canonical_path(path, own_path);
}

const char *uninstall_own_path() { return own_path; }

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

ErrorBlock *remove_tree(char *path) {
  size_t length = strlen(path);
  if (length > 0 && path[length - 1] == '\\') path[--length] = '\0';
  // The top is found in its parent's listing like every entry below it, so
  // it is checked the same way.
  char *leaf = strrchr(path, '\\');
  if (!leaf || is_root(path)) return uninstall_refuse(UNINSTALL_PROTECTED, path);
  size_t parent_length = static_cast<size_t>(leaf - path);
  char parent[UNINSTALL_PATH_BYTES];
  memcpy(parent, path, parent_length);
  // "X:" alone would be the drive's current folder; its root is "X:\".
  bool drive = parent_length == 2 && parent[1] == ':';
  parent[parent_length + (drive ? 1 : 0)] = '\0';
  if (drive) parent[2] = '\\';
  ++leaf;

  SysHandle folder = SYS_INVALID_HANDLE;
  ErrorBlock *e = sys_open_for_walk(parent, &folder);
  if (e) return e;
  SysObjectInfo info;
  e = sys_get_object_info(folder, &info);
  SysDirectoryListing listing = {};
  SysDirectoryEntry entry;
  int found = 0;
  while (!e) {
    e = sys_directory_next(folder, &listing, &entry, &found);
    if (e || !found) break;
    if (entry.name_exact && strlen(entry.name) == strlen(leaf) &&
        same_text(entry.name, leaf, strlen(leaf)))
      break;
  }
  sys_close_handle(folder);
  if (e) return e;
  if (!found) return syserr_code(SYS_ERROR_FILE_NOT_FOUND, "FindFirstFile", "%s", path);
  return remove_entry(path, length, entry, info.volume);
}

ErrorBlock *delete_registry_entry(const char *operand) {
  UninstallRegistryOperand parts;
  if (!uninstall_registry_operand(operand, &parts)) return nullptr;
  SysKey root = reg_root(parts.root, static_cast<int>(parts.root_length));
  const char *value = parts.value;
  int64_t key_length = static_cast<int64_t>(parts.key_length);

  char *key = nullptr;  // owned: the key path alone
  ErrorBlock *e = heap_alloc(&key, key_length + 1);
  if (e) return e;
  memcpy(key, parts.key, key_length);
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

ErrorBlock *uninstall_carry_out(const char *line) {
  const char *operand = nullptr;
  switch (uninstall_command(line, fold, &operand)) {
    case UNINSTALL_COMMAND_FILE:
      return carry_out_path(COMMAND_FILE, operand);
    case UNINSTALL_COMMAND_DIR:
      return carry_out_path(COMMAND_DIR, operand);
    case UNINSTALL_COMMAND_DIRW:
      return carry_out_path(COMMAND_DIRW, operand);
    case UNINSTALL_COMMAND_LINK:
      return carry_out_path(COMMAND_LINK, operand);
    case UNINSTALL_COMMAND_KEY:
      return delete_registry_entry(operand);
    case UNINSTALL_COMMAND_NONE:
      break;
  }
  return nullptr;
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

  uninstall_script_lines(
      script, got, [](const char *line, void *) { uninstall_carry_out(line); }, nullptr);
  heap_free(&script);
  return nullptr;
}

ErrorBlock *launch_cleanup_copy() {
  if (!deferred) return nullptr;
  // A folder made fresh for the copy: a program already waiting under the
  // copy's name in the temporary folder, or a library the copy would load
  // from beside itself, is never started in its place. The copy also runs
  // in it, not in this program's current directory (often the installation
  // folder, which would stay alive as long as the copy runs in it).
  char folder[UNINSTALL_PATH_BYTES];
  ErrorBlock *e = sys_get_temp_path(folder, sizeof folder);
  size_t length = e ? 0 : strlen(folder);
  for (int attempt = 0; !e; ++attempt) {
    snprintf(folder + length, sizeof folder - length, "zarir-uninstall-%lu-%d",
             GetCurrentProcessId(), attempt);
    e = sys_create_directory(folder);
    if (!e) break;
    if (e->number != ERROR_ALREADY_EXISTS || attempt == 99) break;
    e = nullptr;
  }
  char copy[UNINSTALL_PATH_BYTES];
  if (!e && strlen(folder) + 1 + sizeof CLEANUP_NAME > sizeof copy)
    e = error_make(ERR_MAX_STRING, "The path %.200s is too long", folder);
  if (e) {
    uninstall_deferred_clear();
    return e;
  }
  snprintf(copy, sizeof copy, "%s\\%s", folder, CLEANUP_NAME);

  SysHandle keep = SYS_INVALID_HANDLE;
  e = sys_copy_file_replacing(own_path, copy);
  bool copied = !e;
  if (!e) e = sys_open_delete_on_close(copy, &keep);
  // The temporary folder may hold spaces too, so the program's own path is
  // quoted like the list; the line grows to whatever the list needs.
  char *line = nullptr;  // owned
  int64_t line_length = 0;
  static const char MODE[] = " -u ";
  if (!e) e = uninstall_append_quoted(&line, &line_length, copy);
  if (!e) e = heap_extend(&line, line_length + (sizeof MODE - 1) + deferred_length + 1);
  if (!e) {
    memcpy(line + line_length, MODE, sizeof MODE - 1);
    memcpy(line + line_length + sizeof MODE - 1, deferred, deferred_length + 1);
    e = sys_create_process(line, true, folder, nullptr);
  }
  heap_free(&line);
  uninstall_deferred_clear();
  // A started copy holds its own inherited handle, so the file goes when
  // that process ends, not now; without one it goes now, with its folder.
  // Tidying up calls nothing that is not needed, so the error of what
  // failed is the one returned.
  if (keep != SYS_INVALID_HANDLE) sys_close_handle(keep);
  if (!e) return nullptr;
  if (copied && keep == SYS_INVALID_HANDLE) sys_delete_file(copy);
  sys_remove_directory(folder);
  return e;
}

void delete_deferred(int count, char **paths) {
  if (count == 0) return;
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
