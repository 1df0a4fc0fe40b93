/*
 * Scratch folders, files, shortcuts and folder links for the uninstall tests, made to work both on
 * Windows and under Wine. Folder names are made unique from the process id, the tick count and a
 * counter. Removal walks the tree through wide long-path names. Shortcuts go through the shell's
 * COM link object. Folder links are first tried with CreateSymbolicLinkA; if no link appears, the
 * host's ln is run through Wine on Wine's host paths, and the result is polled until it shows.
 */
#include "tests/uninstall/helpers.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstring>
#include <vector>

std::string make_scratch_folder(const std::string &base) {
  // Static and incremented before each use, so two names made in the same process and tick still
  // differ.
  static int counter;
  std::string parent = base;
  if (parent.empty()) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    parent = temp;
    // GetTempPathA ends in a backslash, and the name below starts with one. For example,
    // "C:\Temp\" becomes "C:\Temp\zarir-uninstall-1234-5678-1".
    parent.pop_back();
  }
  // Retries with a new name only when the name is taken; any other failure returns the unmade
  // name.
  for (;;) {
    char name[64];
    snprintf(name, sizeof name, "\\zarir-uninstall-%lu-%lu-%d", GetCurrentProcessId(),
             GetTickCount(), ++counter);
    std::string folder = parent + name;
    if (CreateDirectoryA(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return folder;  // the test will notice
  }
}

// Wide names with the long-path prefix, so trees deeper than 259
// characters go too.
static void remove_tree_wide(const std::wstring &folder) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring path = folder + L"\\" + name;
      // Reparse points are deleted rather than entered, so a linked folder's target keeps its
      // contents. A directory link refuses DeleteFileW, and RemoveDirectoryW then removes it.
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
          !(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (!DeleteFileW(path.c_str())) RemoveDirectoryW(path.c_str());
      } else {
        remove_tree_wide(path);
      }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
  }
  // The folder goes last, once its contents are gone; failures are ignored.
  RemoveDirectoryW(folder.c_str());
}

std::wstring long_path(const std::string &path) {
  std::vector<wchar_t> wide(path.size() + 1);
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  return L"\\\\?\\" + std::wstring(wide.data());
}

void remove_scratch(const std::string &folder) { remove_tree_wide(long_path(folder)); }

void make_file(const std::string &path, const std::string &content) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD done;
  WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &done, nullptr);
  CloseHandle(file);
}

void make_folder(const std::string &path) { CreateDirectoryA(path.c_str(), nullptr); }

bool make_shortcut(const std::string &path, const std::string &target) {
  bool made = false;
  // S_FALSE, meaning already initialised, counts as success here, so each successful call is
  // matched by CoUninitialize.
  HRESULT init = CoInitialize(nullptr);
  IShellLinkA *link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void **>(&link)))) {
    link->SetPath(target.c_str());
    IPersistFile *file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
      std::vector<wchar_t> wide(path.size() + 1);
      MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
      made = SUCCEEDED(file->Save(wide.data(), TRUE));
      file->Release();
    }
    link->Release();
  }
  if (SUCCEEDED(init)) CoUninitialize();
  // Save's result alone is not taken as proof; the file must also exist.
  return made && exists(path);
}

bool exists(const std::string &path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

static bool is_link(const std::string &path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Wine's own answer to where a Windows path lives on the host.
static std::string host_path(const std::string &path) {
  // Looked up at run time because only Wine exports it; on Windows the lookup fails and the result
  // is empty.
  typedef char *(CDECL * UnixName)(const WCHAR *);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  UnixName unix_name = reinterpret_cast<UnixName>(
      reinterpret_cast<void *>(GetProcAddress(kernel, "wine_get_unix_file_name")));
  if (!unix_name) return "";
  std::vector<WCHAR> wide(path.size() + 1);
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  char *name = unix_name(wide.data());
  if (!name) return "";
  std::string result = name;
  // The returned name is freed on the process heap once copied.
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

// Runs a program of the host (Wine starts those too) and waits for it.
static bool run_on_host(const std::string &command) {
  // CreateProcessA may write into the command line, so it gets a writable copy.
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started))
    return false;
  // Waits at most ten seconds and reports success even on timeout; the exit code is not read.
  WaitForSingleObject(started.hProcess, 10000);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return true;
}

bool make_folder_link(const std::string &link, const std::string &target) {
  // Windows makes one itself (given the privilege); Wine 8 claims success
  // without making anything.
  if (CreateSymbolicLinkA(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) &&
      is_link(link))
    return true;
  // ln -s takes the target first and the link name second.
  std::string from = host_path(target), to = host_path(link);
  if (from.empty() || to.empty()) return false;
  // The host's ln is reached through the Z: drive, which the command treats as the host's root.
  if (!run_on_host("Z:\\bin\\ln -s \"" + from + "\" \"" + to + "\"")) return false;
  return eventually([&] { return is_link(link); }, 10000);
}

void remove_folder_link(const std::string &link) {
  // Removes a directory link without touching its target; returns here too when the path is not a
  // link.
  if (RemoveDirectoryA(link.c_str()) || !is_link(link)) return;
  std::string host = host_path(link);
  if (!host.empty() && run_on_host("Z:\\bin\\rm -f \"" + host + "\""))
    eventually([&] { return !exists(link); }, 10000);
}

std::string uninstaller_path() {
  std::string path = ZARIR_UNINSTALL_EXE;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char &c : path)
    if (c == '/') c = '\\';
  return path;
}
