// Path references that behave the same everywhere. The registry and shortcut
// cases that need Windows are in test_win32.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "services/reg.h"
#include "tests/support/support.h"

namespace {

// Expands source into a buffer limited to size bytes and returns what was written up to the
// terminator. The test fails if the expansion reports an error or changes out[size]. The buffer
// has 8 spare bytes, so out[size] is readable for any size up to PATH_BYTES.
std::string expand(const std::string &source, int size = PATH_BYTES) {
  char out[PATH_BYTES + 8];
  memset(out, 'X', sizeof out);
  EXPECT_EQ(fs_expand_path(source.c_str(), out, size), nullptr);
  EXPECT_EQ(out[size], 'X') << source << ": wrote past the destination";
  return out;
}

TEST(PathReferences, PlainSyntax) {
  // The <%...%> cases below read this variable. Passing nullptr at the end removes it, so later
  // tests find it unset.
  ASSERT_EQ(sys_set_environment("ZARIR_TEST_DIR", "C:\\zarir"), nullptr);
  // Quotes are dropped, << gives one <, and a reference that cannot be resolved stays as written.
  // In the HKCU case the first > ends the reference at ...\\v; the missing key leaves <...\\v>
  // unchanged, and x>y follows as plain text.
  const struct {
    const char *source, *expected;
  } cases[] = {
      {"\"C:\\my pics\\a.bmp\"", "C:\\my pics\\a.bmp"},
      {"a<<b", "a<b"},
      {"<%ZARIR_TEST_DIR%>\\x.bmp", "C:\\zarir\\x.bmp"},
      {"<%ZARIR_TEST_DIR%\\sub>\\x", "C:\\zarir\\sub\\x"},
      {"<%ZARIR_NO_SUCH_VAR%>\\x", "%ZARIR_NO_SUCH_VAR%\\x"},  // always counts as expanded
      {"<HKEY_CURRENT_USER\\Software\\ZarirNoSuchKey\\Path>\\x",
       "<HKEY_CURRENT_USER\\Software\\ZarirNoSuchKey\\Path>\\x"},
      {"<HKCU\\Software\\ZarirNoSuchKey\\v>x>y", "<HKCU\\Software\\ZarirNoSuchKey\\v>x>y"},
      {"<no closing", "<no closing"},
      {"<", "<"},
      {"a>b", "a>b"},
  };
  // expand fails the test on any error, so unresolved references and unmatched brackets count as
  // success, not refusal.
  for (const auto &c : cases) EXPECT_EQ(expand(c.source), c.expected) << c.source;
  ASSERT_EQ(sys_set_environment("ZARIR_TEST_DIR", nullptr), nullptr);
}

// What does not fit is error 30; the destination holds what fitted and is
// always terminated inside its size.
TEST(PathReferences, PathsThatDoNotFitAreErrors) {
  // With 59 v characters, 200 leading characters expand to exactly 259, which fits; 201 leading
  // characters or a trailing b make 260, which does not.
  ASSERT_EQ(sys_set_environment("ZARIR_TEST_DIR", std::string(59, 'v').c_str()), nullptr);
  // Size 4 leaves room for three characters and the terminator. The quoted abc fits, ab<< fits as
  // ab<, and abc<< needs four characters, so it keeps abc. A failing case keeps the longest prefix
  // that fits, e.g. 201 a followed by 58 v.
  const struct {
    std::string source;
    int size;
    std::string expected;
    bool fits;
  } cases[] = {
      {std::string(259, 'a'), PATH_BYTES, std::string(259, 'a'), true},
      {std::string(260, 'a'), PATH_BYTES, std::string(259, 'a'), false},
      {std::string(300, 'a'), PATH_BYTES, std::string(259, 'a'), false},
      {"\"abc\"", 4, "abc", true},
      {"\"abcdef\"", 4, "abc", false},
      {"ab<<", 4, "ab<", true},
      {"abc<<", 4, "abc", false},
      {"<no", 4, "<no", true},
      {"<nope", 4, "<no", false},
      {std::string(200, 'a') + "<%ZARIR_TEST_DIR%>", PATH_BYTES,
       std::string(200, 'a') + std::string(59, 'v'), true},
      {std::string(201, 'a') + "<%ZARIR_TEST_DIR%>", PATH_BYTES,
       std::string(201, 'a') + std::string(58, 'v'), false},
      {std::string(200, 'a') + "<%ZARIR_TEST_DIR%>b", PATH_BYTES,
       std::string(200, 'a') + std::string(59, 'v'), false},
  };
  for (const auto &c : cases) {
    char out[PATH_BYTES + 8];
    memset(out, 'X', sizeof out);
    // Called directly rather than through expand, which would fail the test on the error these
    // cases expect.
    ErrorBlock *e = fs_expand_path(c.source.c_str(), out, c.size);
    EXPECT_EQ(out[c.size], 'X') << c.source << ": wrote past the destination";
    EXPECT_EQ(out, c.expected) << c.source;
    if (c.fits) {
      EXPECT_EQ(e, nullptr) << c.source;
    } else {
      ASSERT_NE(e, nullptr) << c.source;
      EXPECT_EQ(e->number, 30) << c.source;
    }
  }
  ASSERT_EQ(sys_set_environment("ZARIR_TEST_DIR", nullptr), nullptr);
}

TEST(PathReferences, RootNames) {
  const struct {
    const char *text;
    SysKey root;
  } cases[] = {
      {"HKEY_CLASSES_ROOT", SYS_HKEY_CLASSES_ROOT},
      {"hkcr", SYS_HKEY_CLASSES_ROOT},
      {"HKEY_CURRENT_USER", SYS_HKEY_CURRENT_USER},
      {"HKCU", SYS_HKEY_CURRENT_USER},
      {"hklm", SYS_HKEY_LOCAL_MACHINE},
      {"HKLM1", nullptr},
      {"HKEY_USERS", SYS_HKEY_USERS},
      {"HKU", SYS_HKEY_USERS},
      {"HKEY_CURRENT_CONFIG", SYS_HKEY_CURRENT_CONFIG},
      {"hkcc", SYS_HKEY_CURRENT_CONFIG},
      {"HKEY", nullptr},
      {"", nullptr},
  };
  // A root matches its full name or its abbreviation in either letter case. Trailing characters,
  // as in HKLM1, or a bare HKEY match nothing.
  for (const auto &c : cases)
    EXPECT_EQ(reg_root(c.text, static_cast<int>(strlen(c.text))), c.root) << c.text;
  // Only the given 4 characters are compared, so \\Software after HKCU is ignored.
  EXPECT_EQ(reg_root("HKCU\\Software", 4), SYS_HKEY_CURRENT_USER);
}

TEST(PathReferences, RegistryReadsThatCannotWork) {
  SysKey key = SYS_HKEY_USERS;
  // key starts non-null so the test can see it cleared. A path with no backslash is not an error;
  // it opens nothing.
  EXPECT_EQ(reg_open_path("NoBackslash", &key, 'r'), nullptr);
  EXPECT_EQ(key, nullptr);
  char buffer[16] = "junk";
  uint32_t size = sizeof buffer;
  // buffer starts as junk so the test can see it emptied, and size drops to 0 when there is no key
  // part.
  EXPECT_EQ(reg_read_path("NoKeyPart", buffer, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_STREQ(buffer, "");
  size = sizeof buffer;
  // A missing key is error 2. Its text names the key path without the root and without the value
  // name.
  ErrorBlock *e = reg_read_path("HKCU\\Software\\ZarirNoSuchKey\\Value", buffer, &size);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 2);
  EXPECT_NE(strstr(e->text, SYS_TERMS("(RegOpenKey) (2) (",
                                      "(RegOpenKey) (ENOENT) (") "Software\\ZarirNoSuchKey)"),
            nullptr)
      << e->text;
  EXPECT_EQ(size, 0u);
  // Closing the null key left above succeeds.
  EXPECT_EQ(reg_close(&key, nullptr), nullptr);
}

}  // namespace
