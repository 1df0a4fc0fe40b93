// The POSIX backend of the portable wrappers. Paths use the program's
// backslashes, which become slashes here. errno is turned into the Windows
// error number with the same meaning, so a failure carries the same number
// and the same "(name) (code) (extra)" tail as on Windows; the sentence is the
// system's own (strerror).
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "services/sys.h"

namespace {

// The last failure: its Windows number and the errno it came from, so the
// sentence names what really happened (a directory opened as a file is 5,
// "Is a directory").
uint32_t last_code;
int last_errno;

struct ErrnoCode {
  int error;
  uint32_t code;
};
// Most specific first where two errnos share a number. Ends with {0, 0}.
const ErrnoCode ERRNO_CODES[] = {
    {ENOENT, SYS_ERROR_FILE_NOT_FOUND},
    {ENOTDIR, SYS_ERROR_PATH_NOT_FOUND},
    {EACCES, SYS_ERROR_ACCESS_DENIED},
    {EPERM, SYS_ERROR_ACCESS_DENIED},
    {EISDIR, SYS_ERROR_ACCESS_DENIED},
    {EMFILE, SYS_ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, SYS_ERROR_TOO_MANY_OPEN_FILES},
    {EBADF, SYS_ERROR_INVALID_HANDLE},
    {ENOMEM, SYS_ERROR_NOT_ENOUGH_MEMORY},
    {EROFS, 19},  // ERROR_WRITE_PROTECT
    {EXDEV, 17},  // ERROR_NOT_SAME_DEVICE
    {EBUSY, 32},  // ERROR_SHARING_VIOLATION
    {EEXIST, SYS_ERROR_FILE_EXISTS},
    {EINVAL, SYS_ERROR_INVALID_PARAMETER},
    {ENOSPC, SYS_ERROR_DISK_FULL},
    {EDQUOT, SYS_ERROR_DISK_FULL},
    {ENOSYS, SYS_ERROR_CALL_NOT_IMPLEMENTED},
    {ENOTEMPTY, 145},  // ERROR_DIR_NOT_EMPTY
    {ENAMETOOLONG, SYS_ERROR_FILENAME_EXCED_RANGE},
    {ELOOP, 1921},  // ERROR_CANT_RESOLVE_FILENAME
    {EIO, 1117},    // ERROR_IO_DEVICE
    {0, 0},
};

// Numbers without a Windows twin keep the errno in the customer range.
const uint32_t CUSTOMER_CODE = 0x20000000u;

uint32_t code_of_errno(int error) {
  for (const ErrnoCode *row = ERRNO_CODES; row->error; row++)
    if (row->error == error) return row->code;
  return CUSTOMER_CODE | static_cast<uint32_t>(error);
}

int errno_of_code(uint32_t code) {
  if (code & CUSTOMER_CODE) return static_cast<int>(code & ~CUSTOMER_CODE);
  for (const ErrnoCode *row = ERRNO_CODES; row->error; row++)
    if (row->code == code) return row->error;
  return 0;
}

void set_last(uint32_t code, int error) {
  last_code = code;
  last_errno = error;
}

void set_last_errno(int error) { set_last(code_of_errno(error), error); }

// The Windows path length limit of the narrow API: 259 characters.
const size_t MAX_PATH_CHARS = 259;

bool exact_paths;

// The path with slashes for backslashes (unless paths are taken exactly as
// given), or false (code 206) when it is longer than Windows would take.
bool native_path(const char *path, char (&out)[MAX_PATH_CHARS + 1]) {
  size_t n = strlen(path);
  if (n > MAX_PATH_CHARS) {
    set_last(SYS_ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG);
    return false;
  }
  for (size_t i = 0; i <= n; i++) out[i] = path[i] == '\\' && !exact_paths ? '/' : path[i];
  return true;
}

// Windows tells a missing directory on the way (3) from a missing last part
// (2); POSIX says ENOENT for both.
void set_last_lookup_failure(const char *native, int error) {
  if (error == ENOENT) {
    char parent[MAX_PATH_CHARS + 1];
    snprintf(parent, sizeof parent, "%s", native);
    char *slash = strrchr(parent, '/');
    if (slash && slash != parent) {
      *slash = '\0';
      struct stat st;
      if (stat(parent, &st) != 0 || !S_ISDIR(st.st_mode)) {
        set_last(SYS_ERROR_PATH_NOT_FOUND, error);
        return;
      }
    }
  }
  set_last_errno(error);
}

uint32_t attributes_of(const struct stat &st) {
  uint32_t attributes = S_ISDIR(st.st_mode) ? SYS_ATTR_DIRECTORY : SYS_ATTR_ARCHIVE;
  if (!(st.st_mode & S_IWUSR)) attributes |= SYS_ATTR_READONLY;
  return attributes;
}

// 100-nanosecond units from 1601 to 1970.
const uint64_t UNIX_EPOCH_FILETIME = 116444736000000000ull;

void fill_find_data(const struct stat &st, const char *leaf, SysFindData *data) {
  data->attributes = attributes_of(st);
  data->size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  data->last_write_time = UNIX_EPOCH_FILETIME +
                          static_cast<uint64_t>(st.st_mtim.tv_sec) * 10000000ull +
                          static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
  snprintf(data->name, sizeof data->name, "%s", leaf);
}

int descriptor(SysHandle handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }

SysHandle handle_of(int fd) { return reinterpret_cast<SysHandle>(static_cast<intptr_t>(fd)); }

// A search: a directory stream and the pattern its names must match, or no
// stream for a lookup of one object.
struct Search {
  DIR *dir;
  char directory[MAX_PATH_CHARS + 1];
  char pattern[MAX_PATH_CHARS + 1];
};

// The next entry of the search that matches, or false at the end.
bool search_next(Search *search, SysFindData *data) {
  if (!search->dir) return false;
  while (struct dirent *entry = readdir(search->dir)) {
    // Letter case is ignored as Windows ignores it; "*" also lists "." and "..".
    if (fnmatch(search->pattern, entry->d_name, FNM_CASEFOLD) != 0) continue;
    char full[2 * MAX_PATH_CHARS + 2];
    snprintf(full, sizeof full, "%s/%s", search->directory, entry->d_name);
    struct stat st;
    if (stat(full, &st) != 0) continue;  // vanished or a dangling link
    fill_find_data(st, entry->d_name, data);
    return true;
  }
  return false;
}

}  // namespace

void sys_set_exact_paths(bool exact) { exact_paths = exact; }

uint32_t sys_last_error() { return last_code; }

void sys_set_last_error(uint32_t code) { set_last(code, errno_of_code(code)); }

void sys_error_sentence(uint32_t code, char *text, size_t size) {
  int error = code == last_code && last_errno ? last_errno : errno_of_code(code);
  if (error == 0) {
    snprintf(text, size, "Unknown error %u.\r\n", code);
    return;
  }
  snprintf(text, size, "%s.\r\n", strerror(error));
}

ErrorBlock *sys_get_file_attributes(const char *path, uint32_t *attributes) {
  *attributes = SYS_INVALID_ATTRIBUTES;
  char native[MAX_PATH_CHARS + 1];
  if (native_path(path, native)) {
    struct stat st;
    if (stat(native, &st) == 0) {
      *attributes = attributes_of(st);
      return nullptr;
    }
    set_last_lookup_failure(native, errno);
  }
  return syserr_last("GetFileAttributes", "%s", path);
}

ErrorBlock *sys_create_file(const char *path, uint32_t access, uint32_t share, uint32_t disposition,
                            uint32_t attributes, SysHandle *handle) {
  *handle = SYS_INVALID_HANDLE;
  char native[MAX_PATH_CHARS + 1];
  if (!native_path(path, native)) return syserr_last("CreateFile", "%s", path);
  int flags = O_CLOEXEC;
  bool reads = access & SYS_GENERIC_READ, writes = access & SYS_GENERIC_WRITE;
  flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  switch (disposition) {
    case SYS_CREATE_NEW:
      flags |= O_CREAT | O_EXCL;
      break;
    case SYS_CREATE_ALWAYS:
      flags |= O_CREAT | O_TRUNC;
      break;
    case SYS_OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case SYS_TRUNCATE_EXISTING:
      flags |= O_TRUNC;
      break;
    default:
      break;
  }
  int fd = open(native, flags, 0666);
  if (fd < 0) {
    set_last_lookup_failure(native, errno);
    return syserr_last("CreateFile", "%s", path);
  }
  // Windows will not open a directory as a file: access denied.
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    set_last(SYS_ERROR_ACCESS_DENIED, EISDIR);
    return syserr_last("CreateFile", "%s", path);
  }
  *handle = handle_of(fd);
  return nullptr;
}

ErrorBlock *sys_set_file_pointer(SysHandle file, int32_t offset, uint32_t method,
                                 uint32_t *position) {
  int whence = method == SYS_FILE_CURRENT ? SEEK_CUR : method == SYS_FILE_END ? SEEK_END : SEEK_SET;
  off_t result = lseek(descriptor(file), offset, whence);
  if (result < 0) {
    // A position before the start is Windows' ERROR_NEGATIVE_SEEK.
    if (errno == EINVAL)
      set_last(131, EINVAL);
    else
      set_last_errno(errno);
    return syserr_last("SetFilePointer", "%s", "");
  }
  if (position) *position = static_cast<uint32_t>(result);
  return nullptr;
}

ErrorBlock *sys_read_file(SysHandle file, void *buffer, uint32_t count, uint32_t *done) {
  *done = 0;
  ssize_t n;
  do n = read(descriptor(file), buffer, count);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    set_last_errno(errno);
    return syserr_last("ReadFile", nullptr);
  }
  *done = static_cast<uint32_t>(n);
  return nullptr;
}

ErrorBlock *sys_write_file(SysHandle file, const void *buffer, uint32_t count, uint32_t *done) {
  *done = 0;
  ssize_t n;
  do n = write(descriptor(file), buffer, count);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    set_last_errno(errno);
    return syserr_last("WriteFile", nullptr);
  }
  *done = static_cast<uint32_t>(n);
  return nullptr;
}

ErrorBlock *sys_close_handle(SysHandle file) {
  if (close(descriptor(file)) != 0) {
    set_last_errno(errno);
    return syserr_last("CloseHandle", nullptr);
  }
  return nullptr;
}

ErrorBlock *sys_find_first_file(const char *path, SysFindData *data, SysHandle *search_out) {
  *search_out = SYS_INVALID_HANDLE;
  char native[MAX_PATH_CHARS + 1];
  if (!native_path(path, native)) return syserr_last("FindFirstFile", "%s", path);
  Search *search = static_cast<Search *>(calloc(1, sizeof(Search)));
  if (!search) {
    set_last_errno(ENOMEM);
    return syserr_last("FindFirstFile", "%s", path);
  }
  char *slash = strrchr(native, '/');
  const char *leaf = slash ? slash + 1 : native;
  if (strpbrk(leaf, "*?")) {
    // A pattern: list the directory it lies in.
    snprintf(search->pattern, sizeof search->pattern, "%s", leaf);
    if (slash == native)
      snprintf(search->directory, sizeof search->directory, "/");
    else if (slash)
      snprintf(search->directory, sizeof search->directory, "%.*s",
               static_cast<int>(slash - native), native);
    else
      snprintf(search->directory, sizeof search->directory, ".");
    search->dir = opendir(search->directory);
    if (!search->dir) {
      set_last_lookup_failure(native, errno);
    } else if (search_next(search, data)) {
      *search_out = search;
      return nullptr;
    } else {
      closedir(search->dir);
      set_last(SYS_ERROR_FILE_NOT_FOUND, ENOENT);
    }
  } else {
    struct stat st;
    if (*leaf && stat(native, &st) == 0) {
      fill_find_data(st, leaf, data);
      *search_out = search;
      return nullptr;
    }
    if (*leaf)
      set_last_lookup_failure(native, errno);
    else
      set_last(SYS_ERROR_FILE_NOT_FOUND, ENOENT);  // a path ending in a separator
  }
  free(search);
  return syserr_last("FindFirstFile", "%s", path);
}

ErrorBlock *sys_find_next_file(SysHandle handle, SysFindData *data, int *found) {
  *found = 0;
  if (handle == SYS_INVALID_HANDLE || !handle) {
    set_last(SYS_ERROR_INVALID_HANDLE, EBADF);
    return syserr_last("FindNextFile", nullptr);
  }
  *found = search_next(static_cast<Search *>(handle), data) ? 1 : 0;
  return nullptr;
}

ErrorBlock *sys_find_close(SysHandle handle) {
  if (handle == SYS_INVALID_HANDLE || !handle) {
    set_last(SYS_ERROR_INVALID_HANDLE, EBADF);
    return syserr_last("FindClose", nullptr);
  }
  Search *search = static_cast<Search *>(handle);
  if (search->dir) closedir(search->dir);
  free(search);
  return nullptr;
}

ErrorBlock *sys_get_temp_path(char *buffer, uint32_t size) {
  const char *dir = getenv("TMPDIR");
  if (!dir || !*dir) dir = "/tmp";
  size_t n = strlen(dir);
  int written = snprintf(buffer, size, "%s%s", dir, dir[n - 1] == '/' ? "" : "/");
  if (written < 0 || static_cast<uint32_t>(written) >= size) {
    if (size) buffer[0] = '\0';
    set_last(SYS_ERROR_INVALID_PARAMETER, EINVAL);
    return syserr_last("GetTempPath", nullptr);
  }
  return nullptr;
}

ErrorBlock *sys_create_directory(const char *path) {
  char native[MAX_PATH_CHARS + 1];
  if (native_path(path, native)) {
    if (mkdir(native, 0777) == 0) return nullptr;
    if (errno == EEXIST)
      set_last(183, EEXIST);  // ERROR_ALREADY_EXISTS
    else
      set_last_lookup_failure(native, errno);
  }
  return syserr_last("CreateDirectory", "%s", path);
}

ErrorBlock *sys_replace_file(const char *from, const char *to) {
  char native_from[MAX_PATH_CHARS + 1], native_to[MAX_PATH_CHARS + 1];
  if (native_path(from, native_from) && native_path(to, native_to)) {
    if (rename(native_from, native_to) == 0) return nullptr;
    set_last_errno(errno);
  }
  return syserr_last("MoveFileEx", "%s", to);
}

// There is no registry here: keys are never found and cannot be made.
ErrorBlock *sys_reg_open_key(SysKey root, const char *subkey, uint32_t access, SysKey *key) {
  *key = nullptr;
  set_last(SYS_ERROR_FILE_NOT_FOUND, ENOENT);
  return syserr_code(SYS_ERROR_FILE_NOT_FOUND, "RegOpenKey", "%s", subkey);
}

ErrorBlock *sys_reg_create_key(SysKey root, const char *subkey, SysKey *key) {
  *key = nullptr;
  set_last(SYS_ERROR_CALL_NOT_IMPLEMENTED, ENOSYS);
  return syserr_code(SYS_ERROR_CALL_NOT_IMPLEMENTED, "RegCreateKey", "%s", subkey);
}

ErrorBlock *sys_reg_query_value(SysKey key, const char *name, uint32_t *type, void *data,
                                uint32_t *size) {
  set_last(SYS_ERROR_INVALID_HANDLE, EBADF);
  return syserr_code(SYS_ERROR_INVALID_HANDLE, "RegQueryValueEx", "%s", name ? name : "");
}

ErrorBlock *sys_reg_set_value(SysKey key, const char *name, uint32_t type, const void *data,
                              uint32_t size) {
  set_last(SYS_ERROR_INVALID_HANDLE, EBADF);
  return syserr_code(SYS_ERROR_INVALID_HANDLE, "RegSetValueEx", "%s", name ? name : "");
}

ErrorBlock *sys_reg_close_key(SysKey key) {
  set_last(SYS_ERROR_INVALID_HANDLE, EBADF);
  return syserr_code(SYS_ERROR_INVALID_HANDLE, "RegCloseKey", nullptr);
}

bool sys_resource_exists(const char *, const char *) { return false; }

void sys_resource_refuse(SysResourceStep) {}

ErrorBlock *sys_resource_data(const char *name, const char *type, const void **data,
                              uint32_t *size) {
  *data = nullptr;
  *size = 0;
  set_last(SYS_ERROR_RESOURCE_TYPE_NOT_FOUND, 0);
  return syserr_last_always("FindResource", "(%s)", name);
}

void sys_resolve_shortcut(const char *path, char target[260]) { target[0] = '\0'; }

uint32_t sys_expand_environment(const char *source, char *destination, uint32_t size) {
  // As ExpandEnvironmentStrings: "%NAME%" of a variable that exists becomes
  // its value; anything else stays as written.
  uint32_t needed = 0;
  auto put = [&](const char *text, size_t n) {
    for (size_t i = 0; i < n; i++, needed++)
      if (needed + 1 < size) destination[needed] = text[i];
  };
  for (const char *p = source; *p;) {
    const char *close = p[0] == '%' ? strchr(p + 1, '%') : nullptr;
    if (!close) {
      put(p, 1);
      p++;
      continue;
    }
    char name[1024];
    size_t length = static_cast<size_t>(close - p - 1);
    const char *value = nullptr;
    if (length > 0 && length < sizeof name) {
      memcpy(name, p + 1, length);
      name[length] = '\0';
      value = getenv(name);
    }
    if (value) {
      put(value, strlen(value));
    } else {
      put(p, length + 2);
    }
    p = close + 1;
  }
  if (size) destination[needed < size ? needed : size - 1] = '\0';
  return needed;
}

ErrorBlock *sys_set_environment(const char *name, const char *value) {
  int result = value ? setenv(name, value, 1) : unsetenv(name);
  if (result != 0) {
    set_last_errno(errno);
    return syserr_last("SetEnvironmentVariable", "%s", name);
  }
  return nullptr;
}

uint32_t sys_tick_ms() { return static_cast<uint32_t>(sys_tick_ms64()); }

uint64_t sys_tick_ms64() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

size_t sys_heap_block_size(void *block) { return malloc_usable_size(block); }
