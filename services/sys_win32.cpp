// The Win32 backend of the portable wrappers (files, registry, resources,
// shortcuts, environment, clock). Each wrapper decides failure by the rule of
// its function and reads the last-error code right after the call.
#include <windows.h>
// The headers below need windows.h first.

#include <malloc.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "services/sys_win32.h"

namespace {

// Joins each pair of 32-bit halves into one 64-bit value: the size, and the last write time in the
// FILETIME's 100-nanosecond units from 1601. snprintf always ends the name, cutting a name longer
// than the field.
void copy_find_data(const WIN32_FIND_DATAA &found, SysFindData *data) {
  data->attributes = found.dwFileAttributes;
  data->size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  data->last_write_time = (static_cast<uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) |
                          found.ftLastWriteTime.dwLowDateTime;
  snprintf(data->name, sizeof data->name, "%s", found.cFileName);
}

// The registry wrappers store the HKEY the system returns straight into a SysKey, so casting back
// gives the same key.
HKEY hkey(SysKey key) { return static_cast<HKEY>(key); }

}  // namespace

// The calling thread's last-error value, so it means something only when read before any other
// call can change it.
uint32_t sys_last_error() { return GetLastError(); }

void sys_set_last_error(uint32_t code) { SetLastError(code); }

// The number only, as a signed decimal: 2 gives "2", and a code with its top bit set prints
// negative.
void sys_error_code_text(uint32_t code, char *text, size_t size) {
  snprintf(text, size, "%d", static_cast<int>(code));
}

void sys_error_sentence(uint32_t code, char *text, size_t size) {
  // Inserts are ignored so "%1" in a system message stays as text and reads no arguments.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text,
                           static_cast<DWORD>(size), nullptr);
  // No message for the code (0), or one that fills the buffer, gives an empty sentence rather than
  // a cut one.
  if (n == 0 || n >= size) text[0] = '\0';
}

// ---------------------------------------------------------------- files

ErrorBlock *sys_get_file_attributes(const char *path, uint32_t *attributes) {
  *attributes = GetFileAttributesA(path);
  // On failure the caller still gets INVALID_FILE_ATTRIBUTES in *attributes.
  if (*attributes == INVALID_FILE_ATTRIBUTES) return syserr_last("GetFileAttributes", "%s", path);
  return nullptr;
}

ErrorBlock *sys_create_file(const char *path, uint32_t access, uint32_t share, uint32_t disposition,
                            uint32_t attributes, SysHandle *handle) {
  *handle = CreateFileA(path, access, share, nullptr, disposition, attributes, nullptr);
  if (*handle == INVALID_HANDLE_VALUE) return syserr_last("CreateFile", "%s", path);
  return nullptr;
}

ErrorBlock *sys_set_file_pointer(SysHandle file, int32_t offset, uint32_t method,
                                 uint32_t *position) {
  // With no high part, positions are limited to 32 bits, and 0xFFFFFFFF is the failure value;
  // *position gets it even then.
  DWORD result = SetFilePointer(file, offset, nullptr, method);
  if (position) *position = result;
  if (result == INVALID_SET_FILE_POINTER) return syserr_last("SetFilePointer", "%s", "");
  return nullptr;
}

ErrorBlock *sys_read_file(SysHandle file, void *buffer, uint32_t count, uint32_t *done) {
  // Starting at 0 keeps *done at 0 if the call fails before writing it; a read at end of file
  // succeeds with 0.
  DWORD n = 0;
  BOOL ok = ReadFile(file, buffer, count, &n, nullptr);
  *done = n;
  if (!ok) return syserr_last("ReadFile", nullptr);
  return nullptr;
}

ErrorBlock *sys_write_file(SysHandle file, const void *buffer, uint32_t count, uint32_t *done) {
  DWORD n = 0;
  BOOL ok = WriteFile(file, buffer, count, &n, nullptr);
  *done = n;
  if (!ok) return syserr_last("WriteFile", nullptr);
  return nullptr;
}

ErrorBlock *sys_close_handle(SysHandle file) {
  if (!CloseHandle(file)) return syserr_last("CloseHandle", nullptr);
  return nullptr;
}

ErrorBlock *sys_find_first_file(const char *path, SysFindData *data, SysHandle *search) {
  WIN32_FIND_DATAA found;
  *search = FindFirstFileA(path, &found);
  if (*search == INVALID_HANDLE_VALUE) return syserr_last("FindFirstFile", "%s", path);
  copy_find_data(found, data);
  return nullptr;
}

ErrorBlock *sys_find_next_file(SysHandle search, SysFindData *data, int *found_one) {
  WIN32_FIND_DATAA found;
  *found_one = 0;
  if (!FindNextFileA(search, &found)) {
    // Running out of names is the normal end of a search: no error, and *found_one stays 0.
    if (GetLastError() == ERROR_NO_MORE_FILES) return nullptr;
    return syserr_last("FindNextFile", nullptr);
  }
  copy_find_data(found, data);
  *found_one = 1;
  return nullptr;
}

ErrorBlock *sys_find_close(SysHandle search) {
  if (!FindClose(search)) return syserr_last("FindClose", nullptr);
  return nullptr;
}

ErrorBlock *sys_get_temp_path(char *buffer, uint32_t size) {
  // GetTempPathA returns the length without the terminator when the path fits, else the size it
  // needs with one. With size 10, "C:\Temp\" gives 8; a 12-character path gives 13.
  DWORD n = GetTempPathA(size, buffer);
  if (n == 0) return syserr_last_always("GetTempPath", nullptr);
  // Too small a buffer comes back empty with ERROR_INSUFFICIENT_BUFFER rather than a cut path.
  if (n >= size) {
    if (size) buffer[0] = '\0';
    return syserr_code(ERROR_INSUFFICIENT_BUFFER, "GetTempPath", nullptr);
  }
  return nullptr;
}

ErrorBlock *sys_create_directory(const char *path) {
  if (!CreateDirectoryA(path, nullptr)) return syserr_last("CreateDirectory", "%s", path);
  return nullptr;
}

// Windows paths are always native.
void sys_set_exact_paths(bool) {}

const char *sys_leaf(const char *path) {
  const char *leaf = path;
  for (const char *c = path; *c; c++)
    if (*c == '\\' || *c == '/' || *c == ':') leaf = c + 1;
  return leaf;
}

ErrorBlock *sys_replace_file(const char *from, const char *to) {
  // An existing target is replaced, and write-through makes the call wait until the move is on the
  // disk.
  if (!MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return syserr_last("MoveFileEx", "%s", to);
  return nullptr;
}

ErrorBlock *sys_file_status(const char *path, SysFileStatus *status) {
  // A missing file returns success with this all-zero status, has_identity 0 included.
  memset(status, 0, sizeof *status);
  // Attributes only, sharing everything: a file another program has open is
  // still looked at, and a folder opens with the backup flag.
  HANDLE file = CreateFileA(path, FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    // Nothing of that name is not a failure; other refusals, such as a denied access, are.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return nullptr;
    return syserr_code(code, "CreateFile", "%s", path);
  }
  // A device ("NUL", "CON", "COM1") or a pipe is no file on a disk.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    status->kind = SYS_KIND_OTHER;
    CloseHandle(file);
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) {
    // The error is taken before CloseHandle, which could change the last-error value.
    ErrorBlock *e = syserr_last_always("GetFileInformationByHandle", "%s", path);
    CloseHandle(file);
    return e;
  }
  CloseHandle(file);
  status->kind =
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? SYS_KIND_DIRECTORY : SYS_KIND_FILE;
  status->attributes = info.dwFileAttributes;
  status->links = info.nNumberOfLinks;
  // Volume serial and file index together name one file: two paths with equal pairs reach the same
  // file.
  status->volume = info.dwVolumeSerialNumber;
  status->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  status->has_identity = 1;
  return nullptr;
}

ErrorBlock *sys_resolve_links(const char *path, char *target, size_t size) {
  if (size) target[0] = '\0';
  // Room for the "\\?\UNC\" prefix the system may put before a MAX_PATH-long name.
  char final_path[MAX_PATH + 8] = "";
  DWORD attributes = GetFileAttributesA(path);
  // Anything that is no reparse point, or cannot be read, resolves to the path as given.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // A symbolic link or a junction: the system names the file at its end.
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      DWORD n = GetFinalPathNameByHandleA(file, final_path, sizeof final_path,
                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      CloseHandle(file);
      // A failed or overlong answer is dropped and the path as given is used.
      if (n == 0 || n >= sizeof final_path) final_path[0] = '\0';
    }
  }
  // The answer starts "\\?\" (or "\\?\UNC\" for a share), which the
  // narrow calls take only up to 259 characters anyway: give the plain form.
  const char *result = path;
  char plain[MAX_PATH + 8];
  // "\\?\UNC\srv\share\a" becomes "\\srv\share\a".
  if (!strncmp(final_path, "\\\\?\\UNC\\", 8)) {
    snprintf(plain, sizeof plain, "\\\\%s", final_path + 8);
    result = plain;
  } else if (!strncmp(final_path, "\\\\?\\", 4)) {
    result = final_path + 4;
  } else if (final_path[0]) {
    result = final_path;
  }
  size_t n = strlen(result);
  // Too small a target stays empty, as set at the start.
  if (n >= size)
    return syserr_code(ERROR_FILENAME_EXCED_RANGE, "GetFinalPathNameByHandle", "%s", path);
  memcpy(target, result, n + 1);
  return nullptr;
}

ErrorBlock *sys_copy_permissions(SysHandle file, const char *path, const SysFileStatus *like) {
  // What a user sees of a file in Explorer; read-only files are never
  // replaced, so that bit is not among them.
  const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  // Zero times leave the file's times as they are.
  FILE_BASIC_INFO info = {};  // times of 0 stay as they are
  info.FileAttributes = like->attributes & kept;
  // A zero attribute word would leave the file's present bits as they are, so NORMAL is what
  // clears them. Example: a source with only READONLY masks to 0 and becomes NORMAL.
  if (!info.FileAttributes) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info))
    return syserr_last_always("SetFileInformationByHandle", "%s", path);
  return nullptr;
}

ErrorBlock *sys_flush_file(SysHandle file) {
  if (!FlushFileBuffers(file)) return syserr_last_always("FlushFileBuffers", nullptr);
  return nullptr;
}

// MoveFileEx is called with MOVEFILE_WRITE_THROUGH: the rename is on the disk
// when it returns.
ErrorBlock *sys_flush_folder(const char *) { return nullptr; }

ErrorBlock *sys_get_file_size(SysHandle file, int64_t *size) {
  *size = -1;
  // A pipe or console has no size: -1 and no error.
  if (GetFileType(file) != FILE_TYPE_DISK) return nullptr;
  LARGE_INTEGER bytes;
  if (!GetFileSizeEx(file, &bytes)) return syserr_last_always("GetFileSizeEx", nullptr);
  *size = bytes.QuadPart;
  return nullptr;
}

// ---------------------------------------------------------------- registry

ErrorBlock *sys_reg_open_key(SysKey root, const char *subkey, uint32_t access, SysKey *key) {
  HKEY opened = nullptr;
  LONG code = RegOpenKeyExA(hkey(root), subkey, 0, access, &opened);
  *key = opened;
  if (code != ERROR_SUCCESS) {
    *key = nullptr;
    return syserr_code(static_cast<uint32_t>(code), "RegOpenKey", "%s", subkey);
  }
  return nullptr;
}

ErrorBlock *sys_reg_create_key(SysKey root, const char *subkey, SysKey *key) {
  HKEY created = nullptr;
  LONG code = RegCreateKeyExA(hkey(root), subkey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created,
                              nullptr);
  *key = created;
  if (code != ERROR_SUCCESS) {
    *key = nullptr;
    return syserr_code(static_cast<uint32_t>(code), "RegCreateKey", "%s", subkey);
  }
  return nullptr;
}

ErrorBlock *sys_reg_query_value(SysKey key, const char *name, uint32_t *type, void *data,
                                uint32_t *size) {
  // *size goes in as the buffer's capacity and comes back as the value's size, the size needed
  // when the buffer is too small.
  DWORD value_type = 0, value_size = *size;
  LONG code = RegQueryValueExA(hkey(key), name, nullptr, &value_type, static_cast<BYTE *>(data),
                               &value_size);
  *size = value_size;
  // The type is optional: a null pointer skips it.
  if (type) *type = value_type;
  if (code != ERROR_SUCCESS)
    return syserr_code(static_cast<uint32_t>(code), "RegQueryValueEx", "%s", name ? name : "");
  return nullptr;
}

ErrorBlock *sys_reg_set_value(SysKey key, const char *name, uint32_t type, const void *data,
                              uint32_t size) {
  LONG code = RegSetValueExA(hkey(key), name, 0, type, static_cast<const BYTE *>(data), size);
  if (code != ERROR_SUCCESS)
    return syserr_code(static_cast<uint32_t>(code), "RegSetValueEx", "%s", name ? name : "");
  return nullptr;
}

ErrorBlock *sys_reg_close_key(SysKey key) {
  LONG code = RegCloseKey(hkey(key));
  if (code != ERROR_SUCCESS)
    return syserr_code(static_cast<uint32_t>(code), "RegCloseKey", nullptr);
  return nullptr;
}

// ---------------------------------------------------------------- resources

ErrorBlock *sys_find_resource(HMODULE module, LPCSTR name, LPCSTR type, HRSRC *found) {
  *found = FindResourceA(module, name, type);
  if (*found) return nullptr;
  // A numbered resource has no text to print.
  if (IS_INTRESOURCE(name))
    return syserr_last_always("FindResource", "(#%u)",
                              static_cast<unsigned>(reinterpret_cast<uintptr_t>(name)));
  return syserr_last_always("FindResource", "(%s)", name);
}

ErrorBlock *sys_load_resource(HMODULE module, HRSRC found, HGLOBAL *loaded) {
  *loaded = LoadResource(module, found);
  if (!*loaded) return syserr_last("LoadResource", nullptr);
  return nullptr;
}

// The data lies in the loaded module's image; there is nothing to unlock or free.
void *sys_lock_resource(HGLOBAL loaded) { return LockResource(loaded); }

ErrorBlock *sys_sizeof_resource(HMODULE module, HRSRC found, DWORD *size) {
  *size = SizeofResource(module, found);
  // A size of 0 is taken as the failure value.
  if (*size == 0) return syserr_last("SizeofResource", nullptr);
  return nullptr;
}

ErrorBlock *sys_enum_resource_names(HMODULE module, LPCSTR type, ENUMRESNAMEPROCA proc,
                                    LONG_PTR param) {
  if (!EnumResourceNamesA(module, type, proc, param))
    return syserr_last("EnumResourceNames", nullptr);
  return nullptr;
}

namespace {

// The step of sys_resource_data to fail as if the system refused it; NONE lets every step run.
SysResourceStep refused_step = SYS_RESOURCE_STEP_NONE;

// The failure the system gives for a resource whose data cannot be had.
ErrorBlock *refused(const char *call) {
  // Set first so syserr_last reports this code rather than whatever came before.
  SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return syserr_last(call, nullptr);
}

}  // namespace

void sys_resource_refuse(SysResourceStep step) { refused_step = step; }

bool sys_resource_exists(const char *name, const char *type) {
  // Only the program's own executable is searched.
  return FindResourceA(GetModuleHandleA(nullptr), name, type) != nullptr;
}

ErrorBlock *sys_resource_data(const char *name, const char *type, const void **data,
                              uint32_t *size) {
  *data = nullptr;
  *size = 0;
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC found;
  HGLOBAL loaded;
  DWORD bytes = 0;
  // Find, load, size, lock, in that order: each needs the result of the one before, and the first
  // failure stops the rest.
  ErrorBlock *e = sys_find_resource(module, name, type, &found);
  if (!e) {
    e = refused_step == SYS_RESOURCE_STEP_LOAD ? refused("LoadResource")
                                               : sys_load_resource(module, found, &loaded);
  }
  if (!e) {
    e = refused_step == SYS_RESOURCE_STEP_SIZE ? refused("SizeofResource")
                                               : sys_sizeof_resource(module, found, &bytes);
  }
  if (e) return e;
  const void *locked = refused_step == SYS_RESOURCE_STEP_LOCK ? nullptr : sys_lock_resource(loaded);
  // No data for a resource with a size is a failure, not an empty resource.
  if (!locked && bytes > 0) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return syserr_last_always("LockResource", "(%s)", name);
  }
  *data = locked;
  *size = locked ? bytes : 0;
  return nullptr;
}

// ---------------------------------------------------------------- shell

void sys_resolve_shortcut(const char *path, char target[260]) {
  // The target stays empty unless every step below succeeds.
  target[0] = '\0';
  // Nothing else in the program starts COM, so the shell-link object needs it
  // here; a thread that already has it keeps its own mode.
  HRESULT com = CoInitialize(nullptr);
  IShellLinkA *link = nullptr;
  IPersistFile *file = nullptr;
  WCHAR wide[MAX_PATH];
  // Each step runs only if the one before succeeded; link and file stay null when their step did
  // not run, so the Releases below skip them.
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void **>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file))) &&
      MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, path, -1, wide, MAX_PATH) > 0 &&
      SUCCEEDED(file->Load(wide, STGM_READ))) {
    char found[MAX_PATH] = "";
    // Only S_OK is taken; S_FALSE, a link with no path, leaves the target empty.
    if (link->GetPath(found, MAX_PATH, nullptr, SLGP_UNCPRIORITY) == S_OK) {
      found[MAX_PATH - 1] = '\0';
      memcpy(target, found, strlen(found) + 1);
    }
  }
  if (file) file->Release();
  if (link) link->Release();
  // Only a CoInitialize that succeeded, S_OK or S_FALSE, is paired with CoUninitialize; a thread
  // in another mode keeps its own.
  if (SUCCEEDED(com)) CoUninitialize();
}

// ---------------------------------------------------------------- environment

uint32_t sys_expand_environment(const char *source, char *destination, uint32_t size) {
  // Expanded aside at the largest size Windows gives, then cut to fit, since
  // the function leaves a short buffer's content undefined.
  static char expanded[32768];
  // The result counts the terminator; 0 or more than the buffer means failure, and then the source
  // is used unexpanded.
  DWORD n = ExpandEnvironmentStringsA(source, expanded, sizeof expanded);
  if (n == 0 || n > sizeof expanded) snprintf(expanded, sizeof expanded, "%s", source);
  // Unlike Windows' count, this excludes the terminator: "abc" gives 3. A result of size or more
  // tells the caller the copy was cut.
  uint32_t needed = static_cast<uint32_t>(strlen(expanded));
  if (size) snprintf(destination, size, "%s", expanded);
  return needed;
}

ErrorBlock *sys_set_environment(const char *name, const char *value) {
  // A null value removes the variable.
  if (!SetEnvironmentVariableA(name, value))
    return syserr_last("SetEnvironmentVariable", "%s", name);
  return nullptr;
}

// ---------------------------------------------------------------- misc

uint32_t sys_tick_ms() { return GetTickCount(); }

// Milliseconds since the system started, in 64 bits, so it does not wrap as GetTickCount does.
uint64_t sys_tick_ms64() { return GetTickCount64(); }

// The CRT's usable size of a block from its own heap; block must come from malloc, calloc or
// realloc.
size_t sys_heap_block_size(void *block) { return _msize(block); }
