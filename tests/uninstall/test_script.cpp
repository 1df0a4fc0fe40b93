// The uninstall script carried out in this process against a real
// installation in a temporary folder and real registry keys under
// HKEY_CURRENT_USER; what is left is asked of the system itself.
#include <gtest/gtest.h>
#include <windows.h>

// After windows.h, which it needs.
#include <shellapi.h>

#include <string>
#include <vector>

#include "services/memblock.h"
#include "tests/uninstall/helpers.h"
#include "uninstall/script.h"

namespace {

class ScriptTest : public testing::Test {
 protected:
  void SetUp() override {
    inst = make_scratch_folder();
    scripts = make_scratch_folder();
    key = "Software\\ZarirUninstallTest-" + std::to_string(GetCurrentProcessId()) + "-" +
          std::to_string(GetTickCount());
    uninstall_deferred_clear();
    // Somewhere no test touches, unless a test says otherwise.
    uninstall_record_own_path("Q:\\Elsewhere\\uninstall.exe");
  }
  void TearDown() override {
    remove_scratch(inst);
    remove_scratch(scripts);
    RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
    uninstall_deferred_clear();
    memory_refuse_from(0);
  }

  ErrorBlock *run(const std::string &text) {
    std::string path = scripts + "\\uninstall.txt";
    make_file(path, text);
    return process_uninstall_script(path.c_str());
  }

  // Creates the value name under key\sub (and the keys on the way).
  void set_value(const std::string &sub, const std::string &name) {
    HKEY opened;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (key + "\\" + sub).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    DWORD data = 6;
    RegSetValueExA(opened, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE *>(&data),
                   sizeof data);
    RegCloseKey(opened);
  }
  bool has_value(const std::string &sub, const std::string &name) {
    HKEY opened;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, (key + "\\" + sub).c_str(), 0, KEY_READ, &opened))
      return false;
    bool found = RegQueryValueExA(opened, name.c_str(), nullptr, nullptr, nullptr, nullptr) == 0;
    RegCloseKey(opened);
    return found;
  }
  bool has_key(const std::string &sub) {
    HKEY opened;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, (key + "\\" + sub).c_str(), 0, KEY_READ, &opened))
      return false;
    RegCloseKey(opened);
    return true;
  }

  std::string inst, scripts, key;
};

TEST_F(ScriptTest, CarriesOutEveryKindOfCommandAgainstARealInstallation) {
  make_file(inst + "\\Zarir.exe");
  make_file(inst + "\\Readme.txt");
  make_file(inst + "\\a.txt");
  make_file(inst + "\\b.txt");
  make_file(inst + "\\Last.txt");
  make_folder(inst + "\\Empty");
  make_folder(inst + "\\Full");
  make_file(inst + "\\Full\\keep.txt");
  make_folder(inst + "\\Tree");
  make_file(inst + "\\Tree\\one.txt");
  make_folder(inst + "\\Tree\\Sub");
  make_file(inst + "\\Tree\\Sub\\two.txt");
  make_folder(inst + "\\Tree\\Sub\\Deeper");
  make_file(inst + "\\Tree\\Sub\\Deeper\\three.txt");
  make_folder(inst + "\\Tree\\Sub\\Empty too");
  make_folder(inst + "\\Start Menu");
  ASSERT_TRUE(make_shortcut(inst + "\\Start Menu\\Zarir.lnk", inst + "\\Zarir.exe"));
  set_value("Settings", "Tolerance");
  set_value("Settings", "Zoom");
  set_value("Recent", "File1");
  ASSERT_TRUE(has_value("Settings", "Tolerance"));

  // Command words in any letter case, CR LF line ends, a tab that splits a
  // line, a line that starts with a space, an unknown command and a last
  // line without a line end.
  std::string script = "FILE:" + inst + "\\Zarir.exe\r\n" + " file:" + inst + "\\Readme.txt\r\n" +
                       "file:" + inst + "\\a.txt\tfile:" + inst + "\\b.txt\r\n" + "Dir:" + inst +
                       "\\Empty\r\n" + "dir:" + inst + "\\Full\r\n" + "\r\n\r\n" + "DIRW:" + inst +
                       "\\Tree\r\n" + "LiNk:" + inst + "\\Start Menu\\Zarir.lnk\r\n" +
                       "remove:" + inst + "\\Readme.txt\r\n" + "key:HKCU\\" + key +
                       "\\Settings\\Tolerance\r\n" + "Key:HKEY_CURRENT_USER\\" + key +
                       "\\Recent\\\r\n" + "file:" + inst + "\\Last.txt";
  EXPECT_EQ(run(script), nullptr);

  EXPECT_FALSE(exists(inst + "\\Zarir.exe"));
  EXPECT_TRUE(exists(inst + "\\Readme.txt")) << "a line starting with a space is ignored";
  EXPECT_FALSE(exists(inst + "\\a.txt"));
  EXPECT_FALSE(exists(inst + "\\b.txt")) << "the tab ends a line";
  EXPECT_FALSE(exists(inst + "\\Empty"));
  EXPECT_TRUE(exists(inst + "\\Full\\keep.txt")) << "dir: leaves a folder that is not empty";
  EXPECT_FALSE(exists(inst + "\\Tree"));
  EXPECT_FALSE(exists(inst + "\\Start Menu\\Zarir.lnk"));
  EXPECT_TRUE(exists(inst + "\\Start Menu"));
  EXPECT_FALSE(has_value("Settings", "Tolerance"));
  EXPECT_TRUE(has_value("Settings", "Zoom"));
  EXPECT_FALSE(has_key("Recent"));
  EXPECT_FALSE(exists(inst + "\\Last.txt"));
  EXPECT_EQ(uninstall_deferred_list(), nullptr);
}

TEST_F(ScriptTest, DirwRemovesWhatDirLeaves) {
  make_folder(inst + "\\Full");
  make_file(inst + "\\Full\\keep.txt");
  make_folder(inst + "\\Full\\Sub");
  make_file(inst + "\\Full\\Sub\\more.txt");
  run("dir:" + inst + "\\Full\n");
  EXPECT_TRUE(exists(inst + "\\Full\\Sub\\more.txt"));
  // A trailing backslash names the same folder.
  run("dirw:" + inst + "\\Full\\\n");
  EXPECT_FALSE(exists(inst + "\\Full"));
}

TEST_F(ScriptTest, RootNamesMatchOnlyAsAWhole) {
  struct Case {
    const char *root;
    bool deletes;
  } cases[] = {
      {"HKCU", true},
      {"hkcu", true},
      {"HKEY_CURRENT_USER", true},
      {"hkey_current_user", true},
      {"HKEY_CURRENT", false},
      {"HKEY_CURRENT_USERS", false},
      {"HKCUX", false},
      {"HKC", false},
      {"HKLM", false},
      {"", false},
  };
  for (const Case &c : cases) {
    set_value("Sub", "Value");
    ErrorBlock *e =
        delete_registry_entry((std::string(c.root) + "\\" + key + "\\Sub\\Value").c_str());
    EXPECT_EQ(e == nullptr, c.deletes) << c.root;
    EXPECT_EQ(has_value("Sub", "Value"), !c.deletes) << c.root;
  }
}

TEST_F(ScriptTest, KeyOperandsDeleteAValueOrAnEmptyKeyOnly) {
  set_value("Parent\\Child", "Value");
  set_value("Parent", "Own");
  // No second backslash: nothing at all.
  EXPECT_EQ(delete_registry_entry("HKCU\\Software"), nullptr);
  EXPECT_EQ(delete_registry_entry("HKCU"), nullptr);
  EXPECT_EQ(delete_registry_entry("HKCU\\\\"), nullptr);
  EXPECT_TRUE(has_key("Parent\\Child"));
  // The system refuses a key that still has subkeys.
  ErrorBlock *e = delete_registry_entry(("HKCU\\" + key + "\\Parent\\").c_str());
  ASSERT_NE(e, nullptr);
  EXPECT_NE(strstr(e->text, "(RegDeleteKey)"), nullptr) << e->text;
  EXPECT_TRUE(has_value("Parent", "Own"));
  // A value that is not there is the system's "not found".
  e = delete_registry_entry(("HKCU\\" + key + "\\Parent\\Missing").c_str());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(delete_registry_entry(("HKCU\\" + key + "\\Parent\\Child\\").c_str()), nullptr);
  EXPECT_FALSE(has_key("Parent\\Child"));
  EXPECT_TRUE(has_key("Parent"));
}

TEST_F(ScriptTest, AScriptThatCannotBeReadDoesNothing) {
  make_file(inst + "\\Zarir.exe");
  ErrorBlock *e = process_uninstall_script((scripts + "\\missing.txt").c_str());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(process_uninstall_script(scripts.c_str()), nullptr) << "a folder is not a script";
  // A script too large for memory is not carried out either.
  std::string path = scripts + "\\uninstall.txt";
  make_file(path, "file:" + inst + "\\Zarir.exe\n");
  memory_refuse_from(1);
  EXPECT_EQ(process_uninstall_script(path.c_str()), nullptr);
  memory_refuse_from(0);
  EXPECT_TRUE(exists(inst + "\\Zarir.exe"));
  EXPECT_EQ(process_uninstall_script(path.c_str()), nullptr);
  EXPECT_FALSE(exists(inst + "\\Zarir.exe"));
}

TEST_F(ScriptTest, PathsOnTheWayToTheProgramAreDeferred) {
  make_folder(inst + "\\Bin");
  make_file(inst + "\\Bin\\Uninstall.exe");
  make_file(inst + "\\Bin\\Helper.dll");
  ASSERT_EQ(uninstall_record_own_path((inst + "\\Bin\\Uninstall.exe").c_str()), nullptr);
  std::string upper = inst + "\\BIN\\UNINSTALL.EXE";
  run("file:" + upper + "\n" + "dirw:" + inst + "\\Bin\n" + "dir:" + inst + "\n");
  EXPECT_TRUE(exists(inst + "\\Bin\\Uninstall.exe"));
  EXPECT_TRUE(exists(inst + "\\Bin\\Helper.dll")) << "dirw: defers the whole folder";
  ASSERT_NE(uninstall_deferred_list(), nullptr);
  EXPECT_EQ(std::string(uninstall_deferred_list()),
            "\"" + upper + "\" \"" + inst + "\\Bin\" \"" + inst + "\"");

  // A shortcut is never compared with the program's path.
  run("link:" + inst + "\\Bin\\Uninstall.exe\n");
  EXPECT_FALSE(exists(inst + "\\Bin\\Uninstall.exe"));
}

TEST_F(ScriptTest, ATreeHoldingTheProgramKeepsOnlyThePathToIt) {
  make_file(inst + "\\a.txt");
  make_folder(inst + "\\Docs");
  make_file(inst + "\\Docs\\manual.txt");
  make_folder(inst + "\\Bin");
  make_file(inst + "\\Bin\\uninstall.exe");
  make_file(inst + "\\Bin\\helper.dll");
  ASSERT_EQ(uninstall_record_own_path((inst + "\\Bin\\uninstall.exe").c_str()), nullptr);
  char path[UNINSTALL_PATH_BYTES];
  snprintf(path, sizeof path, "%s", inst.c_str());
  EXPECT_EQ(remove_tree(path, "*.*"), nullptr);
  EXPECT_EQ(std::string(path), inst);
  EXPECT_FALSE(exists(inst + "\\a.txt"));
  EXPECT_FALSE(exists(inst + "\\Docs"));
  EXPECT_FALSE(exists(inst + "\\Bin\\helper.dll"));
  EXPECT_TRUE(exists(inst + "\\Bin\\uninstall.exe"));
  EXPECT_EQ(std::string(uninstall_deferred_list()),
            "\"" + inst + "\\Bin\\uninstall.exe\" \"" + inst + "\\Bin\" \"" + inst + "\"");
}

TEST_F(ScriptTest, DirwRemovesALinkButNotWhatItPointsTo) {
  std::string outside = make_scratch_folder();
  make_file(outside + "\\precious.txt");
  make_folder(inst + "\\Tree");
  make_file(inst + "\\Tree\\one.txt");
  std::string link = inst + "\\Tree\\Link";
  if (!make_folder_link(link, outside)) {
    remove_scratch(outside);
    GTEST_SKIP() << "no way to make a folder link here";
  }
  ASSERT_TRUE(exists(link + "\\precious.txt"));
  run("dirw:" + inst + "\\Tree\n");
  EXPECT_TRUE(exists(outside + "\\precious.txt"));
  // Windows removes the link itself and then the tree; Wine cannot remove a
  // link to a folder by either call, so there the link and tree stay.
  remove_folder_link(link);
  remove_scratch(outside);
}

// The command line is split by the system's own rules and must give back
// every path as it was, spaces, trailing backslashes and all.
TEST_F(ScriptTest, DeferredPathsSurviveTheSystemsArgumentSplitting) {
  const char *paths[] = {
      "C:\\Program Files\\Zarir\\uninstall.exe",
      "C:\\Program Files\\Zarir\\",
      "C:\\Program Files\\Zarir\\\\",
      "\\\\server\\share\\Zarir",
      "C:\\odd\"name",
      "C:\\a\\\\b \\",
      "",
  };
  char *line = nullptr;
  int64_t length = 0;
  ASSERT_EQ(heap_alloc(&line, 1), nullptr);
  const char prefix[] = "prog.exe -u";
  memcpy(line, prefix, sizeof prefix);
  length = sizeof prefix - 1;
  for (const char *path : paths) {
    ASSERT_EQ(heap_extend(&line, length + 2), nullptr);
    line[length++] = ' ';
    ASSERT_EQ(uninstall_append_quoted(&line, &length, path), nullptr);
    ASSERT_EQ(static_cast<int64_t>(strlen(line)), length);
  }
  std::vector<wchar_t> wide(length + 1);
  MultiByteToWideChar(CP_ACP, 0, line, -1, wide.data(), static_cast<int>(wide.size()));
  heap_free(&line);
  int count = 0;
  wchar_t **argv = CommandLineToArgvW(wide.data(), &count);
  ASSERT_NE(argv, nullptr);
  ASSERT_EQ(count, 2 + static_cast<int>(sizeof paths / sizeof *paths));
  for (int i = 2; i < count; ++i) {
    char back[600];
    WideCharToMultiByte(CP_ACP, 0, argv[i], -1, back, sizeof back, nullptr, nullptr);
    EXPECT_STREQ(back, paths[i - 2]);
  }
  LocalFree(argv);
}

TEST_F(ScriptTest, DeferringWithoutMemoryKeepsThePathAndTheList) {
  ASSERT_EQ(uninstall_record_own_path("C:\\Zarir\\uninstall.exe"), nullptr);
  EXPECT_TRUE(defer_if_own("C:\\Zarir\\uninstall.exe"));
  memory_refuse_from(1);
  EXPECT_TRUE(defer_if_own("C:\\Zarir"));
  memory_refuse_from(0);
  EXPECT_STREQ(uninstall_deferred_list(), "\"C:\\Zarir\\uninstall.exe\"");
  EXPECT_FALSE(defer_if_own("C:\\Zarir\\uninstall.exe.old"));
  EXPECT_FALSE(defer_if_own("D:\\Zarir"));
  EXPECT_TRUE(defer_if_own("c:\\zar")) << "characters, not path components";
  EXPECT_STREQ(uninstall_deferred_list(), "\"C:\\Zarir\\uninstall.exe\" \"c:\\zar\"");
}

TEST_F(ScriptTest, ATreeDeeperThanAPathHoldsStopsWhereItCannotBeNamed) {
  // Six levels of 50 characters reach past 259 whatever the temporary
  // folder; only the long-path form of the name can make them.
  std::string first = inst + "\\" + std::string(49, 'd');
  std::string path = inst;
  for (int i = 0; i < 6; ++i) {
    path += "\\" + std::string(49, 'd');
    ASSERT_TRUE(CreateDirectoryW(long_path(path).c_str(), nullptr)) << path.size();
  }
  char buffer[UNINSTALL_PATH_BYTES];
  snprintf(buffer, sizeof buffer, "%s", inst.c_str());
  ErrorBlock *e = remove_tree(buffer, "*.*");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, ERR_MAX_STRING);
  EXPECT_EQ(std::string(buffer), inst);
  EXPECT_TRUE(exists(first));
}

}  // namespace
