// The uninstall script and deferred deletion.
//
// A script is a text file, one command per line ("file:", "dir:", "dirw:",
// "key:", "link:" followed directly by the operand; any byte below 32 ends a
// line). Commands are carried out in order and their failures are never
// shown: a failure ends at most the command it happened in.
//
// A script is often written by hand and run elevated, with a current
// directory nobody chose. So a path operand of "file:", "dir:", "dirw:" or
// "link:" is acted on only in one plain, full form, and never when it is a
// folder the system cannot do without; such a line is skipped and the rest
// still runs.
//
// Paths on the way to the running program (its executable and the folders
// holding it) cannot be removed while it runs. They are kept on a list, and
// launch_cleanup_copy starts a copy of the program from a folder of its own
// with "-u" and that list, which deletes them once this process has ended.
#ifndef ZARIR_UNINSTALL_SCRIPT_H
#define ZARIR_UNINSTALL_SCRIPT_H

#include "services/error.h"
#include "uninstall/scriptform.h"  // the script as text; uninstall_append_quoted

// UNINSTALL_PATH_BYTES and the reasons a path is left alone
// (UNINSTALL_NOT_FULL_PATH ...) are in scriptform.h.

// Records the running program's full path, in the canonical form of
// uninstall_canonical_path (a "\\?\" prefix, as the system may report it,
// is dropped first), which defer_if_own compares against. Start-up calls it
// once; a path that cannot be made canonical is refused (the recorded path
// is then empty and nothing defers).
ErrorBlock *uninstall_record_own_path(const char *path);
const char *uninstall_own_path();

// The one form every path operand is compared and acted on in: checks that
// path is plain and full (see the reasons above) and writes its long form
// (short 8.3 names replaced where the path exists, one trailing backslash
// dropped unless it is a drive root) into canonical, a buffer of
// UNINSTALL_PATH_BYTES. On failure canonical is empty.
ErrorBlock *uninstall_canonical_path(const char *path, char *canonical);
// As uninstall_canonical_path, and refuses a protected folder
// (UNINSTALL_PROTECTED).
ErrorBlock *uninstall_check_operand(const char *path, char *canonical);

// Carries out one script line (without its line end) and returns what kept
// it from being done: the reason a path was refused, or the first system
// error. Unknown commands and deferred paths are success.
ErrorBlock *uninstall_carry_out(const char *line);

// Carries out the script at path. A script that cannot be looked up, opened
// or read returns that error and nothing of it is carried out; something that
// is not a file, or a script too large for memory, is success with nothing
// done. The commands' own failures are not returned.
ErrorBlock *process_uninstall_script(const char *path);

// True when path is the running program's path or a leading part of it
// (characters compared without regard to case, not path components); the
// path is then added to the deferred-deletion list. Both are canonical
// forms: the script's operands are made canonical before they get here.
bool defer_if_own(const char *path);

// Removes the file or folder tree at path, a canonical path (as made by
// uninstall_canonical_path) in a buffer of UNINSTALL_PATH_BYTES that is used
// for the walk and holds the path, without a trailing backslash, again
// afterwards. A link or junction is removed itself and never followed, at
// the top as below it. An entry that cannot be removed stays, with the
// folders above it, and the rest of its folder is still removed; the error
// returned is the last one met.
//
// Each folder is entered only through a handle that is proven to be the
// entry its parent's listing showed (see script.cpp), so a folder swapped
// for a link between listing and entering is not followed.
ErrorBlock *remove_tree(char *path);
// Tests set this to act between a folder's listing and its opening (to
// swap it for a link there); it gets the path about to be opened. Null in
// the program.
extern void (*uninstall_before_entering)(const char *path);

// Deletes "ROOT\key\path\value" (a value) or "ROOT\key\path\" (the key). ROOT
// is a root name as reg_root knows it (HKEY_CURRENT_USER or HKCU, ...);
// another root name makes the registry calls fail. An operand without
// two backslashes does nothing. Returns the first error met.
ErrorBlock *delete_registry_entry(const char *operand);

// With paths deferred: makes a new folder under the temporary folder,
// copies the program there as "uninstallbw.exe" and starts it, with that
// folder as its current directory, with "-u" and the deferred paths. The
// system deletes the copy when it ends. The list is forgotten afterwards, so
// a second call does nothing. Returns what failed (nothing is started then,
// and the new folder is removed again); the program itself ignores it.
ErrorBlock *launch_cleanup_copy();

// The "-u" mode (with no paths it does nothing): after one second, so the
// program that started it can end, deletes each listed file or empty
// directory in order, passing over what cannot be found. While a listed file
// cannot be deleted yet (the starting program still running), the pass is
// repeated every quarter second for up to 30 seconds.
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

#endif
