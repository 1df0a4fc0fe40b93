/*
 * Carries out the wrappers of sysremove.h through the ANSI Win32 calls, one system call each. A
 * failure becomes an error block through syserr_last, syserr_last_always or syserr_code.
 * syserr_code is used for calls that return their own code and for results the system hands back
 * too long without calling that an error. Several wrappers empty the caller's buffer when they
 * fail. Folder walks combine sys_open_for_walk, sys_get_object_info and sys_directory_next; the
 * last reads entries in batches into the caller's SysDirectoryListing.
 */
#include <shlobj.h>
#include <userenv.h>

#include <cstdio>
#include <cstring>

#include "uninstall/sysremove.h"

ErrorBlock *sys_delete_file(const char *path) {
  if (DeleteFileA(path)) return nullptr;
  return syserr_last("DeleteFile", "%s", path);
}

ErrorBlock *sys_remove_directory(const char *path) {
  if (RemoveDirectoryA(path)) return nullptr;
  return syserr_last("RemoveDirectory", "%s", path);
}

ErrorBlock *sys_reg_delete_key(SysKey root, const char *subkey) {
  // The registry calls return their code rather than setting the last error, so that code is
  // passed on through syserr_code.
  LONG code = RegDeleteKeyA(static_cast<HKEY>(root), subkey);
  if (code == ERROR_SUCCESS) return nullptr;
  return syserr_code(static_cast<uint32_t>(code), "RegDeleteKey", "%s", subkey);
}

ErrorBlock *sys_reg_delete_value(SysKey key, const char *name) {
  LONG code = RegDeleteValueA(static_cast<HKEY>(key), name);
  if (code == ERROR_SUCCESS) return nullptr;
  return syserr_code(static_cast<uint32_t>(code), "RegDeleteValue", "%s", name);
}

ErrorBlock *sys_create_dialog_param(HINSTANCE instance, const char *template_name, HWND parent,
                                    DLGPROC proc, LPARAM param, HWND *dialog) {
  *dialog = CreateDialogParamA(instance, template_name, parent, proc, param);
  if (*dialog) return nullptr;
  return syserr_last("CreateDialogParam", nullptr);
}

ErrorBlock *sys_get_module_file_name(char *buffer, uint32_t size) {
  // A null module handle names this process's own program file.
  DWORD length = GetModuleFileNameA(nullptr, buffer, size);
  if (length == 0) return syserr_last_always("GetModuleFileName", nullptr);
  // A cut path is still terminated but names another file: refuse it. Older
  // systems do not set the last-error code for this, so give it here.
  if (length >= size) return syserr_code(ERROR_INSUFFICIENT_BUFFER, "GetModuleFileName", nullptr);
  // A program started through a short (8.3) path gets that form back; the
  // script names folders by their long names, so compare those.
  char long_form[MAX_PATH];
  // A failure here is ignored, and buffer keeps the path as the system gave it.
  DWORD long_length = GetLongPathNameA(buffer, long_form, sizeof long_form);
  // long_length > 0 excludes failure. When long_form is too small, the call returns the size it
  // needs, terminator included, which this test rejects. long_length < size keeps the copy and its
  // terminator inside buffer.
  if (long_length > 0 && long_length < size && long_length < sizeof long_form)
    memcpy(buffer, long_form, long_length + 1);
  return nullptr;
}

ErrorBlock *sys_copy_file_replacing(const char *from, const char *to) {
  if (CopyFileA(from, to, FALSE)) return nullptr;
  return syserr_last("CopyFile", "%s", from);
}

ErrorBlock *sys_open_delete_on_close(const char *path, SysHandle *handle) {
  // Inheritable, so a process started with inherit true holds this handle and keeps the file until
  // that process ends.
  SECURITY_ATTRIBUTES inheritable = {};
  inheritable.nLength = sizeof inheritable;
  inheritable.bInheritHandle = TRUE;
  // Other opens may read or delete the file but never write it while this handle lives.
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, &inheritable,
                            OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  *handle = file;
  // On failure *handle holds INVALID_HANDLE_VALUE, not null.
  if (file != INVALID_HANDLE_VALUE) return nullptr;
  return syserr_last("CreateFile", "%s", path);
}

ErrorBlock *sys_create_process(char *command_line, bool inherit, const char *directory,
                               uint32_t *process_id) {
  // Zeroed but for its size: default window, desktop and standard handles.
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  // With no application name, the program is the first token of command_line; inherit passes
  // straight through as the handle-inheritance flag.
  if (!CreateProcessA(nullptr, command_line, nullptr, nullptr, inherit, NORMAL_PRIORITY_CLASS,
                      nullptr, directory, &startup, &started)) {
    if (process_id) *process_id = 0;
    return syserr_last("CreateProcess", "%s", command_line);
  }
  // Neither handle is needed here, and closing them does not end the started process.
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  if (process_id) *process_id = started.dwProcessId;
  return nullptr;
}

ErrorBlock *sys_get_full_path_name(const char *path, char *buffer, uint32_t size) {
  char *leaf = nullptr;
  // A result that fits returns its length without the terminator; otherwise the call returns the
  // size it needs, terminator included. With size 10, a 10-character result returns 11, so length
  // >= size catches it.
  DWORD length = GetFullPathNameA(path, size, buffer, &leaf);
  if (length == 0) return syserr_last_always("GetFullPathName", "%s", path);
  if (length >= size) {
    if (size > 0) buffer[0] = '\0';
    return syserr_code(ERROR_FILENAME_EXCED_RANGE, "GetFullPathName", "%s", path);
  }
  return nullptr;
}

ErrorBlock *sys_get_long_path_name(const char *path, char *buffer, uint32_t size) {
  DWORD length = GetLongPathNameA(path, buffer, size);
  if (length == 0) return syserr_last_always("GetLongPathName", "%s", path);
  // Same return rule as GetFullPathName above.
  if (length >= size) {
    if (size > 0) buffer[0] = '\0';
    return syserr_code(ERROR_FILENAME_EXCED_RANGE, "GetLongPathName", "%s", path);
  }
  return nullptr;
}

ErrorBlock *sys_get_folder_path(SysFolder folder, char *buffer, uint32_t size) {
  // The call writes up to MAX_PATH characters whatever the buffer.
  char path[MAX_PATH] = "";
  // SHGFP_TYPE_CURRENT asks for the folder where it is now, not its default place.
  HRESULT result = SHGetFolderPathA(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path);
  // Anything but S_OK counts as failure, including S_FALSE, which the call gives for a folder this
  // system does not have.
  if (result != S_OK) {
    if (size > 0) buffer[0] = '\0';
    // HRESULT_CODE keeps the low 16 bits, so 0x80070005 gives 5.
    return syserr_code(static_cast<uint32_t>(HRESULT_CODE(result)), "SHGetFolderPath", "%d",
                       static_cast<int>(folder));
  }
  size_t length = strlen(path);
  if (length >= size) {
    if (size > 0) buffer[0] = '\0';
    return syserr_code(ERROR_FILENAME_EXCED_RANGE, "SHGetFolderPath", "%d",
                       static_cast<int>(folder));
  }
  memcpy(buffer, path, length + 1);
  return nullptr;
}

ErrorBlock *sys_get_profiles_directory(char *buffer, uint32_t size) {
  // length goes in as the buffer size; a buffer too small fails the call and empties buffer like
  // any other error.
  DWORD length = size;
  if (GetProfilesDirectoryA(buffer, &length)) return nullptr;
  if (size > 0) buffer[0] = '\0';
  return syserr_last_always("GetProfilesDirectory", nullptr);
}

ErrorBlock *sys_get_all_users_profile_directory(char *buffer, uint32_t size) {
  DWORD length = size;
  if (GetAllUsersProfileDirectoryA(buffer, &length)) return nullptr;
  if (size > 0) buffer[0] = '\0';
  return syserr_last_always("GetAllUsersProfileDirectory", nullptr);
}

// FILE_FLAG_OPEN_REPARSE_POINT opens a link or junction itself rather than its target, and only
// listing and attribute access is asked for.
ErrorBlock *sys_open_for_walk(const char *path, SysHandle *handle) {
  // Backup semantics let a folder be opened at all; no delete sharing pins
  // the object to its name while the walk is below it.
  HANDLE opened = CreateFileA(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  *handle = opened;
  if (opened != INVALID_HANDLE_VALUE) return nullptr;
  return syserr_last_always("CreateFile", "%s", path);
}

ErrorBlock *sys_get_object_info(SysHandle handle, SysObjectInfo *info) {
  BY_HANDLE_FILE_INFORMATION got;
  if (!GetFileInformationByHandle(handle, &got)) {
    *info = SysObjectInfo{0, 0, 0};
    return syserr_last_always("GetFileInformationByHandle", nullptr);
  }
  info->attributes = got.dwFileAttributes;
  info->volume = got.dwVolumeSerialNumber;
  // The index arrives in two 32-bit halves; high 1 and low 5 give 0x100000005.
  info->id = (static_cast<uint64_t>(got.nFileIndexHigh) << 32) | got.nFileIndexLow;
  return nullptr;
}

ErrorBlock *sys_directory_next(SysHandle handle, SysDirectoryListing *listing,
                               SysDirectoryEntry *entry, int *found) {
  *found = 0;
  // An unfilled listing asks for the next batch, as many entries as the 1024 bytes hold. The
  // handle keeps the position, so each refill continues where the last one stopped.
  if (!listing->filled) {
    if (!GetFileInformationByHandleEx(handle, FileIdBothDirectoryInfo, listing->buffer,
                                      sizeof listing->buffer)) {
      // The end of the folder arrives as this error and becomes *found 0 with no error block.
      if (GetLastError() == ERROR_NO_MORE_FILES) return nullptr;
      return syserr_last_always("GetFileInformationByHandleEx", nullptr);
    }
    listing->filled = true;
    listing->next = 0;
  }
  const FILE_ID_BOTH_DIR_INFO *info =
      reinterpret_cast<const FILE_ID_BOTH_DIR_INFO *>(listing->buffer + listing->next);
  // An offset of 0 marks the batch's last entry, and clearing filled makes the next call refill.
  // Otherwise next moves on by an offset counted from this entry.
  if (info->NextEntryOffset == 0)
    listing->filled = false;
  else
    listing->next += info->NextEntryOffset;

  entry->attributes = info->FileAttributes;
  // QuadPart is signed; the cast keeps its bits.
  entry->id = static_cast<uint64_t>(info->FileId.QuadPart);
  // No best-fit letters: a look-alike name would lead somewhere else.
  BOOL lossy = FALSE;
  // FileName has no terminator and FileNameLength counts bytes, so it is halved to characters.
  // Output is capped one byte short of the field so the terminator always fits. A name too long
  // makes the call return 0, giving an empty, inexact name. lossy is set for a character the code
  // page cannot write.
  int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, info->FileName,
                                   static_cast<int>(info->FileNameLength / sizeof(WCHAR)),
                                   entry->name, sizeof entry->name - 1, nullptr, &lossy);
  entry->name[length > 0 ? length : 0] = '\0';
  entry->name_exact = length > 0 && !lossy;
  *found = 1;
  return nullptr;
}
