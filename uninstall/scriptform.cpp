/*
 * Reads the uninstall script as plain text and checks the form of its operands without calling the
 * system. uninstall_script_lines cuts the script into lines in place, and uninstall_command finds
 * each line's command word and operand. Path operands go through uninstall_path_form, which builds
 * on uninstall_after_root and uninstall_plain_name. Key operands are split by
 * uninstall_registry_operand, and uninstall_append_quoted turns paths into command-line text.
 */
#include "uninstall/scriptform.h"

#include <cstring>

#include "services/memblock.h"

namespace {

// True when text starts with word, letters compared through fold.
bool starts_with_word(const char *text, const char *word, UninstallFoldFn fold) {
  // Only word's own length is compared, so anything may follow it; "DIR:C:\x" matches "dir:" when
  // fold maps both letter cases alike.
  for (; *word; ++text, ++word)
    if (fold(*text) != fold(*word)) return false;
  return true;
}

}  // namespace

UninstallCommand uninstall_command(const char *line, UninstallFoldFn fold, const char **operand) {
  static const struct {
    const char *word;
    UninstallCommand command;
  } commands[] = {{"file:", UNINSTALL_COMMAND_FILE},
                  {"dir:", UNINSTALL_COMMAND_DIR},
                  {"dirw:", UNINSTALL_COMMAND_DIRW},
                  {"link:", UNINSTALL_COMMAND_LINK},
                  {"key:", UNINSTALL_COMMAND_KEY}};
  *operand = line;
  // Every word ends in a colon and none is a prefix of another, so at most one row matches;
  // "dirw:x" fails "dir:" at the w.
  for (const auto &row : commands)
    if (starts_with_word(line, row.word, fold)) {
      *operand = line + strlen(row.word);
      return row.command;
    }
  return UNINSTALL_COMMAND_NONE;
}

void uninstall_script_lines(char *script, uint32_t length,
                            void (*line_fn)(const char *line, void *context), void *context) {
  // Tab, CR, LF and the other control bytes all become terminators, so the 4 bytes a, CR, LF, b
  // give the lines "a" and "b".
  for (uint32_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(script[i]) < 32) script[i] = '\0';
  // Uses the extra byte the caller must provide, so strlen of the last line stops inside the
  // block.
  script[length] = '\0';
  for (uint32_t i = 0; i < length;) {
    if (script[i] == '\0') {
      ++i;
      continue;
    }
    const char *line = script + i;
    size_t line_length = strlen(line);
    line_fn(line, context);
    // Lands on the terminator behind the line, which the next round skips.
    i += static_cast<uint32_t>(line_length);
  }
}

ErrorBlock *uninstall_refuse(int32_t number, const char *path) {
  static const char *const why[] = {
      "%.200s is not a full path",
      "%.200s is not a plain path",
      "%.200s is a folder that is never removed",
      "%.200s changed while it was being removed",
      "%.200s has a name no path can reach",
  };
  // number must be one of the five reasons, 2048 to 2052, in the order of the texts above;
  // UNINSTALL_CHANGED (2051) picks the fourth.
  return error_make(number, why[number - UNINSTALL_NOT_FULL_PATH], path);
}

bool uninstall_plain_name(const char *name, size_t length) {
  if (length == 0) return false;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // The listed characters include both slashes, the colon of drives and streams, and the
    // wildcards.
    if (c < 32 || strchr("\\/:*?\"<>|", c)) return false;
  }
  // The trailing-dot test also rejects "." and "..".
  return name[length - 1] != '.' && name[length - 1] != ' ';
}

const char *uninstall_after_root(const char *path, bool *plain) {
  *plain = true;
  // Only ASCII letters count as drive letters; "C:\a" returns "a" with *plain left true.
  bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
  if (letter && path[1] == ':' && path[2] == '\\') return path + 3;
  if (path[0] != '\\' || path[1] != '\\') return nullptr;
  const char *p = path + 2;
  // Reads the server and then the share: "\\srv\sh\a" gives "a", and "\\srv\sh" gives its
  // terminator.
  for (int part = 0; part < 2; ++part) {
    const char *end = strchr(p, '\\');
    size_t length = end ? static_cast<size_t>(end - p) : strlen(p);
    // "\\server" alone names no share; "\\?\..." and "\\.\..." name no server.
    if (part == 0 && !end) return nullptr;
    if (!uninstall_plain_name(p, length)) *plain = false;
    p += length;
    if (*p) ++p;
  }
  return p;
}

ErrorBlock *uninstall_path_form(const char *path, const char **names) {
  *names = nullptr;
  if (strlen(path) >= UNINSTALL_PATH_BYTES)
    return error_make(ERR_MAX_STRING, "The path %.200s is too long", path);
  bool plain = true;
  const char *after = uninstall_after_root(path, &plain);
  if (!after) return uninstall_refuse(UNINSTALL_NOT_FULL_PATH, path);
  // Name after name; one backslash may end the path.
  for (const char *p = after; plain && *p;) {
    const char *end = strchr(p, '\\');
    size_t name_length = end ? static_cast<size_t>(end - p) : strlen(p);
    // An empty name from doubled backslashes fails here. A single trailing backslash ends the loop
    // with *p zero, so "C:\a\" passes. A root that is not plain, such as "\\?\..." with its
    // wildcard server name, skips the loop.
    plain = uninstall_plain_name(p, name_length);
    p += name_length;
    if (*p) ++p;
  }
  if (!plain) return uninstall_refuse(UNINSTALL_NOT_PLAIN, path);
  *names = after;
  return nullptr;
}

bool uninstall_registry_operand(const char *operand, UninstallRegistryOperand *parts) {
  const char *first = strchr(operand, '\\');
  if (!first) return false;
  const char *key_start = first + 1;
  // The search starts behind the first backslash, so "HKLM\Name", which has only one backslash,
  // gives false.
  const char *last = strrchr(key_start, '\\');
  if (!last) return false;
  parts->root = operand;
  parts->root_length = static_cast<size_t>(first - operand);
  parts->key = key_start;
  // "HKLM\Software\X\Name" gives root "HKLM" (4), key "Software\X" (10) and value "Name";
  // "HKLM\Run\" gives key "Run" and an empty value.
  parts->key_length = static_cast<size_t>(last - key_start);
  parts->value = last + 1;
  // An empty key path with nothing after it would name the root itself.
  return parts->key_length != 0 || *parts->value != '\0';
}

ErrorBlock *uninstall_append_quoted(char **line, int64_t *length, const char *path) {
  // Worst case: every character a backslash before the closing quote, or a
  // quote that needs its own backslash; two quotes and the terminator.
  int64_t room = *length + 2 * static_cast<int64_t>(strlen(path)) + 3;
  // Nothing is written when growing the block fails.
  ErrorBlock *e = heap_extend(line, room);
  if (e) return e;
  char *out = *line + *length;
  *out++ = '"';
  for (const char *p = path;; ++p) {
    size_t backslashes = 0;
    while (*p == '\\') {
      ++backslashes;
      ++p;
    }
    // Backslashes count only where a quote follows them: the path's own
    // quote or the closing one. There each must be doubled.
    bool before_quote = *p == '"' || *p == '\0';
    for (size_t i = 0; i < (before_quote ? 2 * backslashes : backslashes); ++i) *out++ = '\\';
    if (*p == '\0') break;
    if (*p == '"') *out++ = '\\';
    *out++ = *p;
  }
  *out++ = '"';
  *out = '\0';
  *length = out - *line;
  return nullptr;
}
