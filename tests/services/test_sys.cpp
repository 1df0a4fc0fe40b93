/*
 * Tests the system wrapper layer. This covers the reporters that build an error block from a call
 * name, a number and formatted argument text, and the wrappers for files, folders, links,
 * directory searches and the environment. Failures carry Windows error numbers on every platform,
 * while the text names the call and code as the platform spells them; SYS_TERMS picks the expected
 * spelling. The wrappers are given backslash paths on both platforms, and native() converts them
 * for the calls a test makes itself on POSIX.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "services/sys.h"
#include "tests/support/support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

TEST(Reporters, TextShapes) {
  // Graphics calls: the fixed number and no system sentence.
  ErrorBlock *e = syserr_fixed(25, "SetBkMode", nullptr);
  // syserr_fixed fills and returns the shared system block rather than a new one.
  EXPECT_EQ(e, error_system_block());
  EXPECT_EQ(e->number, 25);
  EXPECT_STREQ(e->text, "(SetBkMode) (25)");
  e = syserr_fixed(25, "IntersectClipRect", "%s", " - Error");
  EXPECT_STREQ(e->text, "(IntersectClipRect) (25) ( - Error)");

  // Last-error code 0: success, except for the reporter that always reports.
  sys_set_last_error(0);
  // With the last error at 0, syserr_last reports success, while syserr_last_always still builds a
  // block with number 0.
  EXPECT_EQ(syserr_last("GetParent", nullptr), nullptr);
  e = syserr_last_always("FindResource", "(%s)", "Messages.txt");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 0);
  EXPECT_TRUE(testsupport_ends_with(e, "(FindResource) (0) ((Messages.txt))"));

  sys_set_last_error(SYS_ERROR_FILE_NOT_FOUND);
  e = syserr_last("CreateFile", "%s", "x.bmp");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 2);
  EXPECT_TRUE(testsupport_ends_with(
      e, SYS_TERMS("(CreateFile) (2) (x.bmp)", "(CreateFile) (ENOENT) (x.bmp)")));
  EXPECT_GT(strlen(e->text), 22u) << "the system's sentence comes first";

  e = syserr_code(SYS_ERROR_ACCESS_DENIED, "RegOpenKey", "%s", "Software");
  EXPECT_EQ(e->number, 5);
  EXPECT_TRUE(testsupport_ends_with(
      e, SYS_TERMS("(RegOpenKey) (5) (Software)", "(RegOpenKey) (EACCES) (Software)")));
  // An empty argument still leaves an empty pair of parentheses at the end.
  e = syserr_code(5, "SetFilePointer", "%s", "");
  EXPECT_TRUE(testsupport_ends_with(e, "()"));

  // A long sentence and a long path stay within 251 characters.
  std::string path(400, 'p');
  // A 400-character argument is cut so the whole text is exactly 251 characters, with the call and
  // code still in front.
  e = syserr_code(SYS_ERROR_PATH_NOT_FOUND, "CreateFile", "%s", path.c_str());
  EXPECT_EQ(strlen(e->text), 251u);
  EXPECT_NE(strstr(e->text, SYS_TERMS("(CreateFile) (3) (ppp", "(CreateFile) (ENOTDIR) (ppp")),
            nullptr);

  // A toolkit error and a system error live side by side.
  ErrorBlock *toolkit = error_raise(3);
  // e is still the path-not-found report, number 3. Raising a toolkit error of the same number
  // gives a separate block and leaves e alone.
  EXPECT_EQ(e->number, 3);
  EXPECT_STREQ(toolkit->text, "Error reading data.");
  EXPECT_NE(toolkit, e);
}

// Each failure gets the Windows number, whatever the platform.
TEST(FileWrappers, FailuresCarryWindowsNumbers) {
  TestFolder folder;
  std::string file = folder.write("f.txt", "x");
  std::string too_long = folder / std::string(300, 'n');
  const struct {
    const char *what;
    std::string path;
    uint32_t access, disposition;
    int32_t number;
  } cases[] = {
      {"missing file", folder / "none", SYS_GENERIC_READ, SYS_OPEN_EXISTING, 2},
      {"missing folder", folder / "none\\f.txt", SYS_GENERIC_READ, SYS_OPEN_EXISTING, 3},
      {"file used as a folder", file + "\\x", SYS_GENERIC_READ, SYS_OPEN_EXISTING, 3},
      {"folder opened as a file", folder.path(), SYS_GENERIC_READ, SYS_OPEN_EXISTING, 5},
      {"new file that exists", file, SYS_GENERIC_WRITE, SYS_CREATE_NEW, 80},
      {"path over 259 characters", too_long, SYS_GENERIC_READ, SYS_OPEN_EXISTING, 206},
  };
  for (const auto &c : cases) {
    // h starts as nullptr so the test can see each failure set it to SYS_INVALID_HANDLE.
    SysHandle h = nullptr;
    ErrorBlock *e = sys_create_file(c.path.c_str(), c.access, SYS_FILE_SHARE_READ, c.disposition,
                                    SYS_ATTR_NORMAL, &h);
    ASSERT_NE(e, nullptr) << c.what;
    EXPECT_EQ(e->number, c.number) << c.what << ": " << e->text;
    EXPECT_EQ(h, SYS_INVALID_HANDLE) << c.what;
    EXPECT_NE(strstr(e->text, SYS_TERMS("(CreateFile)", "(open)")), nullptr) << c.what;
  }
  uint32_t attributes = 0;
  // A missing path is error 2 and sets attributes to SYS_INVALID_ATTRIBUTES; creating a folder
  // that exists is 183.
  ErrorBlock *e = sys_get_file_attributes((folder / "none").c_str(), &attributes);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 2);
  EXPECT_EQ(attributes, SYS_INVALID_ATTRIBUTES);
  ASSERT_EQ(sys_get_file_attributes(folder.path().c_str(), &attributes), nullptr);
  EXPECT_NE(attributes & SYS_ATTR_DIRECTORY, 0u);
  e = sys_create_directory(folder.path().c_str());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 183);
}

TEST(FileWrappers, SeekReadWriteClose) {
  TestFolder folder;
  SysHandle h;
  ASSERT_EQ(sys_create_file((folder / "f").c_str(), SYS_GENERIC_READ | SYS_GENERIC_WRITE, 0,
                            SYS_CREATE_ALWAYS, SYS_ATTR_NORMAL, &h),
            nullptr);
  uint32_t done = 0, position = 0;
  ASSERT_EQ(sys_write_file(h, "abcdef", 6, &done), nullptr);
  EXPECT_EQ(done, 6u);
  // Seeking 2 back from the end of the 6 written bytes lands at 4, so the read below gets ef.
  ASSERT_EQ(sys_set_file_pointer(h, -2, SYS_FILE_END, &position), nullptr);
  EXPECT_EQ(position, 4u);
  char buffer[8] = {};
  ASSERT_EQ(sys_read_file(h, buffer, sizeof buffer, &done), nullptr);
  EXPECT_EQ(std::string(buffer, done), "ef");
  ASSERT_EQ(sys_read_file(h, buffer, sizeof buffer, &done), nullptr);
  EXPECT_EQ(done, 0u) << "reading at the end is not an error";
  // A seek before the start is refused with 131; on POSIX it comes from lseek's EINVAL.
  ErrorBlock *e = sys_set_file_pointer(h, -1, SYS_FILE_BEGIN, &position);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 131);  // a negative seek
  EXPECT_TRUE(testsupport_ends_with(e, SYS_TERMS("(SetFilePointer) (131) ()", "(lseek) (EINVAL)")));
  EXPECT_EQ(sys_close_handle(h), nullptr);
}

// Reads up to 64 bytes of a file. It returns (missing) when the open fails, which tells a removed
// file from an empty one.
std::string file_text(const std::string &path) {
  SysHandle h;
  if (sys_create_file(path.c_str(), SYS_GENERIC_READ, 0, SYS_OPEN_EXISTING, SYS_ATTR_NORMAL, &h))
    return "(missing)";
  char buffer[64] = {};
  uint32_t done = 0;
  sys_read_file(h, buffer, sizeof buffer, &done);
  sys_close_handle(h);
  return std::string(buffer, done);
}

TEST(FileWrappers, ReplaceTakesTheNameInOneStep) {
  TestFolder folder;
  std::string target = folder.write("picture.emf", "old");
  std::string fresh = folder.write("picture.emf.tmp", "new");
  // fresh takes over target's name: target then holds new, and fresh no longer exists.
  ASSERT_EQ(sys_replace_file(fresh.c_str(), target.c_str()), nullptr);
  EXPECT_EQ(file_text(target), "new");
  EXPECT_EQ(file_text(fresh), "(missing)");

  // A failed replace leaves the target as it was.
  ErrorBlock *e = sys_replace_file((folder / "absent").c_str(), target.c_str());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 2);
  EXPECT_TRUE(testsupport_ends_with(
      e, SYS_TERMS("(MoveFileEx) (2) (", "(rename) (ENOENT) (") + target + ")"));
  EXPECT_EQ(file_text(target), "new");
}

// The path as the system spells it, for the calls a test makes itself.
std::string native(std::string path) {
#ifndef _WIN32
  // The wrappers take backslashes, but POSIX calls made directly here need slashes.
  for (char &c : path)
    if (c == '\\') c = '/';
#endif
  return path;
}

SysFileStatus status_of(const std::string &path) {
  SysFileStatus status;
  ErrorBlock *e = sys_file_status(path.c_str(), &status);
  // On failure the test fails here, and the status returned is not to be used.
  EXPECT_EQ(e, nullptr) << path << ": " << e->text;
  return status;
}

// What a path names, and which names are one file: the same file by any
// path, a hard link included, and a different one with the same content.
TEST(FileWrappers, StatusTellsKindAndIdentity) {
  TestFolder folder;
  std::string file = folder.write("f.emf", "abc");
  folder.write("g.emf", "abc");
  ASSERT_EQ(sys_create_directory((folder / "sub").c_str()), nullptr);
  std::error_code failed;
  // The hard link raises the file's link count to 2, as checked below.
  std::filesystem::create_hard_link(native(file), native(folder / "hard.emf"), failed);
  ASSERT_FALSE(failed) << failed.message();
  struct Row {
    const char *what;
    std::string path;
    int32_t kind;
    bool same;  // the same file as f.emf
  };
  // A path through sub, .. and . names the same file. A path below a file or in a missing folder
  // names nothing, and that is not an error.
  std::vector<Row> rows = {
      {"nothing", folder / "none", SYS_KIND_NONE, false},
      {"nothing in a missing folder", folder / "none\\x", SYS_KIND_NONE, false},
      {"below a file", file + "\\x", SYS_KIND_NONE, false},
      {"the file", file, SYS_KIND_FILE, true},
      {"by another way", folder / "sub\\..\\.\\f.emf", SYS_KIND_FILE, true},
      {"a hard link", folder / "hard.emf", SYS_KIND_FILE, true},
      {"another file", folder / "g.emf", SYS_KIND_FILE, false},
      {"a folder", folder / "sub", SYS_KIND_DIRECTORY, false},
#ifdef _WIN32
      {"other letters' case", folder / "F.EMF", SYS_KIND_FILE, true},
      {"a device", "NUL", SYS_KIND_OTHER, false},
#else
      {"a device", "/dev/null", SYS_KIND_OTHER, false},
#endif
  };
#ifndef _WIN32
  ASSERT_EQ(mkfifo(native(folder / "fifo").c_str(), 0644), 0);
  rows.push_back({"a FIFO", folder / "fifo", SYS_KIND_OTHER, false});
  // A relative symbolic link. Status follows it, so it reports a file and counts as the same one.
  ASSERT_EQ(symlink("f.emf", native(folder / "link").c_str()), 0);
  rows.push_back({"a symbolic link", folder / "link", SYS_KIND_FILE, true});
#endif
  SysFileStatus original = status_of(file);
  EXPECT_EQ(original.links, 2u);
  EXPECT_EQ(original.attributes & SYS_ATTR_READONLY, 0u);
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    SysFileStatus status = status_of(row.path);
    EXPECT_EQ(status.kind, row.kind);
    // Sameness comes from the two statuses, not from content: g.emf holds equal bytes yet is a
    // different file.
    EXPECT_EQ(sys_same_file(&status, &original), row.same);
  }
  // Read-only is the file's own mark, whoever asks.
#ifdef _WIN32
  SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY);
#else
  // Removing the write bits makes status report SYS_ATTR_READONLY.
  chmod(native(file).c_str(), 0444);
#endif
  EXPECT_NE(status_of(file).attributes & SYS_ATTR_READONLY, 0u);
#ifdef _WIN32
  SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
}

// A new file takes on the permissions of the one it replaces, is flushed to
// the disk, and its size is known; a pipe has none.
TEST(FileWrappers, PermissionsFlushAndSize) {
  TestFolder folder;
  std::string old_file = folder.write("old.emf", "old");
#ifdef _WIN32
  SetFileAttributesA(old_file.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
#else
  chmod(native(old_file).c_str(), 0640);
#endif
  // The old file's status is the model whose permissions the new file takes on.
  SysFileStatus like = status_of(old_file);
  std::string fresh = folder / "fresh.emf";
  SysHandle h;
  ASSERT_EQ(
      sys_create_file(fresh.c_str(), SYS_GENERIC_WRITE, 0, SYS_CREATE_NEW, SYS_ATTR_NORMAL, &h),
      nullptr);
  // Applied through the open handle right after creation, before any data is written.
  EXPECT_EQ(sys_copy_permissions(h, fresh.c_str(), &like), nullptr);
  uint32_t done = 0;
  ASSERT_EQ(sys_write_file(h, "12345", 5, &done), nullptr);
  EXPECT_EQ(sys_flush_file(h), nullptr);
  int64_t size = 0;
  EXPECT_EQ(sys_get_file_size(h, &size), nullptr);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(sys_close_handle(h), nullptr);
  EXPECT_EQ(sys_flush_folder(folder.path().c_str()), nullptr);
#ifdef _WIN32
  EXPECT_NE(GetFileAttributesA(fresh.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
#else
  EXPECT_EQ(status_of(fresh).permissions, 0640u);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // On POSIX a handle carries the file descriptor, so the pipe's read end is passed by casting the
  // descriptor. A pipe has no size, reported as -1.
  SysHandle read_end = reinterpret_cast<SysHandle>(static_cast<intptr_t>(ends[0]));
  EXPECT_EQ(sys_get_file_size(read_end, &size), nullptr);
  EXPECT_EQ(size, -1);
  close(ends[0]);
  close(ends[1]);
#endif
}

#ifndef _WIN32
// A save to a link writes the file at its end: chains are followed, relative
// targets count from the link's folder, a dangling link gives its target,
// a loop is an error, and anything else is the path itself.
TEST(FileWrappers, LinksLeadToTheirTarget) {
  TestFolder folder;
  std::string dir = native(folder.path());
  folder.write("target.emf", "x");
  ASSERT_EQ(sys_create_directory((folder / "sub").c_str()), nullptr);
  // sub/up points to ../target.emf relative to sub, and chain points to sub/up. absolute holds a
  // full path, dangling points to a file that does not exist, and loop1 and loop2 point at each
  // other.
  ASSERT_EQ(symlink("../target.emf", (dir + "/sub/up").c_str()), 0);
  ASSERT_EQ(symlink("sub/up", (dir + "/chain").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/target.emf").c_str(), (dir + "/absolute").c_str()), 0);
  ASSERT_EQ(symlink("not-yet.emf", (dir + "/dangling").c_str()), 0);
  ASSERT_EQ(symlink("loop2", (dir + "/loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", (dir + "/loop2").c_str()), 0);
  const struct {
    std::string path, target;
  } rows[] = {
      {dir + "/target.emf", dir + "/target.emf"},    {dir + "/new.emf", dir + "/new.emf"},
      {dir + "/sub/up", dir + "/sub/../target.emf"}, {dir + "/chain", dir + "/sub/../target.emf"},
      {dir + "/absolute", dir + "/target.emf"},      {dir + "/dangling", dir + "/not-yet.emf"},
  };
  // Relative targets are joined to the link's folder without folding .., so chain, through sub/up,
  // ends at dir/sub/../target.emf. A path that is no link, whether it exists or not, comes back
  // unchanged.
  for (const auto &row : rows) {
    char target[SYS_PATH_BYTES];
    ASSERT_EQ(sys_resolve_links(row.path.c_str(), target, sizeof target), nullptr) << row.path;
    EXPECT_EQ(std::string(target), row.target);
  }
  char target[SYS_PATH_BYTES];
  // A loop ends in ELOOP, and the text names the path the resolution started from.
  ErrorBlock *e = sys_resolve_links((dir + "/loop1").c_str(), target, sizeof target);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(testsupport_ends_with(e, "(readlink) (ELOOP) (" + dir + "/loop1)"));
}

// Linux takes paths far longer than Windows' 259 characters.
TEST(FileWrappers, PathsBeyondWindowsLimitWork) {
  TestFolder folder;
  std::string path = folder.path();
  // Each level adds 51 characters and is created before the next, one folder at a time, until the
  // path passes 700.
  while (path.size() < 700) {
    path += "\\" + std::string(50, 'd');
    ASSERT_EQ(sys_create_directory(path.c_str()), nullptr) << path.size();
  }
  path += "\\f.txt";
  SysHandle h;
  ASSERT_EQ(
      sys_create_file(path.c_str(), SYS_GENERIC_WRITE, 0, SYS_CREATE_NEW, SYS_ATTR_NORMAL, &h),
      nullptr);
  EXPECT_EQ(sys_close_handle(h), nullptr);
  EXPECT_EQ(status_of(path).kind, SYS_KIND_FILE);
}
#endif

TEST(FileWrappers, DirectoryEnumeration) {
  TestFolder folder;
  folder.write("a.bmp", "1");
  folder.write("B.BMP", "22");
  folder.write("c.txt", "333");
  ASSERT_EQ(sys_create_directory((folder / "sub").c_str()), nullptr);
  const struct {
    const char *pattern;
    std::set<std::string> names;
  } cases[] = {
      {"*", {".", "..", "a.bmp", "B.BMP", "c.txt", "sub"}},
      {"*.bmp", {"a.bmp", "B.BMP"}},
      {"c.txt", {"c.txt"}},
      {"sub", {"sub"}},
  };
  for (const auto &c : cases) {
    SysFindData data;
    SysHandle search;
    ASSERT_EQ(sys_find_first_file((folder / c.pattern).c_str(), &data, &search), nullptr)
        << c.pattern;
    std::set<std::string> names;
    int found = 1;
    // find_first already filled data with the first match, so each pass records an entry before
    // asking for the next; found becomes 0 after the last.
    while (found) {
      names.insert(data.name);
      if (!strcmp(data.name, "c.txt")) {
        EXPECT_EQ(data.size, 3u);
      }
      if (!strcmp(data.name, "sub")) {
        EXPECT_NE(data.attributes & SYS_ATTR_DIRECTORY, 0u);
      }
      ASSERT_EQ(sys_find_next_file(search, &data, &found), nullptr);
    }
    EXPECT_EQ(sys_find_close(search), nullptr);
    EXPECT_EQ(names, c.names) << c.pattern;
  }
  SysFindData data;
  SysHandle search;
  // A pattern with no match is error 2, and a pattern in a missing folder is error 3.
  ErrorBlock *e = sys_find_first_file((folder / "*.emf").c_str(), &data, &search);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 2);
  e = sys_find_first_file((folder / "none\\*").c_str(), &data, &search);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 3);
}

TEST(Environment, ExpansionLeavesUnknownNamesAlone) {
  ASSERT_EQ(sys_set_environment("ZARIR_TEST_VAR", "value"), nullptr);
  const struct {
    const char *source, *expected;
    uint32_t size;
  } cases[] = {
      {"%ZARIR_TEST_VAR%\\x", "value\\x", 260},
      {"a%ZARIR_NO_SUCH_VAR%b", "a%ZARIR_NO_SUCH_VAR%b", 260},
      {"50%", "50%", 260},
      {"%ZARIR_TEST_VAR%%ZARIR_TEST_VAR%", "valuevalue", 260},
      {"%ZARIR_TEST_VAR%", "val", 4},  // cut to the room given
  };
  for (const auto &c : cases) {
    char out[260];
    memset(out, 'X', sizeof out);
    sys_expand_environment(c.source, out, c.size);
    EXPECT_STREQ(out, c.expected) << c.source;
    if (c.size < sizeof out) {
      EXPECT_EQ(out[c.size], 'X') << c.source;
    }
  }
  ASSERT_EQ(sys_set_environment("ZARIR_TEST_VAR", nullptr), nullptr);
  char out[64];
  // Once removed, the variable no longer expands, and its reference stays as written.
  sys_expand_environment("%ZARIR_TEST_VAR%", out, sizeof out);
  EXPECT_STREQ(out, "%ZARIR_TEST_VAR%");
}

}  // namespace
