// libFuzzer target for the uninstall script reader: the part that needs no
// system call (uninstall/scriptform.h). Carrying a line out deletes files
// and registry entries through the system and is only built for Windows, so
// it is not fuzzed here; letters are folded as plain ASCII in place of the
// system's code page. Any bytes, read as a script, must give lines and
// commands and never a crash, an overrun or a leak; and what the reader lets
// through must hold what the program relies on: a path operand it accepts
// is full and plain, a registry operand's parts lie where they say, and
// every operand, quoted for the clean-up copy's command line, splits back
// into itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "services/memblock.h"
#include "uninstall/scriptform.h"

namespace {

void fail(const char *what, const char *line) {
  fprintf(stderr, "fuzz_uninstall: %s: \"%s\"\n", what, line);
  abort();
}

char fold_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The usual command-line splitting: spaces and tabs outside quotes part the
// arguments; 2n backslashes and a quote give n backslashes and open or close
// a quoted part, 2n+1 and a quote give n and a quote; other backslashes are
// themselves.
std::vector<std::string> split_command_line(const char *p) {
  std::vector<std::string> arguments;
  for (;;) {
    while (*p == ' ' || *p == '\t') p++;
    if (!*p) return arguments;
    std::string argument;
    bool quoted = false;
    while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
      size_t backslashes = 0;
      while (*p == '\\') backslashes++, p++;
      if (*p == '"') {
        argument.append(backslashes / 2, '\\');
        if (backslashes % 2) {
          argument += '"';
        } else {
          quoted = !quoted;
        }
        p++;
      } else {
        argument.append(backslashes, '\\');
        if (*p && (quoted || (*p != ' ' && *p != '\t'))) argument += *p++;
      }
    }
    arguments.push_back(argument);
  }
}

// A path the reader accepted: "X:\" or "\\server\share" and names that
// hold none of / * ? " < > | :, are neither "." nor "..", and do not end in a
// dot or a space; one backslash may end it.
void check_accepted_path(const char *path, const char *names) {
  size_t length = strlen(path);
  if (length >= UNINSTALL_PATH_BYTES) fail("an accepted path of too many characters", path);
  if (!names || names < path || names > path + length) fail("names outside the path", path);
  bool drive = path[1] == ':' && names == path + 3;
  if (!drive && (path[0] != '\\' || path[1] != '\\')) fail("an accepted path with no root", path);
  for (const char *p = drive ? names : path + 2; *p;) {
    const char *end = strchr(p, '\\');
    size_t n = end ? static_cast<size_t>(end - p) : strlen(p);
    std::string name(p, n);
    if (n == 0 && !(end == nullptr || end[1] == '\0')) fail("an empty name", path);
    if (name.find_first_of("/*?\"<>|:") != std::string::npos) fail("a name not plain", path);
    if (n > 0 && (name.back() == '.' || name.back() == ' ')) fail("a name the system cuts", path);
    p += n;
    if (*p) p++;
  }
}

void check_registry_operand(const char *operand) {
  UninstallRegistryOperand parts;
  if (!uninstall_registry_operand(operand, &parts)) return;
  if (parts.root != operand || operand[parts.root_length] != '\\' ||
      memchr(operand, '\\', parts.root_length))
    fail("a root name that is not the first part", operand);
  if (parts.key != operand + parts.root_length + 1 || parts.key[parts.key_length] != '\\' ||
      parts.value != parts.key + parts.key_length + 1 || strchr(parts.value, '\\'))
    fail("a key path that is not between the first and the last backslash", operand);
}

// Two operands quoted into one line, as the deferred list is made, must
// split back into the two.
void check_quoting(const char *operand) {
  char *line = nullptr;
  int64_t length = 0;
  if (uninstall_append_quoted(&line, &length, operand)) return;
  // A space between the two, as the deferred list is made.
  bool made = !heap_extend(&line, length + 2);
  if (made) {
    line[length++] = ' ';
    made = !uninstall_append_quoted(&line, &length, operand);
  }
  if (made) {
    std::vector<std::string> back = split_command_line(line);
    if (back.size() != 2 || back[0] != operand || back[1] != operand)
      fail("a quoted operand that splits into something else", operand);
  }
  heap_free(&line);
}

void check_line(const char *line, void *) {
  if (!*line) fail("an empty line", line);
  for (const char *p = line; *p; p++)
    if (static_cast<unsigned char>(*p) < 32) fail("a control byte inside a line", line);
  const char *operand = nullptr;
  UninstallCommand command = uninstall_command(line, fold_ascii, &operand);
  if (command == UNINSTALL_COMMAND_NONE) return;
  if (command == UNINSTALL_COMMAND_KEY) {
    check_registry_operand(operand);
    return;
  }
  const char *names = nullptr;
  ErrorBlock *e = uninstall_path_form(operand, &names);
  if (!e)
    check_accepted_path(operand, names);
  else if (e->number != ERR_MAX_STRING && e->number != UNINSTALL_NOT_FULL_PATH &&
           e->number != UNINSTALL_NOT_PLAIN)
    fail("a path refused for another reason", operand);
  check_quoting(operand);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // As the reader holds a script: one byte more than the file.
  char *script = nullptr;
  if (size >= UINT32_MAX || heap_alloc(&script, static_cast<int64_t>(size) + 1)) return 0;
  memcpy(script, data, size);
  uninstall_script_lines(script, static_cast<uint32_t>(size), check_line, nullptr);
  heap_free(&script);
  return 0;
}
