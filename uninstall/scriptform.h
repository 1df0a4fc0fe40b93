// The uninstall script as text, apart from everything that carrying it out
// asks of the system: its lines and commands, the plain full form a path
// operand must have, the parts of a registry operand, and the quoting of a
// path for a command line. No system call here (so the fuzz targets can
// build this file by itself); script.h carries the commands out.
#ifndef ZARIR_UNINSTALL_SCRIPTFORM_H
#define ZARIR_UNINSTALL_SCRIPTFORM_H

#include <cstddef>
#include <cstdint>

#include "services/error.h"

enum { UNINSTALL_PATH_BYTES = 260 };  // 259 characters and the terminator

// Why a path was left alone (the error's number; its text names the path).
enum {
  // Not "X:\..." or "\\server\share\...": it would be taken relative to
  // whatever the current directory or drive happens to be.
  UNINSTALL_NOT_FULL_PATH = 2048,
  // Full, but not plain: a "." or ".." part, an empty part (doubled
  // backslashes), forward slashes, "\\?\" and "\\.\" forms, wildcards,
  // streams, device names, a name ending in a dot or space. The system would
  // read such a path as another one than it says.
  UNINSTALL_NOT_PLAIN = 2049,
  // A drive or share root, the Windows folder or one of its system folders,
  // a Program Files root, a profile root (the profiles folder, each folder
  // directly in it, the current and the all-users profile), or a folder
  // above one of them.
  UNINSTALL_PROTECTED = 2050,
  // A folder found in a listing that, opened by its name, turned out to be
  // something else (replaced meanwhile, or a link): not entered.
  UNINSTALL_CHANGED = 2051,
  // A folder entry whose name no path in this code page can reach: it and
  // the folder holding it stay.
  UNINSTALL_NAMELESS = 2052,
};

// Letter case as the file system ignores it, for the code page of the paths:
// the script reader passes the system's own folding, byte for byte.
typedef char (*UninstallFoldFn)(char c);

enum UninstallCommand {
  UNINSTALL_COMMAND_NONE,  // any other line, which does nothing
  UNINSTALL_COMMAND_FILE,
  UNINSTALL_COMMAND_DIR,
  UNINSTALL_COMMAND_DIRW,
  UNINSTALL_COMMAND_LINK,
  UNINSTALL_COMMAND_KEY,
};

// The command of a script line ("file:", "dir:", "dirw:", "link:" or
// "key:", its letters compared through fold) and, in *operand, where the
// operand starts (directly behind the word; the line itself for NONE).
UninstallCommand uninstall_command(const char *line, UninstallFoldFn fold, const char **operand);

// Cuts a script of length bytes in place, in a block with room for one
// byte more: every byte below 32 ends a line. Calls line_fn with each line
// that is not empty, in order.
void uninstall_script_lines(char *script, uint32_t length,
                            void (*line_fn)(const char *line, void *context), void *context);

// The error for a path left alone (an UNINSTALL_ number of script.h), its
// text naming the path.
ErrorBlock *uninstall_refuse(int32_t number, const char *path);

// A name the system takes literally: not empty, none of the characters that
// mean something else in a path, and no dot or space at the end, which the
// system would drop ("." and ".." included).
bool uninstall_plain_name(const char *name, size_t length);

// Where the names after the root begin in a full path ("X:\" or
// "\\server\share\"), or null when path has no such root. *plain says
// whether the root's own names are plain.
const char *uninstall_after_root(const char *path, bool *plain);

// The text of a path operand before the system is asked about it: shorter
// than UNINSTALL_PATH_BYTES (else error 30), a full path (else
// UNINSTALL_NOT_FULL_PATH) of plain names, one backslash allowed at its end
// (else UNINSTALL_NOT_PLAIN). *names gets where the names after its root
// begin.
ErrorBlock *uninstall_path_form(const char *path, const char **names);

// A "key:" operand, "ROOT\key\path\value" or "ROOT\key\path\": the root
// name, the key path between the first and the last backslash, and the value
// after the last (empty for the key itself). Spans point into the operand.
struct UninstallRegistryOperand {
  const char *root;
  size_t root_length;
  const char *key;
  size_t key_length;
  const char *value;
};
// False for an operand that names nothing to delete: fewer than two
// backslashes, or an empty key path with no value (the root itself).
bool uninstall_registry_operand(const char *operand, UninstallRegistryOperand *parts);

// Appends path to *line (a heap block through its anchor, length *length)
// quoted so that the usual command-line splitting gives it back unchanged:
// backslashes before a quote are doubled and a quote is escaped.
ErrorBlock *uninstall_append_quoted(char **line, int64_t *length, const char *path);

#endif
