// Looks at an installation from inside Windows for the setup test
// (scripts/test.d/setup-install-uninstall), through the same code the
// programs use:
//
//   installer_check expand PATH EXPECTED
//       expands PATH as the tracer expands its paths (registry references,
//       shortcuts) and compares the result with EXPECTED
//   installer_check script FILE
//       checks that the uninstaller will act on every line of the uninstall
//       script FILE: a known command, a path operand it accepts (full, plain,
//       not a protected folder) naming something that exists, a registry
//       value or key that exists
//   installer_check page
//       prints the texts of the uninstaller's page now shown, joined by "|"
//   installer_check run PROGRAM ARGUMENTS
//       starts PROGRAM with the command line "PROGRAM" ARGUMENTS, the
//       arguments exactly as given (a setup program's "/D=" folder must not
//       be quoted, even with spaces, which Wine's own starting would do),
//       waits for it and ends with its exit code
//
// Exit code 0 when all is as expected, 1 otherwise (with the reasons on
// standard output).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "services/reg.h"
#include "uninstall/script.h"

namespace {

int expand(const char *path, const char *expected) {
  char expanded[PATH_BYTES];
  ErrorBlock *e = fs_expand_path(path, expanded, sizeof expanded);
  if (e) {
    printf("%s: %s\n", path, e->text);
    return 1;
  }
  if (strcmp(expanded, expected) != 0) {
    printf("%s expands to\n  %s\nnot\n  %s\n", path, expanded, expected);
    return 1;
  }
  return 0;
}

bool exists(const std::string &path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// True when the registry value (root\key\value) or key (root\key\) exists.
bool registry_entry_exists(const std::string &operand) {
  size_t first = operand.find('\\');
  size_t last = operand.rfind('\\');
  if (first == std::string::npos || last == first) return false;
  HKEY root = static_cast<HKEY>(reg_root(operand.c_str(), static_cast<int>(first)));
  if (!root) return false;
  std::string key = operand.substr(first + 1, last - first - 1);
  std::string value = operand.substr(last + 1);
  HKEY opened;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  bool found = value.empty() || RegQueryValueExA(opened, value.c_str(), nullptr, nullptr, nullptr,
                                                 nullptr) == ERROR_SUCCESS;
  RegCloseKey(opened);
  return found;
}

// What keeps the uninstaller from acting on line, or empty.
std::string problem_with(const std::string &line) {
  static const char *const path_words[] = {"file:", "dir:", "dirw:", "link:"};
  for (const char *word : path_words) {
    size_t length = strlen(word);
    if (line.compare(0, length, word) != 0) continue;
    char canonical[UNINSTALL_PATH_BYTES];
    ErrorBlock *e = uninstall_check_operand(line.c_str() + length, canonical);
    if (e) return e->text;
    if (!exists(canonical)) return "it names nothing that exists";
    return "";
  }
  if (line.compare(0, 4, "key:") == 0)
    return registry_entry_exists(line.substr(4)) ? "" : "no such registry entry";
  return "not a command";
}

int check_script(const char *path) {
  FILE *file = fopen(path, "rb");
  if (!file) {
    printf("%s cannot be opened\n", path);
    return 1;
  }
  std::string text;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  fclose(file);

  // The uninstaller's own splitting: every byte below 32 ends a line.
  int lines = 0, problems = 0;
  std::string line;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && static_cast<unsigned char>(text[i]) >= 32) {
      line += text[i];
      continue;
    }
    if (line.empty()) continue;
    ++lines;
    std::string problem = problem_with(line);
    if (!problem.empty()) {
      printf("%s: %s\n", line.c_str(), problem.c_str());
      ++problems;
    }
    line.clear();
  }
  if (lines == 0) {
    printf("%s holds no lines\n", path);
    return 1;
  }
  return problems ? 1 : 0;
}

BOOL CALLBACK collect_text(HWND window, LPARAM texts) {
  char name[32];
  GetClassNameA(window, name, sizeof name);
  if (lstrcmpiA(name, "Static") == 0) {
    char text[256];
    GetWindowTextA(window, text, sizeof text);
    if (text[0]) reinterpret_cast<std::vector<std::string> *>(texts)->push_back(text);
  }
  return TRUE;
}

int print_page() {
  HWND main_window = FindWindowA("Uninstall", "Uninstall");
  if (!main_window) return 1;
  std::vector<std::string> texts;
  EnumChildWindows(main_window, collect_text, reinterpret_cast<LPARAM>(&texts));
  std::string joined;
  for (const std::string &text : texts) joined += (joined.empty() ? "" : "|") + text;
  printf("%s\n", joined.c_str());
  return 0;
}

int run(const char *program, const char *arguments) {
  std::string line = std::string("\"") + program + "\" " + arguments;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    printf("%s cannot be started (%lu)\n", line.c_str(), GetLastError());
    return 1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && strcmp(argv[1], "expand") == 0) return expand(argv[2], argv[3]);
  if (argc == 3 && strcmp(argv[1], "script") == 0) return check_script(argv[2]);
  if (argc == 2 && strcmp(argv[1], "page") == 0) return print_page();
  if (argc == 4 && strcmp(argv[1], "run") == 0) return run(argv[2], argv[3]);
  printf(
      "usage: installer_check expand PATH EXPECTED | script FILE | page | run PROGRAM ARGUMENTS\n");
  return 2;
}
