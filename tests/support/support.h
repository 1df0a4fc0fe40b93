// Helpers shared by the test programs.
#ifndef ZARIR_TESTS_SUPPORT_H
#define ZARIR_TESTS_SUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "services/error.h"
#include "services/filetype.h"

// Registers the error table of the toolkit and its services, as every
// program does at start-up (after forgetting any table a test registered).
// Test programs of higher layers register their own tables on top.
void testsupport_register_tables();

// A file-type table shaped like the tracer's (bitmaps, metafiles, a default
// row, a row without an extension), for the tests of the file-type machinery
// below the application. Ended by its FILETYPE_END row.
extern const FileTypeRow testsupport_filetype_rows[];

// Makes the messages store hold the tracer's own messages, as after
// start-up: from the program's "Messages.txt" resource when it has one (the
// Windows services tests), else from resources/Messages.txt of the source
// tree. Every test program starts with them loaded.
void testsupport_load_messages();

// The source tree's resources folder, as a path the program can open
// (Z:\... under Wine).
std::string testsupport_resources_dir();

// A system error's "(name) (code)" as this platform writes it: the Win32
// call and its number on Windows, the system call and errno's name on POSIX.
#ifdef _WIN32
#define SYS_TERMS(win32, posix) win32
#else
#define SYS_TERMS(win32, posix) posix
#endif

// Whether an error's text ends with tail (a system error's "(name) (code)
// (extra)" part, after the system's own sentence).
testing::AssertionResult testsupport_ends_with(const ErrorBlock *e, const std::string &tail);

// A fresh, empty folder under the system's temporary folder, removed with
// everything in it when the object goes. path ends without a separator and
// uses the program's backslashes.
class TestFolder {
 public:
  TestFolder();
  ~TestFolder();
  TestFolder(const TestFolder &) = delete;
  TestFolder &operator=(const TestFolder &) = delete;
  const std::string &path() const { return path_; }
  // path + "\" + leaf.
  std::string operator/(const std::string &leaf) const { return path_ + "\\" + leaf; }
  // Writes a file of these bytes (leaf inside the folder); returns its path.
  std::string write(const std::string &leaf, const std::string &bytes) const;

 private:
  std::string path_;
};

#endif
