// Windows-only wrappers for removing an installation: deleting files,
// directories, registry values and keys, copying a program and starting it,
// and creating dialogs from named templates. Used by the uninstaller; the
// common wrappers and the reporters are in sys.h and sys_win32.h.
//
// Each returns null on success or the system error block, whose text is the
// system's sentence then "(name) (code)" or "(name) (code) (extra)" with the
// reported name given in the comment. Results come back through the
// out-parameters, also when the call failed.
#ifndef ZARIR_SERVICES_SYSREMOVE_H
#define ZARIR_SERVICES_SYSREMOVE_H

#include <windows.h>

#include "services/sys.h"

// "DeleteFile", extra text: the path.
ErrorBlock *sys_delete_file(const char *path);
// "RemoveDirectory", extra text: the path. The system refuses a directory
// that is not empty; a junction or directory link is removed itself, never
// what it points to.
ErrorBlock *sys_remove_directory(const char *path);
// "RegDeleteKey", with the code the call returns; extra text: the subkey.
// The system refuses a key that still has subkeys.
ErrorBlock *sys_reg_delete_key(SysKey root, const char *subkey);
// "RegDeleteValue", with the code the call returns; extra text: the name.
ErrorBlock *sys_reg_delete_value(SysKey key, const char *name);
// "CreateDialogParam": a modeless dialog from the named template of the
// module. *dialog is null on failure.
ErrorBlock *sys_create_dialog_param(HINSTANCE instance, const char *template_name, HWND parent,
                                    DLGPROC proc, LPARAM param, HWND *dialog);
// "GetModuleFileName": the path of the running program into buffer (size
// bytes), in its long form where the system knows one. A path that does not
// fit is an error (122), not a cut path.
ErrorBlock *sys_get_module_file_name(char *buffer, uint32_t size);
// "CopyFile", extra text: the source path. Replaces an existing target.
ErrorBlock *sys_copy_file_replacing(const char *from, const char *to);
// "CreateFile", extra text: the path. Opens an existing file for reading,
// shared for reading and deleting, with an inheritable handle, and asks the
// system to delete the file once the last handle to it is closed. A process
// started with inherited handles then keeps the file until it ends.
ErrorBlock *sys_open_delete_on_close(const char *path, SysHandle *handle);
// "CreateProcess", extra text: the command line. Starts command_line (the
// program's path and its arguments, split by the usual rules) at normal
// priority with the default environment and directory; inherit says whether
// inheritable handles pass to it. The new process's and thread's handles are
// closed here; *process_id (if asked) gets its id.
ErrorBlock *sys_create_process(char *command_line, bool inherit, uint32_t *process_id);

#endif
