// The main of every test program: googletest, with the error tables and the
// messages of the program loaded as the tracer loads them at start-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "services/error.h"
#include "services/messages.h"
#include "services/stream.h"
#include "services/sys.h"
#include "tests/support/support.h"

void testsupport_register_tables() {
  static ErrorTableLink toolkit_link;
  error_tables_reset();
  error_table_register(error_toolkit_rows, &toolkit_link);
}

const FileTypeRow testsupport_filetype_rows[] = {
    {FILETYPE_BITMAP, "bmp", "Bitmap (*.bmp)"},
    {FILETYPE_DATA, nullptr, "Data (*.dat)"},
    {FILETYPE_EMF, "emf", "Enhanced metafile (*.emf)"},
    {FILETYPE_WMF, "wmf", "Windows metafile (*.wmf)"},
    {FILETYPE_PLACEABLE_WMF, "wmf", "Placeable metafile (*.wmf)"},
    {FILETYPE_DEFAULT, "dat", "Data (*.dat)"},
    {FILETYPE_END, nullptr, nullptr},
};

std::string testsupport_resources_dir() {
  // The source tree as the build names it, absolute: a compiler cache may
  // make __FILE__ relative to the build folder.
  std::string root = ZARIR_SOURCE_DIR "/";
#ifdef _WIN32
  // Wine shows the Linux root as drive Z:.
  if (!root.empty() && root[0] == '/') root = "Z:" + root;
#endif
  return root + "resources";
}

void testsupport_load_messages() {
  messages_init();
  messages_load(nullptr, "Messages.txt");
  if (strcmp(messages_lookup("NAME"), "NAME") == 0)
    messages_load(testsupport_resources_dir().c_str(), "Messages.txt");
}

testing::AssertionResult testsupport_ends_with(const ErrorBlock *e, const std::string &tail) {
  std::string text = e->text;
  if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "\"" << text << "\" does not end with \"" << tail << "\"";
}

namespace {

// The program's backslash path as the C++ library wants it.
std::filesystem::path native(const std::string &path) {
#ifdef _WIN32
  return std::filesystem::path(path);
#else
  std::string p = path;
  for (char &c : p)
    if (c == '\\') c = '/';
  return std::filesystem::path(p);
#endif
}

}  // namespace

TestFolder::TestFolder() {
  char temp[260];
  if (sys_get_temp_path(temp, sizeof temp)) {
    ADD_FAILURE() << "no temporary folder";
    return;
  }
  static int serial;
  for (int attempt = 0; attempt < 1000; attempt++) {
    char name[300];
    snprintf(name, sizeof name, "%szarir-test-%u-%d", temp, sys_tick_ms(), serial++);
    if (!sys_create_directory(name)) {
      path_ = name;
      return;
    }
  }
  ADD_FAILURE() << "cannot make a temporary folder";
}

TestFolder::~TestFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(native(path_), ignored);
}

std::string TestFolder::write(const std::string &leaf, const std::string &bytes) const {
  std::string file = *this / leaf;
  SysHandle handle;
  ErrorBlock *e = fs_open_file(file.c_str(), 'w', &handle);
  if (!e)
    e = fs_close_file(handle,
                      fs_write_block(handle, bytes.data(), static_cast<int32_t>(bytes.size())));
  if (e) ADD_FAILURE() << "writing " << file << ": " << e->text;
  return file;
}

int main(int argc, char **argv) {
  testsupport_register_tables();
  testsupport_load_messages();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
