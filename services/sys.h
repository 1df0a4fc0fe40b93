// The system call wrappers: the only code that includes the platform's
// headers. sys_win32.cpp is the Windows backend, sys_posix.cpp the POSIX one
// for the portable subset declared here; both report failures the same way.
//
// Every wrapper returns null on success or the system error block (a second
// static block beside the toolkit's, see error.h). The function's own result
// (a handle, a count, a previous value) comes back through an out-parameter,
// also when the call failed, so callers can still clean up.
//
// The text of a system error is the system's sentence for the code, then
// "(name) (code)" or "(name) (code) (extra)", at most 251 characters. Each
// platform speaks its own terms there: Windows names the Win32 call and its
// error number ("(CreateFile) (2)"), POSIX the system call and the errno
// ("(open) (ENOENT)"), so a user's report names what really failed. The
// error block's number is the Windows error number on both (the POSIX
// backend turns errno into the number with the same meaning: 2 file not
// found, 3 path not found, 5 access denied, ...), so the program's own tests
// of a number read the same everywhere.
//
// The reported names below are the Win32 ones; the POSIX backend reports the
// system call it made instead (open, read, lseek, rename, stat, ...).
//
// Windows-only wrappers (windows, GDI, resources by handle) are in
// sys_win32.h.
#ifndef ZARIR_SERVICES_SYS_H
#define ZARIR_SERVICES_SYS_H

#include <cstddef>
#include <cstdint>

#include "services/error.h"

// ---------------------------------------------------------------- reporters
// extra_format may be null for "(name) (code)"; otherwise it is printf'd (into
// 512 bytes) and the text ends "(name) (code) (extra)". Names are the
// reported names of the wrappers' table.

// Always an error, with the code the caller got (registry calls return it).
ErrorBlock *syserr_code(uint32_t code, const char *name, const char *extra_format, ...)
    __attribute__((format(printf, 3, 4)));
// The thread's last-error code; a code of 0 is success (null).
ErrorBlock *syserr_last(const char *name, const char *extra_format, ...)
    __attribute__((format(printf, 2, 3)));
// The thread's last-error code; an error even when the code is 0.
ErrorBlock *syserr_last_always(const char *name, const char *extra_format, ...)
    __attribute__((format(printf, 2, 3)));
// The number given and no system sentence (failed graphics calls give 25).
ErrorBlock *syserr_fixed(int32_t number, const char *name, const char *extra_format, ...)
    __attribute__((format(printf, 3, 4)));

// The thread's last-error code, as a Windows error number on every platform.
uint32_t sys_last_error();
void sys_set_last_error(uint32_t code);

// Windows error numbers that the code looks at by name.
enum {
  SYS_ERROR_FILE_NOT_FOUND = 2,
  SYS_ERROR_PATH_NOT_FOUND = 3,
  SYS_ERROR_TOO_MANY_OPEN_FILES = 4,
  SYS_ERROR_ACCESS_DENIED = 5,
  SYS_ERROR_INVALID_HANDLE = 6,
  SYS_ERROR_NOT_ENOUGH_MEMORY = 8,
  SYS_ERROR_NO_MORE_FILES = 18,
  SYS_ERROR_FILE_EXISTS = 80,
  SYS_ERROR_INVALID_PARAMETER = 87,
  SYS_ERROR_DISK_FULL = 112,
  SYS_ERROR_CALL_NOT_IMPLEMENTED = 120,
  SYS_ERROR_MORE_DATA = 234,
  SYS_ERROR_FILENAME_EXCED_RANGE = 206,
  SYS_ERROR_RESOURCE_TYPE_NOT_FOUND = 1813,
  SYS_ERROR_RESOURCE_NAME_NOT_FOUND = 1814,
};

// ---------------------------------------------------------------- files
// Room for any path the system takes, terminator included: Linux takes up to
// PATH_MAX (4096 bytes); Windows' narrow calls stop at 260 and report a
// longer path themselves. For paths a user hands the command-line tracer; the
// toolkit's own paths keep to PATH_BYTES (reg.h).
enum { SYS_PATH_BYTES = 4096 };

// A file or search handle. Win32's own handle; on POSIX a descriptor or a
// directory stream. SYS_INVALID_HANDLE is what a failed open passes back.
typedef void *SysHandle;
#define SYS_INVALID_HANDLE (reinterpret_cast<SysHandle>(static_cast<intptr_t>(-1)))

// Values as Win32 has them, so the Windows backend passes them straight on.
enum : uint32_t {
  SYS_GENERIC_READ = 0x80000000u,
  SYS_GENERIC_WRITE = 0x40000000u,
  SYS_FILE_SHARE_READ = 1,
  SYS_FILE_SHARE_WRITE = 2,
  SYS_CREATE_NEW = 1,
  SYS_CREATE_ALWAYS = 2,
  SYS_OPEN_EXISTING = 3,
  SYS_OPEN_ALWAYS = 4,
  SYS_TRUNCATE_EXISTING = 5,
  SYS_ATTR_READONLY = 0x01,
  SYS_ATTR_HIDDEN = 0x02,
  SYS_ATTR_DIRECTORY = 0x10,
  SYS_ATTR_ARCHIVE = 0x20,
  SYS_ATTR_NORMAL = 0x80,
  SYS_INVALID_ATTRIBUTES = 0xFFFFFFFFu,
  SYS_FILE_BEGIN = 0,
  SYS_FILE_CURRENT = 1,
  SYS_FILE_END = 2,
};

// One object found by a directory search.
struct SysFindData {
  uint32_t attributes;       // SYS_ATTR_* bits
  uint64_t size;             // bytes
  uint64_t last_write_time;  // 100-nanosecond units since 1601-01-01 UTC
  char name[260];            // leaf name, cut to 259 characters
};

// The program writes its own paths with backslashes, and the POSIX backend
// turns them into slashes. A program handed native paths by its user (the
// command-line tracer) switches that off, so a Linux file name holding a
// backslash opens as itself. No effect on Windows.
void sys_set_exact_paths(bool exact);

// The leaf name of path as this system splits paths: after the last
// separator (on Windows a backslash, a slash or a drive's colon; on POSIX a
// slash, and a backslash too unless paths are taken exactly as given).
const char *sys_leaf(const char *path);

// GetFileAttributes; on failure *attributes is SYS_INVALID_ATTRIBUTES.
// Extra text: the path.
ErrorBlock *sys_get_file_attributes(const char *path, uint32_t *attributes);
// CreateFile with the SYS_ access, share, disposition and attribute values.
// On failure *handle is SYS_INVALID_HANDLE. Extra text: the path.
ErrorBlock *sys_create_file(const char *path, uint32_t access, uint32_t share, uint32_t disposition,
                            uint32_t attributes, SysHandle *handle);
// SetFilePointer (32-bit offsets). *position (if asked) gets the new position.
ErrorBlock *sys_set_file_pointer(SysHandle file, int32_t offset, uint32_t method,
                                 uint32_t *position);
// ReadFile / WriteFile: one call; *done gets the bytes moved (0 on failure).
ErrorBlock *sys_read_file(SysHandle file, void *buffer, uint32_t count, uint32_t *done);
ErrorBlock *sys_write_file(SysHandle file, const void *buffer, uint32_t count, uint32_t *done);
ErrorBlock *sys_close_handle(SysHandle file);
// FindFirstFile: the first object matching path (no wildcards on POSIX other
// than a trailing "\*" or "/*", which lists a directory). *search gets the
// search handle, SYS_INVALID_HANDLE on failure. Extra text: the path.
ErrorBlock *sys_find_first_file(const char *path, SysFindData *data, SysHandle *search);
// FindNextFile: *found is 1 with data filled, or 0 at the end of the search
// (not an error). Reported name "FindNextFile".
ErrorBlock *sys_find_next_file(SysHandle search, SysFindData *data, int *found);
ErrorBlock *sys_find_close(SysHandle search);
// The system's temporary directory with a trailing separator (GetTempPathA;
// on POSIX TMPDIR or /tmp/). Reported name "GetTempPath".
ErrorBlock *sys_get_temp_path(char *buffer, uint32_t size);
// CreateDirectoryA, for tests and tools. Extra text: the path.
ErrorBlock *sys_create_directory(const char *path);
// Gives the file at from the name to, replacing a file already there in one
// step (MoveFileExA with MOVEFILE_REPLACE_EXISTING; rename on POSIX), so a
// reader of to sees the old file or the new one, never neither. Reported
// name "MoveFileEx" ("rename" on POSIX), extra text: the target path.
ErrorBlock *sys_replace_file(const char *from, const char *to);

// What a path names, links followed (see SysFileStatus).
enum {
  SYS_KIND_NONE = 0,       // nothing of that name
  SYS_KIND_FILE = 1,       // a regular file
  SYS_KIND_DIRECTORY = 2,  // a folder
  SYS_KIND_OTHER = 3,      // a device, a pipe (FIFO) or a socket: no file to replace
};

// What sys_file_status finds at a path. When kind is SYS_KIND_NONE nothing
// else is filled.
struct SysFileStatus {
  int32_t kind;          // SYS_KIND_*
  uint32_t attributes;   // SYS_ATTR_*; SYS_ATTR_READONLY when this process may not write it
  uint32_t links;        // names the file has (hard links); 1 for most files
  uint32_t permissions;  // POSIX mode bits (07777); 0 on Windows
  uint32_t owner;        // POSIX user and group; 0 on Windows
  uint32_t group;
  // The file's identity: two paths with the same pair name the same file
  // (device and inode; volume serial number and file index on Windows).
  // has_identity is 0 when the system gives none (a device on Windows).
  uint64_t volume;
  uint64_t index;
  int32_t has_identity;
};

// What path names, following symbolic links. A path that names nothing (or
// whose folder does not exist) is success with kind SYS_KIND_NONE; any other
// failure of the lookup is an error (POSIX "stat"; Windows "CreateFile").
// Extra text: the path.
ErrorBlock *sys_file_status(const char *path, SysFileStatus *status);
// Whether two statuses are of one file: both have an identity and it is the
// same.
bool sys_same_file(const SysFileStatus *a, const SysFileStatus *b);
// The path that a new file for path should take the name of: path itself,
// or for a symbolic link the file it points at, through any chain of links
// (a relative target counts from the link's folder), so the link stays and
// its target gets the new content. A link whose target does not exist gives
// that target. target holds size bytes. Errors: a loop of links (POSIX ELOOP,
// "readlink"), a result that does not fit (206). Extra text: the path.
ErrorBlock *sys_resolve_links(const char *path, char *target, size_t size);
// Gives the new file open as file (named path) what like says of the file it
// is to replace: on POSIX its permission bits, then its owner and group as
// far as the system lets this process give them (a refused owner is no
// error); on Windows its hidden, system, archive and not-indexed attributes.
// POSIX "fchmod", Windows "SetFileAttributes"; extra text: the path.
ErrorBlock *sys_copy_permissions(SysHandle file, const char *path, const SysFileStatus *like);
// FlushFileBuffers / fsync: the file's bytes are on the disk on return.
// Reported name "FlushFileBuffers" / "fsync".
ErrorBlock *sys_flush_file(SysHandle file);
// Makes the names in folder (a new one, a rename) durable: fsync of the
// folder on POSIX ("" is the current folder); nothing on Windows, whose
// replace writes through. Extra text: the folder.
ErrorBlock *sys_flush_folder(const char *folder);
// The open file's size in bytes, or -1 when it has none to give (a pipe, a
// terminal, a device): whether a reader can know how much is coming.
ErrorBlock *sys_get_file_size(SysHandle file, int64_t *size);

// ---------------------------------------------------------------- registry
// A registry key: HKEY on Windows. The roots carry Win32's values. On POSIX
// there is no registry: opening a key fails with 2 (not found) and creating
// one with 120 (not implemented), reported the same way.
typedef void *SysKey;
#define SYS_KEY_ROOT(value) \
  (reinterpret_cast<SysKey>(static_cast<intptr_t>(static_cast<int32_t>(value))))
#define SYS_HKEY_CLASSES_ROOT SYS_KEY_ROOT(0x80000000u)
#define SYS_HKEY_CURRENT_USER SYS_KEY_ROOT(0x80000001u)
#define SYS_HKEY_LOCAL_MACHINE SYS_KEY_ROOT(0x80000002u)
#define SYS_HKEY_USERS SYS_KEY_ROOT(0x80000003u)
#define SYS_HKEY_CURRENT_CONFIG SYS_KEY_ROOT(0x80000005u)
enum : uint32_t {
  SYS_KEY_READ = 0x20019,
  SYS_KEY_WRITE = 0x20006,
  SYS_KEY_ALL_ACCESS = 0xF003F,
  SYS_REG_SZ = 1,
  SYS_REG_EXPAND_SZ = 2,
  SYS_REG_BINARY = 3,
  SYS_REG_DWORD = 4,
};

// RegOpenKeyEx; *key null on failure. Extra text: the subkey.
ErrorBlock *sys_reg_open_key(SysKey root, const char *subkey, uint32_t access, SysKey *key);
// RegCreateKeyEx with all access ("RegCreateKey"). Extra text: the subkey.
ErrorBlock *sys_reg_create_key(SysKey root, const char *subkey, SysKey *key);
// RegQueryValueEx: *size goes in as the buffer's size and comes back as the
// value's size; *type (if asked) gets the value's type. Extra: the value name.
ErrorBlock *sys_reg_query_value(SysKey key, const char *name, uint32_t *type, void *data,
                                uint32_t *size);
// RegSetValueEx. Extra text: the value name.
ErrorBlock *sys_reg_set_value(SysKey key, const char *name, uint32_t type, const void *data,
                              uint32_t size);
ErrorBlock *sys_reg_close_key(SysKey key);

// ---------------------------------------------------------------- resources
// The program's own resource (name, type; names match without regard to
// case): FindResource, LoadResource, LockResource and SizeofResource in one.
// *data points into the program image (never freed) and *size is its length;
// on failure both are cleared. A missing resource is the FindResource error,
// also when the last-error code is 0. POSIX programs have no resources: the
// result is error 1813 reported as FindResource.
ErrorBlock *sys_resource_data(const char *name, const char *type, const void **data,
                              uint32_t *size);
// Whether the program has the resource (FindResource finds it); on POSIX
// never.
bool sys_resource_exists(const char *name, const char *type);
// Test seam: sys_resource_data fails at one step of a resource it found, as
// the system would: SYS_RESOURCE_STEP_LOAD (LoadResource), _SIZE
// (SizeofResource) or _LOCK (LockResource); _NONE for none (the default).
enum SysResourceStep {
  SYS_RESOURCE_STEP_NONE,
  SYS_RESOURCE_STEP_LOAD,
  SYS_RESOURCE_STEP_SIZE,
  SYS_RESOURCE_STEP_LOCK,
};
void sys_resource_refuse(SysResourceStep step);

// ---------------------------------------------------------------- shell
// The target of a shell shortcut file, through the shell-link object, into
// target (260 bytes). Any failure leaves it empty; never an error. On POSIX
// it is always empty.
void sys_resolve_shortcut(const char *path, char target[260]);

// ---------------------------------------------------------------- environment
// ExpandEnvironmentStrings: "%NAME%" becomes the variable's value, names that
// do not exist stay as written. The result is always terminated within size
// (cut if it did not fit); the return value is the length it needed
// (without the terminator).
uint32_t sys_expand_environment(const char *source, char *destination, uint32_t size);
// SetEnvironmentVariable / setenv; a null value removes the variable.
// Reported name "SetEnvironmentVariable", extra text: the name.
ErrorBlock *sys_set_environment(const char *name, const char *value);

// ---------------------------------------------------------------- misc
// Milliseconds since the system started (GetTickCount); wraps around.
uint32_t sys_tick_ms();
// The same without the wrap (GetTickCount64; a 64-bit monotonic clock).
uint64_t sys_tick_ms64();
// The usable size the C run-time's heap reports for a block from malloc.
size_t sys_heap_block_size(void *block);
// Clears count bytes.
void sys_zero_fill(void *buffer, size_t count);

// Backend: the system's sentence for a Windows error number into text (size
// bytes, terminated; empty when the system has none). Used by the reporters.
void sys_error_sentence(uint32_t code, char *text, size_t size);
// Backend: how the code shows in the "(name) (code)" tail: its number on
// Windows; on POSIX the name of the errno it stands for ("ENOENT"), or the
// number when there is none.
void sys_error_code_text(uint32_t code, char *text, size_t size);

#endif
