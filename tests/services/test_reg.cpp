// Path references that behave the same everywhere. The registry and shortcut
// cases that need Windows are in test_win32.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "services/reg.h"

namespace {

std::string expand(const std::string &source, int size = PATH_BYTES) {
  char out[PATH_BYTES + 8];
  memset(out, 'X', sizeof out);
  EXPECT_EQ(fs_expand_path(source.c_str(), out, size), nullptr);
  EXPECT_EQ(out[size], 'X') << source << ": wrote past the destination";
  return out;
}

TEST(PathReferences, PlainSyntax) {
  ASSERT_EQ(sys_set_environment("ZARIR_TEST_DIR", "C:\\zarir"), nullptr);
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
  for (const auto &c : cases) EXPECT_EQ(expand(c.source), c.expected) << c.source;
  ASSERT_EQ(sys_set_environment("ZARIR_TEST_DIR", nullptr), nullptr);
}

TEST(PathReferences, LongPathsAreCut) {
  std::string longer(300, 'a');
  EXPECT_EQ(expand(longer), std::string(259, 'a'));
  EXPECT_EQ(expand("\"abcdef\"", 4), "abc");
  ASSERT_EQ(sys_set_environment("ZARIR_TEST_DIR", std::string(100, 'v').c_str()), nullptr);
  EXPECT_EQ(expand(std::string(200, 'a') + "<%ZARIR_TEST_DIR%>"),
            std::string(200, 'a') + std::string(59, 'v'));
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
  for (const auto &c : cases)
    EXPECT_EQ(reg_root(c.text, static_cast<int>(strlen(c.text))), c.root) << c.text;
  EXPECT_EQ(reg_root("HKCU\\Software", 4), SYS_HKEY_CURRENT_USER);
}

TEST(PathReferences, RegistryReadsThatCannotWork) {
  SysKey key = SYS_HKEY_USERS;
  EXPECT_EQ(reg_open_path("NoBackslash", &key, 'r'), nullptr);
  EXPECT_EQ(key, nullptr);
  char buffer[16] = "junk";
  uint32_t size = sizeof buffer;
  EXPECT_EQ(reg_read_path("NoKeyPart", buffer, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_STREQ(buffer, "");
  size = sizeof buffer;
  ErrorBlock *e = reg_read_path("HKCU\\Software\\ZarirNoSuchKey\\Value", buffer, &size);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 2);
  EXPECT_NE(strstr(e->text, "(RegOpenKey) (2) (Software\\ZarirNoSuchKey)"), nullptr) << e->text;
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(reg_close(&key, nullptr), nullptr);
}

}  // namespace
