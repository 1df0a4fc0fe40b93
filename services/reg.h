// Registry and environment references in paths. A path may carry
// "<root\key\value>" (a registry value), "<%NAME%...>" (environment
// variables), "<<" (a literal "<") and double quotes (dropped); a path that
// names a shell shortcut (".lnk") is replaced by its target. Every file
// primitive expands its path this way before use.
#ifndef ZARIR_SERVICES_REG_H
#define ZARIR_SERVICES_REG_H

#include <cstdint>

#include "services/error.h"
#include "services/sys.h"

enum { PATH_BYTES = 260 };  // 259 characters and the terminator

// Expands source into destination (size bytes; callers give PATH_BYTES),
// always terminated. A reference that cannot be expanded stays in the path as
// written, so the later open fails naming it. A path whose expansion does not
// fit (also a shortcut's target) gives error 30 ("fs_expand_path"); the
// destination then holds what fitted, which names no file to be used.
ErrorBlock *fs_expand_path(const char *source, char *destination, int size);

// The root named by the first length characters of text ("HKEY_CURRENT_USER"
// or "HKCU", ..., letter case ignored), or null.
SysKey reg_root(const char *text, int length);
// Opens root\key for mode 'r' (read), 'w' (write) or anything else (all
// access). A path without a backslash is success with *key null.
ErrorBlock *reg_open_path(const char *path, SysKey *key, char mode);
// Reads the value named by root\key\value into buffer; *size goes in as the
// buffer's size and comes back as the bytes used (with a string's NUL). On
// any failure *size is 0 and the buffer empty; a registry failure is also
// returned.
ErrorBlock *reg_read_path(const char *path, char *buffer, uint32_t *size);
// Closes *key if open and clears it. Returns earlier if given, else the
// close's result.
ErrorBlock *reg_close(SysKey *key, ErrorBlock *earlier);

#endif
