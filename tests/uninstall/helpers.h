// Scaffolding for the uninstaller's tests: a real installation in a fresh
// temporary folder, and a few questions about files and the registry,
// answered straight by the system.
#ifndef ZARIR_TESTS_UNINSTALL_HELPERS_H
#define ZARIR_TESTS_UNINSTALL_HELPERS_H

#include <windows.h>

#include <string>

// A new, empty folder under the system's temporary folder (or under base),
// with no trailing backslash.
std::string make_scratch_folder(const std::string &base = "");
// Deletes a folder tree the tests made, whatever is left in it.
void remove_scratch(const std::string &folder);

// The path in the long form ("\\\\?\\C:\\..."), which may exceed 259 characters.
std::wstring long_path(const std::string &path);

void make_file(const std::string &path, const std::string &content = "x");
void make_folder(const std::string &path);
// A shell shortcut at path pointing at target, made by the shell-link object.
bool make_shortcut(const std::string &path, const std::string &target);
bool exists(const std::string &path);

// A symbolic link at link to the folder target, made through the host when
// the system cannot make one itself (Wine). False if neither worked.
bool make_folder_link(const std::string &link, const std::string &target);
// Removes such a link, leaving its target alone.
void remove_folder_link(const std::string &link);

// The path of the freshly built uninstall.exe, as Windows sees it.
std::string uninstaller_path();

// Polls what until it is true or timeout_ms have passed.
template <class F>
bool eventually(F what, int timeout_ms = 20000) {
  for (int waited = 0;; waited += 50) {
    if (what()) return true;
    if (waited >= timeout_ms) return false;
    Sleep(50);
  }
}

#endif
