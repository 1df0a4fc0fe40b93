// The POSIX backend of the portable wrappers. Paths use the program's
// backslashes, which become slashes here (unless the program takes paths
// exactly as given). errno is turned into the Windows error number with the
// same meaning, so the program sees the same numbers as on Windows; the text
// is in this system's terms: strerror's sentence, the system call and the
// errno's name, "No such file or directory. (open) (ENOENT) (a.bmp)".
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
  const char *name;  // the errno's name, as the system's headers spell it
};
#define ERRNO(error, code) \
  { error, code, #error }
// Most specific first where two errnos share a number. Ends with {0, 0}.
const ErrnoCode ERRNO_CODES[] = {
    ERRNO(ENOENT, SYS_ERROR_FILE_NOT_FOUND),
    ERRNO(ENOTDIR, SYS_ERROR_PATH_NOT_FOUND),
    ERRNO(EACCES, SYS_ERROR_ACCESS_DENIED),
    ERRNO(EPERM, SYS_ERROR_ACCESS_DENIED),
    ERRNO(EISDIR, SYS_ERROR_ACCESS_DENIED),
    ERRNO(EMFILE, SYS_ERROR_TOO_MANY_OPEN_FILES),
    ERRNO(ENFILE, SYS_ERROR_TOO_MANY_OPEN_FILES),
    ERRNO(EBADF, SYS_ERROR_INVALID_HANDLE),
    ERRNO(ENOMEM, SYS_ERROR_NOT_ENOUGH_MEMORY),
    ERRNO(EROFS, 19),    // ERROR_WRITE_PROTECT
    ERRNO(EXDEV, 17),    // ERROR_NOT_SAME_DEVICE
    ERRNO(EBUSY, 32),    // ERROR_SHARING_VIOLATION
    ERRNO(ETXTBSY, 32),  // ERROR_SHARING_VIOLATION
    ERRNO(EEXIST, SYS_ERROR_FILE_EXISTS),
    ERRNO(EINVAL, SYS_ERROR_INVALID_PARAMETER),
    ERRNO(ENOSPC, SYS_ERROR_DISK_FULL),
    ERRNO(EDQUOT, SYS_ERROR_DISK_FULL),
    ERRNO(ENOSYS, SYS_ERROR_CALL_NOT_IMPLEMENTED),
    ERRNO(ENOTEMPTY, 145),  // ERROR_DIR_NOT_EMPTY
    ERRNO(ESPIPE, 132),     // ERROR_SEEK_ON_DEVICE
    ERRNO(EFBIG, 223),      // ERROR_FILE_TOO_LARGE
    ERRNO(ENAMETOOLONG, SYS_ERROR_FILENAME_EXCED_RANGE),
    ERRNO(ELOOP, 1921),  // ERROR_CANT_RESOLVE_FILENAME
    ERRNO(EIO, 1117),    // ERROR_IO_DEVICE
    {0, 0, nullptr},
};
#undef ERRNO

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

// The longest path the system takes: PATH_MAX less the terminator. (Not
// Windows' 259 characters: Linux has no such limit.)
const size_t MAX_PATH_CHARS = SYS_PATH_BYTES - 1;

bool exact_paths;

// The path with slashes for backslashes (unless paths are taken exactly as
// given), or false (code 206) when it is longer than the system takes.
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

const char *sys_leaf(const char *path) {
  const char *leaf = path;
  for (const char *c = path; *c; c++)
    if (*c == '/' || (*c == '\\' && !exact_paths)) leaf = c + 1;
  return leaf;
}

uint32_t sys_last_error() { return last_code; }

void sys_set_last_error(uint32_t code) { set_last(code, errno_of_code(code)); }

namespace {

// The errno a Windows number stands for: the one the last failure came from
// when it is that failure's number, else the table's; 0 when there is none.
int errno_for_text(uint32_t code) {
  return code == last_code && last_errno ? last_errno : errno_of_code(code);
}

}  // namespace

void sys_error_sentence(uint32_t code, char *text, size_t size) {
  int error = errno_for_text(code);
  if (error == 0) {
    snprintf(text, size, "Unknown error %u.\r\n", code);
    return;
  }
  snprintf(text, size, "%s.\r\n", strerror(error));
}

void sys_error_code_text(uint32_t code, char *text, size_t size) {
  int error = errno_for_text(code);
  for (const ErrnoCode *row = ERRNO_CODES; error && row->error; row++) {
    if (row->error == error) {
      snprintf(text, size, "%s", row->name);
      return;
    }
  }
  if (error)
    snprintf(text, size, "errno %d", error);
  else
    snprintf(text, size, "%u", code);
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
  return syserr_last("stat", "%s", path);
}

ErrorBlock *sys_create_file(const char *path, uint32_t access, uint32_t share, uint32_t disposition,
                            uint32_t attributes, SysHandle *handle) {
  *handle = SYS_INVALID_HANDLE;
  char native[MAX_PATH_CHARS + 1];
  if (!native_path(path, native)) return syserr_last("open", "%s", path);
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
    return syserr_last("open", "%s", path);
  }
  // Windows will not open a directory as a file: access denied.
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    set_last(SYS_ERROR_ACCESS_DENIED, EISDIR);
    return syserr_last("open", "%s", path);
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
    return syserr_last("lseek", nullptr);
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
    return syserr_last("read", nullptr);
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
    return syserr_last("write", nullptr);
  }
  *done = static_cast<uint32_t>(n);
  return nullptr;
}

ErrorBlock *sys_close_handle(SysHandle file) {
  if (close(descriptor(file)) != 0) {
    set_last_errno(errno);
    return syserr_last("close", nullptr);
  }
  return nullptr;
}

ErrorBlock *sys_find_first_file(const char *path, SysFindData *data, SysHandle *search_out) {
  *search_out = SYS_INVALID_HANDLE;
  char native[MAX_PATH_CHARS + 1];
  if (!native_path(path, native)) return syserr_last("stat", "%s", path);
  Search *search = static_cast<Search *>(calloc(1, sizeof(Search)));
  if (!search) {
    set_last_errno(ENOMEM);
    return syserr_last("malloc", "%s", path);
  }
  const char *call = "stat";
  char *slash = strrchr(native, '/');
  const char *leaf = slash ? slash + 1 : native;
  if (strpbrk(leaf, "*?")) {
    // A pattern: list the directory it lies in.
    call = "opendir";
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
  return syserr_last(call, "%s", path);
}

ErrorBlock *sys_find_next_file(SysHandle handle, SysFindData *data, int *found) {
  *found = 0;
  if (handle == SYS_INVALID_HANDLE || !handle) {
    set_last(SYS_ERROR_INVALID_HANDLE, EBADF);
    return syserr_last("readdir", nullptr);
  }
  *found = search_next(static_cast<Search *>(handle), data) ? 1 : 0;
  return nullptr;
}

ErrorBlock *sys_find_close(SysHandle handle) {
  if (handle == SYS_INVALID_HANDLE || !handle) {
    set_last(SYS_ERROR_INVALID_HANDLE, EBADF);
    return syserr_last("closedir", nullptr);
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
    return syserr_last("TMPDIR", nullptr);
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
  return syserr_last("mkdir", "%s", path);
}

ErrorBlock *sys_replace_file(const char *from, const char *to) {
  char native_from[MAX_PATH_CHARS + 1], native_to[MAX_PATH_CHARS + 1];
  if (native_path(from, native_from) && native_path(to, native_to)) {
    if (rename(native_from, native_to) == 0) return nullptr;
    set_last_errno(errno);
  }
  return syserr_last("rename", "%s", to);
}

ErrorBlock *sys_file_status(const char *path, SysFileStatus *status) {
  memset(status, 0, sizeof *status);
  char native[MAX_PATH_CHARS + 1];
  if (!native_path(path, native)) return syserr_last("stat", "%s", path);
  struct stat st;
  if (stat(native, &st) != 0) {
    // Nothing there, or a file where a folder should be: nothing of that name.
    if (errno == ENOENT || errno == ENOTDIR) return nullptr;
    set_last_errno(errno);
    return syserr_last("stat", "%s", path);
  }
  status->kind = S_ISREG(st.st_mode)   ? SYS_KIND_FILE
                 : S_ISDIR(st.st_mode) ? SYS_KIND_DIRECTORY
                                       : SYS_KIND_OTHER;
  status->attributes = S_ISDIR(st.st_mode) ? SYS_ATTR_DIRECTORY : SYS_ATTR_ARCHIVE;
  // Read-only for this process, and also a file nobody may write: the
  // superuser may write anything, but a file made read-only on purpose is
  // still not to be replaced.
  if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) || access(native, W_OK) != 0)
    status->attributes |= SYS_ATTR_READONLY;
  status->links = static_cast<uint32_t>(st.st_nlink);
  status->permissions = static_cast<uint32_t>(st.st_mode & 07777);
  status->owner = static_cast<uint32_t>(st.st_uid);
  status->group = static_cast<uint32_t>(st.st_gid);
  status->volume = static_cast<uint64_t>(st.st_dev);
  status->index = static_cast<uint64_t>(st.st_ino);
  status->has_identity = 1;
  return nullptr;
}

ErrorBlock *sys_resolve_links(const char *path, char *target, size_t size) {
  if (size) target[0] = '\0';
  char current[MAX_PATH_CHARS + 1];
  if (!native_path(path, current)) return syserr_last("readlink", "%s", path);
  // The system's own limit on a chain of links.
  for (int hops = 0;; hops++) {
    struct stat st;
    if (lstat(current, &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (hops == 40) {
      set_last_errno(ELOOP);
      return syserr_last("readlink", "%s", path);
    }
    char link[MAX_PATH_CHARS + 1];
    ssize_t n = readlink(current, link, sizeof link - 1);
    if (n < 0) {
      set_last_errno(errno);
      return syserr_last("readlink", "%s", path);
    }
    link[n] = '\0';
    char next[MAX_PATH_CHARS + 1];
    const char *slash = strrchr(current, '/');
    int written = link[0] == '/' || !slash
                      ? snprintf(next, sizeof next, "%s", link)
                      : snprintf(next, sizeof next, "%.*s/%s", static_cast<int>(slash - current),
                                 current, link);
    if (written < 0 || static_cast<size_t>(written) >= sizeof next) {
      set_last(SYS_ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG);
      return syserr_last("readlink", "%s", path);
    }
    memcpy(current, next, static_cast<size_t>(written) + 1);
  }
  size_t n = strlen(current);
  if (n >= size) {
    set_last(SYS_ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG);
    return syserr_last("readlink", "%s", path);
  }
  memcpy(target, current, n + 1);
  return nullptr;
}

ErrorBlock *sys_copy_permissions(SysHandle file, const char *path, const SysFileStatus *like) {
  int fd = descriptor(file);
  // The owner first: changing it may clear the set-user-ID bits, which the
  // mode then puts back. Only the superuser may give a file away, and only a
  // member may give it a group; either refusal leaves the file this
  // process's, which is no reason to fail the save.
  struct stat st;
  if (fstat(fd, &st) == 0 && (st.st_uid != like->owner || st.st_gid != like->group)) {
    if (fchown(fd, like->owner, like->group) != 0 && st.st_gid != like->group) {
      int ignored = fchown(fd, static_cast<uid_t>(-1), like->group);
      (void)ignored;
    }
  }
  if (fchmod(fd, static_cast<mode_t>(like->permissions)) != 0) {
    set_last_errno(errno);
    return syserr_last("fchmod", "%s", path);
  }
  return nullptr;
}

ErrorBlock *sys_flush_file(SysHandle file) {
  int result;
  do result = fsync(descriptor(file));
  while (result != 0 && errno == EINTR);
  if (result != 0) {
    set_last_errno(errno);
    return syserr_last("fsync", nullptr);
  }
  return nullptr;
}

ErrorBlock *sys_flush_folder(const char *folder) {
  char native[MAX_PATH_CHARS + 1];
  if (!native_path(*folder ? folder : ".", native)) return syserr_last("open", "%s", folder);
  int fd = open(native, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    set_last_errno(errno);
    return syserr_last("open", "%s", folder);
  }
  int result;
  do result = fsync(fd);
  while (result != 0 && errno == EINTR);
  // Some file systems cannot sync a folder (EINVAL): their renames are as
  // durable as they get.
  int error = result != 0 && errno != EINVAL ? errno : 0;
  close(fd);
  if (error) {
    set_last_errno(error);
    return syserr_last("fsync", "%s", folder);
  }
  return nullptr;
}

ErrorBlock *sys_get_file_size(SysHandle file, int64_t *size) {
  *size = -1;
  struct stat st;
  if (fstat(descriptor(file), &st) != 0) {
    set_last_errno(errno);
    return syserr_last("fstat", nullptr);
  }
  if (S_ISREG(st.st_mode)) *size = static_cast<int64_t>(st.st_size);
  return nullptr;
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
    return syserr_last("setenv", "%s", name);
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
