// Windows-only wrappers for removing an installation: deleting files,
// directories, registry values and keys, copying a program and starting it,
// creating dialogs from named templates, and the path forms and folder
// listings that keep a removal to what it names. Used by the uninstaller; the
// common wrappers and the reporters are in sys.h and sys_win32.h.
//
// Each returns null on success or the system error block, whose text is the
// system's sentence then "(name) (code)" or "(name) (code) (extra)" with the
// reported name given in the comment. Results come back through the
// out-parameters, also when the call failed.
#ifndef ZARIR_UNINSTALL_SYSREMOVE_H
#define ZARIR_UNINSTALL_SYSREMOVE_H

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
// priority with the default environment; inherit says whether inheritable
// handles pass to it. Its current directory is directory, or this process's
// when that is null. The new process's and thread's handles are closed here;
// *process_id (if asked) gets its id.
ErrorBlock *sys_create_process(char *command_line, bool inherit, const char *directory,
                               uint32_t *process_id);

// ---------------------------------------------------------------- paths
// "GetFullPathName", extra text: the path. The system's own full form of path:
// "." and ".." parts resolved against the current directory, trailing dots
// and spaces of names dropped, device names such as CON given as devices. A
// result that does not fit is an error (206), not a cut path.
ErrorBlock *sys_get_full_path_name(const char *path, char *buffer, uint32_t size);
// "GetLongPathName", extra text: the path. The path with every short (8.3)
// name replaced by its long name; the path must exist. A result that does
// not fit is an error (206).
ErrorBlock *sys_get_long_path_name(const char *path, char *buffer, uint32_t size);

// Folders the system names (SHGetFolderPath's CSIDL values).
enum SysFolder {
  SYS_FOLDER_PROFILE = 0x28,  // the current user's profile
  SYS_FOLDER_WINDOWS = 0x24,
  SYS_FOLDER_SYSTEM = 0x25,
  SYS_FOLDER_SYSTEM_X86 = 0x29,     // of 32-bit programs
  SYS_FOLDER_PROGRAM_FILES = 0x26,  // of programs like this one
  SYS_FOLDER_PROGRAM_FILES_X86 = 0x2a,
  SYS_FOLDER_PROGRAM_FILES_COMMON = 0x2b,
  SYS_FOLDER_PROGRAM_FILES_COMMON_X86 = 0x2c,
};
// "SHGetFolderPath", with the code of its result; extra text: the folder's
// number. A folder this system does not have is an error.
ErrorBlock *sys_get_folder_path(SysFolder folder, char *buffer, uint32_t size);
// "GetProfilesDirectory": the folder that holds the users' profiles.
ErrorBlock *sys_get_profiles_directory(char *buffer, uint32_t size);
// "GetAllUsersProfileDirectory": the profile shared by all users.
ErrorBlock *sys_get_all_users_profile_directory(char *buffer, uint32_t size);

// ---------------------------------------------------------------- folder walks
// "CreateFile", extra text: the path. Opens the file or folder at path itself
// for reading its attributes and listing it, never following a link (on
// Windows; Wine 8 follows links to folders all the same, see
// SysDirectoryEntry). Others may read and write it but not rename or delete
// it while the handle is open, so names below it keep leading to it.
ErrorBlock *sys_open_for_walk(const char *path, SysHandle *handle);

// What a handle is open on.
struct SysObjectInfo {
  uint32_t attributes;  // Win32 FILE_ATTRIBUTE_* bits
  uint32_t volume;      // serial number of its volume
  uint64_t id;          // the file system's number for it on that volume
};
// "GetFileInformationByHandle".
ErrorBlock *sys_get_object_info(SysHandle handle, SysObjectInfo *info);

// One entry of a folder listing.
struct SysDirectoryEntry {
  // Win32 FILE_ATTRIBUTE_* bits. Wine 8 marks a link to a folder here as a
  // reparse point, but a handle opened on it, even with
  // FILE_FLAG_OPEN_REPARSE_POINT, is its target's and says so.
  uint32_t attributes;
  uint64_t id;     // as SysObjectInfo's; 0 when the file system gives none
  char name[260];  // in the ANSI code page
  // False when the name does not fit or holds characters the code page
  // cannot write: name is then no way to reach the entry.
  bool name_exact;
};
// The state of one listing: entries come from the buffer until it is used up.
struct SysDirectoryListing {
  alignas(8) unsigned char buffer[1024];  // room for one entry of any name
  uint32_t next;                          // offset of the next entry; 0 refill
  bool filled;
};
// "GetFileInformationByHandleEx": the next entry of the folder open on
// handle (through the handle itself, not a name), "." and ".." included.
// *found is 1 with entry filled, or 0 at the end of the folder (not an
// error). listing starts zeroed and belongs to one handle.
ErrorBlock *sys_directory_next(SysHandle handle, SysDirectoryListing *listing,
                               SysDirectoryEntry *entry, int *found);

#endif
