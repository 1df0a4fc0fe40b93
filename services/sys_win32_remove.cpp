/*
 * Wraps the Win32 calls for removing files, directories and registry entries, copying and starting
 * a program, and creating dialogs, turning each failure into an error block. Registry calls pass
 * the code they return to syserr_code; the others let syserr_last read the last-error code. Each
 * out-parameter is written before the check, so the caller sees the raw result even when the call
 * failed.
 */
#include "services/sysremove.h"

#include <cstring>

ErrorBlock *sys_delete_file(const char *path) {
  if (DeleteFileA(path)) return nullptr;
  return syserr_last("DeleteFile", "%s", path);
}

ErrorBlock *sys_remove_directory(const char *path) {
  if (RemoveDirectoryA(path)) return nullptr;
  return syserr_last("RemoveDirectory", "%s", path);
}

ErrorBlock *sys_reg_delete_key(SysKey root, const char *subkey) {
  LONG code = RegDeleteKeyA(static_cast<HKEY>(root), subkey);
  // The registry call returns its status instead of setting the last-error code, so that status is
  // what gets reported.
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
  DWORD length = GetModuleFileNameA(nullptr, buffer, size);
  if (length == 0) return syserr_last_always("GetModuleFileName", nullptr);
  // A cut path is still terminated but names another file: refuse it. Older
  // systems do not set the last-error code for this, so give it here.
  if (length >= size) return syserr_code(ERROR_INSUFFICIENT_BUFFER, "GetModuleFileName", nullptr);
  // A program started through a short (8.3) path gets that form back; the
  // script names folders by their long names, so compare those.
  char long_form[MAX_PATH];
  // Only the first size bytes of buffer hold a terminated path here, since length < size.
  DWORD long_length = GetLongPathNameA(buffer, long_form, sizeof long_form);
  // GetLongPathName returns 0 on failure, or the needed size when long_form is too small; either
  // case keeps the returned path. Example: size 260 and a 40-character long form copy 41 bytes,
  // the terminator included.
  if (long_length > 0 && long_length < size && long_length < sizeof long_form)
    memcpy(buffer, long_form, long_length + 1);
  return nullptr;
}

ErrorBlock *sys_copy_file_replacing(const char *from, const char *to) {
  if (CopyFileA(from, to, FALSE)) return nullptr;
  return syserr_last("CopyFile", "%s", from);
}

ErrorBlock *sys_open_delete_on_close(const char *path, SysHandle *handle) {
  SECURITY_ATTRIBUTES inheritable = {};
  inheritable.nLength = sizeof inheritable;
  inheritable.bInheritHandle = TRUE;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, &inheritable,
                            OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  *handle = file;
  if (file != INVALID_HANDLE_VALUE) return nullptr;
  return syserr_last("CreateFile", "%s", path);
}

ErrorBlock *sys_create_process(char *command_line, bool inherit, uint32_t *process_id) {
  // Zeroed but for its size: default window, desktop and standard handles.
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  if (!CreateProcessA(nullptr, command_line, nullptr, nullptr, inherit, NORMAL_PRIORITY_CLASS,
                      nullptr, nullptr, &startup, &started)) {
    // Zeroed so a caller never reads a stale id after a failure.
    if (process_id) *process_id = 0;
    return syserr_last("CreateProcess", "%s", command_line);
  }
  // Only the id is returned, so both handles are closed at once; the started process keeps
  // running.
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  if (process_id) *process_id = started.dwProcessId;
  return nullptr;
}
