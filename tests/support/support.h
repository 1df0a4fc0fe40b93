// Helpers shared by the test programs.
#ifndef ZARIR_TESTS_SUPPORT_H
#define ZARIR_TESTS_SUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "services/error.h"

// Registers the toolkit's and the tracer's error tables, newest last, as the
// tracer does at start-up (after forgetting any table a test registered).
void testsupport_register_tables();

// Makes the messages store hold the tracer's own messages, as after
// start-up: from the program's "Messages.txt" resource when it has one (the
// Windows services tests), else from resources/Messages.txt of the source
// tree. Every test program starts with them loaded.
void testsupport_load_messages();

// The source tree's resources folder, as a path the program can open
// (Z:\... under Wine).
std::string testsupport_resources_dir();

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
