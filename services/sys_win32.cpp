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

void copy_find_data(const WIN32_FIND_DATAA &found, SysFindData *data) {
  data->attributes = found.dwFileAttributes;
  data->size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  data->last_write_time = (static_cast<uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) |
                          found.ftLastWriteTime.dwLowDateTime;
  snprintf(data->name, sizeof data->name, "%s", found.cFileName);
}

HKEY hkey(SysKey key) { return static_cast<HKEY>(key); }

}  // namespace

uint32_t sys_last_error() { return GetLastError(); }

void sys_set_last_error(uint32_t code) { SetLastError(code); }

void sys_error_sentence(uint32_t code, char *text, size_t size) {
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text,
                           static_cast<DWORD>(size), nullptr);
  if (n == 0 || n >= size) text[0] = '\0';
}

// ---------------------------------------------------------------- files

ErrorBlock *sys_get_file_attributes(const char *path, uint32_t *attributes) {
  *attributes = GetFileAttributesA(path);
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
  DWORD result = SetFilePointer(file, offset, nullptr, method);
  if (position) *position = result;
  if (result == INVALID_SET_FILE_POINTER) return syserr_last("SetFilePointer", "%s", "");
  return nullptr;
}

ErrorBlock *sys_read_file(SysHandle file, void *buffer, uint32_t count, uint32_t *done) {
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
  DWORD n = GetTempPathA(size, buffer);
  if (n == 0) return syserr_last_always("GetTempPath", nullptr);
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

ErrorBlock *sys_replace_file(const char *from, const char *to) {
  if (!MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return syserr_last("MoveFileEx", "%s", to);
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
  DWORD value_type = 0, value_size = *size;
  LONG code = RegQueryValueExA(hkey(key), name, nullptr, &value_type, static_cast<BYTE *>(data),
                               &value_size);
  *size = value_size;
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

void *sys_lock_resource(HGLOBAL loaded) { return LockResource(loaded); }

ErrorBlock *sys_sizeof_resource(HMODULE module, HRSRC found, DWORD *size) {
  *size = SizeofResource(module, found);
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

SysResourceStep refused_step = SYS_RESOURCE_STEP_NONE;

// The failure the system gives for a resource whose data cannot be had.
ErrorBlock *refused(const char *call) {
  SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return syserr_last(call, nullptr);
}

}  // namespace

void sys_resource_refuse(SysResourceStep step) { refused_step = step; }

bool sys_resource_exists(const char *name, const char *type) {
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
  target[0] = '\0';
  // Nothing else in the program starts COM, so the shell-link object needs it
  // here; a thread that already has it keeps its own mode.
  HRESULT com = CoInitialize(nullptr);
  IShellLinkA *link = nullptr;
  IPersistFile *file = nullptr;
  WCHAR wide[MAX_PATH];
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void **>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file))) &&
      MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, path, -1, wide, MAX_PATH) > 0 &&
      SUCCEEDED(file->Load(wide, STGM_READ))) {
    char found[MAX_PATH] = "";
    if (link->GetPath(found, MAX_PATH, nullptr, SLGP_UNCPRIORITY) == S_OK) {
      found[MAX_PATH - 1] = '\0';
      memcpy(target, found, strlen(found) + 1);
    }
  }
  if (file) file->Release();
  if (link) link->Release();
  if (SUCCEEDED(com)) CoUninitialize();
}

// ---------------------------------------------------------------- environment

uint32_t sys_expand_environment(const char *source, char *destination, uint32_t size) {
  // Expanded aside at the largest size Windows gives, then cut to fit, since
  // the function leaves a short buffer's content undefined.
  static char expanded[32768];
  DWORD n = ExpandEnvironmentStringsA(source, expanded, sizeof expanded);
  if (n == 0 || n > sizeof expanded) snprintf(expanded, sizeof expanded, "%s", source);
  uint32_t needed = static_cast<uint32_t>(strlen(expanded));
  if (size) snprintf(destination, size, "%s", expanded);
  return needed;
}

ErrorBlock *sys_set_environment(const char *name, const char *value) {
  if (!SetEnvironmentVariableA(name, value))
    return syserr_last("SetEnvironmentVariable", "%s", name);
  return nullptr;
}

// ---------------------------------------------------------------- misc

uint32_t sys_tick_ms() { return GetTickCount(); }

uint64_t sys_tick_ms64() { return GetTickCount64(); }

size_t sys_heap_block_size(void *block) { return _msize(block); }
