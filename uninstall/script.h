// The uninstall script and deferred deletion.
//
// A script is a text file, one command per line ("file:", "dir:", "dirw:",
// "key:", "link:" followed directly by the operand; any byte below 32 ends a
// line). Commands are carried out in order and their failures are never
// shown: a failure ends at most the command it happened in.
//
// Paths on the way to the running program (its executable and the folders
// holding it) cannot be removed while it runs. They are kept on a list, and
// launch_cleanup_copy starts a copy of the program from the temporary folder
// with "-u" and that list, which deletes them once this process has ended.
#ifndef ZARIR_UNINSTALL_SCRIPT_H
#define ZARIR_UNINSTALL_SCRIPT_H

#include "services/error.h"

enum { UNINSTALL_PATH_BYTES = 260 };  // 259 characters and the terminator

// Records the running program's full path, which defer_if_own compares
// against. Start-up calls it once; a path that does not fit is refused (the
// recorded path is then empty and only the empty path defers).
ErrorBlock *uninstall_record_own_path(const char *path);
const char *uninstall_own_path();

// Carries out the script at path. A script that cannot be looked up, opened
// or read returns that error and nothing of it is carried out; something that
// is not a file, or a script too large for memory, is success with nothing
// done. The commands' own failures are not returned.
ErrorBlock *process_uninstall_script(const char *path);

// True when path is the running program's path or a leading part of it
// (characters compared without regard to case, not path components); the
// path is then added to the deferred-deletion list.
bool defer_if_own(const char *path);

// Removes the file or directory tree at path: the entries matching pattern
// ("*.*" for all; an empty pattern searches the path itself) one level at a
// time, then the directory. A link or junction is removed itself and never
// followed. Returns the first error met; the failing entry, the rest of its
// level and the directories above it stay. path is a buffer of
// UNINSTALL_PATH_BYTES that is used for the walk and holds the path,
// without a trailing backslash, again afterwards.
ErrorBlock *remove_tree(char *path, const char *pattern);

// Deletes "ROOT\key\path\value" (a value) or "ROOT\key\path\" (the key). ROOT
// is one of HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
// HKEY_USERS, HKEY_CURRENT_CONFIG or their short forms HKCR, HKCU, HKLM, HKU,
// HKCC; another root name makes the registry calls fail. An operand without
// two backslashes does nothing. Returns the first error met.
ErrorBlock *delete_registry_entry(const char *operand);

// With paths deferred: copies the program to "uninstallbw.exe" in the
// temporary folder and starts it with "-u" and the deferred paths. The system
// deletes the copy when it ends. Failures are not reported.
void launch_cleanup_copy();

// The "-u" mode: after one second, so the program that started it can end,
// deletes each listed file or empty directory in order, passing over what
// cannot be found. While a listed file cannot be deleted yet (the starting
// program still running), the pass is repeated every quarter second for up
// to 30 seconds.
void delete_deferred(int count, char **paths);

// One pass over the listed paths: removes those still there and counts what
// it removed, what is left, and how many of those left are files (a file
// that cannot go is usually still in use).
struct DeferredPass {
  int removed;
  int left;
  int files_left;
};
DeferredPass delete_deferred_once(int count, char **paths);

// The retries of delete_deferred after its first wait: up to 30 seconds.
enum { DEFERRED_ATTEMPTS = 120, DEFERRED_RETRY_MS = 250 };

// The deferred-deletion list as it would follow " -u " on a command line:
// each path quoted, separated by single spaces. Null while nothing is
// deferred.
const char *uninstall_deferred_list();
// Forgets the list (tests start each case afresh).
void uninstall_deferred_clear();

// Appends path to *line (a heap block through its anchor, length *length)
// quoted so that the usual command-line splitting gives it back unchanged:
// backslashes before a quote are doubled and a quote is escaped.
ErrorBlock *uninstall_append_quoted(char **line, int64_t *length, const char *path);

#endif
