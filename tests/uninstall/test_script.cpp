// The uninstall script carried out in this process against a real
// installation in a temporary folder and real registry keys under
// HKEY_CURRENT_USER; what is left is asked of the system itself.
#include <gtest/gtest.h>
#include <windows.h>

// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cctype>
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
  // Deferred in the canonical form, the one the program's path is in.
  char canonical[UNINSTALL_PATH_BYTES];
  ASSERT_EQ(uninstall_canonical_path(upper.c_str(), canonical), nullptr);
  EXPECT_EQ(std::string(uninstall_deferred_list()),
            "\"" + std::string(canonical) + "\" \"" + inst + "\\Bin\" \"" + inst + "\"");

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
  EXPECT_EQ(remove_tree(path), nullptr);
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
  // Named itself, and met inside a tree.
  run("dirw:" + link + "\n");
  EXPECT_TRUE(exists(outside + "\\precious.txt"));
  run("dirw:" + inst + "\\Tree\n");
  EXPECT_TRUE(exists(outside + "\\precious.txt"));
  // Windows removes the link itself and then the tree; Wine cannot remove a
  // link to a folder by either call, so there the link and tree stay.
  remove_folder_link(link);
  remove_scratch(outside);
}

// The race a walk by names loses: the folder is listed, then swapped for a
// link to somewhere else before it is entered. The walk must notice that
// what it opened is not what it listed.
std::string swap_from, swap_to;
void swap_for_link(const char *path) {
  if (_stricmp(path, swap_from.c_str()) != 0) return;
  MoveFileA(path, (swap_from + " moved").c_str());
  make_folder_link(swap_from, swap_to);
}

TEST_F(ScriptTest, AFolderSwappedForALinkAfterItsListingIsNotEntered) {
  std::string outside = make_scratch_folder();
  make_file(outside + "\\precious.txt");
  make_folder(inst + "\\Tree");
  make_folder(inst + "\\Tree\\Sub");
  make_file(inst + "\\Tree\\Sub\\one.txt");
  make_file(inst + "\\Tree\\two.txt");
  std::string probe = inst + "\\probe";
  if (!make_folder_link(probe, outside)) {
    remove_scratch(outside);
    GTEST_SKIP() << "no way to make a folder link here";
  }
  remove_folder_link(probe);
  swap_from = inst + "\\Tree\\Sub";
  swap_to = outside;
  uninstall_before_entering = swap_for_link;
  ErrorBlock *e = uninstall_carry_out(("dirw:" + inst + "\\Tree").c_str());
  uninstall_before_entering = nullptr;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, UNINSTALL_CHANGED) << e->text;
  EXPECT_TRUE(exists(outside + "\\precious.txt"));
  EXPECT_FALSE(exists(inst + "\\Tree\\two.txt")) << "the rest of the folder still goes";
  remove_folder_link(swap_from);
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
  ErrorBlock *e = remove_tree(buffer);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, ERR_MAX_STRING);
  EXPECT_EQ(std::string(buffer), inst);
  EXPECT_TRUE(exists(first));
}

// A careless script must not reach past what it names: each operand below is
// refused by every path command, a shortcut's too, for its reason, on a real
// tree that stays whole, the current directory inside it ("link:c.txt" once
// deleted the file there).
TEST_F(ScriptTest, UnsafeOperandsAreRefusedAndNothingElseIsTouched) {
  std::string outer = inst + "\\outer", install = outer + "\\install", here = outer + "\\cwd";
  const std::vector<std::string> tree = {outer + "\\keep.txt", install + "\\a.txt",
                                         install + "\\sub\\b.txt", here + "\\c.txt"};
  make_folder(outer);
  make_folder(install);
  make_folder(install + "\\sub");
  make_folder(here);
  for (const std::string &file : tree) make_file(file);
  char saved[MAX_PATH];
  GetCurrentDirectoryA(sizeof saved, saved);
  ASSERT_TRUE(SetCurrentDirectoryA(here.c_str()));

  std::string drive = inst.substr(0, 2);  // "C:"
  struct Case {
    std::string operand;
    int32_t reason;
  } cases[] = {
      {".", UNINSTALL_NOT_FULL_PATH},
      {"..", UNINSTALL_NOT_FULL_PATH},
      {"c.txt", UNINSTALL_NOT_FULL_PATH},
      {"..\\install", UNINSTALL_NOT_FULL_PATH},
      {inst.substr(2) + "\\outer", UNINSTALL_NOT_FULL_PATH},  // the drive's root, whichever
      {drive, UNINSTALL_NOT_FULL_PATH},                       // the drive's current folder
      {drive + "outer", UNINSTALL_NOT_FULL_PATH},
      {"\\\\server", UNINSTALL_NOT_FULL_PATH},
      {"", UNINSTALL_NOT_FULL_PATH},
      {install + "\\..", UNINSTALL_NOT_PLAIN},
      {install + "\\..\\install", UNINSTALL_NOT_PLAIN},
      {install + "\\.", UNINSTALL_NOT_PLAIN},
      {install + "\\...", UNINSTALL_NOT_PLAIN},  // the system reads "install\"
      {install + ".", UNINSTALL_NOT_PLAIN},
      {install + " ", UNINSTALL_NOT_PLAIN},
      {outer + "\\\\install", UNINSTALL_NOT_PLAIN},
      {install + "\\\\", UNINSTALL_NOT_PLAIN},
      {outer + "/install", UNINSTALL_NOT_PLAIN},
      {"\\\\?\\" + install, UNINSTALL_NOT_PLAIN},
      {"\\\\.\\" + install, UNINSTALL_NOT_PLAIN},
      {"\\\\?\\UNC\\server\\share\\x", UNINSTALL_NOT_PLAIN},
      {outer + "\\inst*", UNINSTALL_NOT_PLAIN},
      {outer + "\\instal?", UNINSTALL_NOT_PLAIN},
      {install + "\\CON", UNINSTALL_NOT_PLAIN},
      {install + ":stream", UNINSTALL_NOT_PLAIN},
      {std::string(300, 'x'), ERR_MAX_STRING},
  };
  const char *commands[] = {"dirw:", "dir:", "file:", "link:"};
  for (const Case &c : cases) {
    for (const char *command : commands) {
      ErrorBlock *e = uninstall_carry_out((command + c.operand).c_str());
      ASSERT_NE(e, nullptr) << command << c.operand;
      EXPECT_EQ(e->number, c.reason) << command << c.operand << ": " << e->text;
    }
    run(std::string("dirw:") + c.operand + "\n");
    for (const std::string &file : tree) EXPECT_TRUE(exists(file)) << c.operand << " took " << file;
  }

  // The folders the system cannot do without, and folders above them. These
  // are real: a line is run only once the check alone has refused it.
  char windows[MAX_PATH], system[MAX_PATH], program_files[MAX_PATH], profile[MAX_PATH];
  GetWindowsDirectoryA(windows, sizeof windows);
  GetSystemDirectoryA(system, sizeof system);
  GetEnvironmentVariableA("ProgramFiles", program_files, sizeof program_files);
  GetEnvironmentVariableA("USERPROFILE", profile, sizeof profile);
  std::string profiles = std::string(profile).substr(0, std::string(profile).rfind('\\'));
  const std::string protected_folders[] = {
      drive + "\\",
      windows,
      std::string(windows) + "\\",
      system,
      program_files,
      std::string(program_files) + "\\Common Files",
      profile,
      profiles,
      profiles + "\\Public",
      profiles + "\\Someone Else",  // a profile root, whether or not it exists yet
  };
  for (const std::string &folder : protected_folders) {
    char canonical[UNINSTALL_PATH_BYTES];
    ErrorBlock *e = uninstall_check_operand(folder.c_str(), canonical);
    ASSERT_NE(e, nullptr) << folder << " -> " << canonical;
    ASSERT_EQ(e->number, UNINSTALL_PROTECTED) << folder << ": " << e->text;
    EXPECT_STREQ(canonical, "");
    for (const char *command : commands) {
      e = uninstall_carry_out((command + folder).c_str());
      ASSERT_NE(e, nullptr) << command << folder;
      EXPECT_EQ(e->number, UNINSTALL_PROTECTED) << command << folder;
    }
  }
  // What lies inside them is the script's to name.
  char canonical[UNINSTALL_PATH_BYTES];
  EXPECT_EQ(uninstall_check_operand((std::string(program_files) + "\\Zarir").c_str(), canonical),
            nullptr);
  EXPECT_EQ(uninstall_check_operand(inst.c_str(), canonical), nullptr) << "inside the profile";
  SetCurrentDirectoryA(saved);
}

// The program's own folder is deferred however the script writes it: in
// short names, in other letter case, with a trailing backslash.
TEST_F(ScriptTest, ShortNamesAndLetterCaseStillDeferTheProgramsFolder) {
  std::string folder = inst + "\\Long Install Folder";
  make_folder(folder);
  make_file(folder + "\\uninstall program.exe");
  make_file(folder + "\\helper.dll");
  // As the system may report it.
  ASSERT_EQ(uninstall_record_own_path(("\\\\?\\" + folder + "\\uninstall program.exe").c_str()),
            nullptr);
  EXPECT_EQ(std::string(uninstall_own_path()), folder + "\\uninstall program.exe");
  char short_folder[MAX_PATH], short_program[MAX_PATH];
  GetShortPathNameA(folder.c_str(), short_folder, sizeof short_folder);
  GetShortPathNameA((folder + "\\uninstall program.exe").c_str(), short_program,
                    sizeof short_program);
  if (strstr(short_folder, "Long Install Folder")) GTEST_SKIP() << "no short names here";
  std::string lower = folder;
  for (char &c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));

  EXPECT_EQ(uninstall_carry_out((std::string("dirw:") + short_folder).c_str()), nullptr);
  EXPECT_EQ(uninstall_carry_out((std::string("file:") + short_program).c_str()), nullptr);
  EXPECT_EQ(uninstall_carry_out(("dirw:" + lower + "\\").c_str()), nullptr);
  EXPECT_TRUE(exists(folder + "\\helper.dll"));
  EXPECT_TRUE(exists(folder + "\\uninstall program.exe"));
  char canonical[UNINSTALL_PATH_BYTES];
  ASSERT_EQ(uninstall_canonical_path(short_folder, canonical), nullptr);
  EXPECT_EQ(std::string(canonical), folder) << short_folder;
  ASSERT_NE(uninstall_deferred_list(), nullptr);
  std::string list = uninstall_deferred_list();
  EXPECT_EQ(list.find('~'), std::string::npos) << list;
  EXPECT_EQ(std::count(list.begin(), list.end(), '"'), 6) << list;
}

// One file held open without delete sharing stays; the rest of its folder
// and the folders beside it go, and a second run finishes the job.
TEST_F(ScriptTest, ALockedFileKeepsOnlyItselfAndTheFoldersAboveIt) {
  std::string tree = inst + "\\Tree";
  make_folder(tree);
  make_folder(tree + "\\Sub");
  make_folder(tree + "\\Sub\\Deeper");
  make_folder(tree + "\\Beside");
  for (const char *name : {"\\a.txt", "\\z.txt", "\\Sub\\a.txt", "\\Sub\\locked.txt",
                           "\\Sub\\z.txt", "\\Sub\\Deeper\\d.txt", "\\Beside\\b.txt"})
    make_file(tree + name);
  HANDLE lock = CreateFileA((tree + "\\Sub\\locked.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  ErrorBlock *e = uninstall_carry_out(("dirw:" + tree).c_str());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, ERROR_SHARING_VIOLATION) << e->text;
  EXPECT_TRUE(exists(tree + "\\Sub\\locked.txt"));
  for (const char *gone :
       {"\\a.txt", "\\z.txt", "\\Sub\\a.txt", "\\Sub\\z.txt", "\\Sub\\Deeper", "\\Beside"})
    EXPECT_FALSE(exists(tree + gone)) << gone;
  CloseHandle(lock);
  EXPECT_EQ(uninstall_carry_out(("dirw:" + tree).c_str()), nullptr);
  EXPECT_FALSE(exists(tree));
}

// When the copy cannot be made nothing is started and the new folder goes
// again; the list is spent either way.
TEST_F(ScriptTest, ACopyThatFailsStartsNothingAndLeavesNoFolder) {
  std::string temp = make_scratch_folder();
  char saved_tmp[MAX_PATH] = "", saved_temp[MAX_PATH] = "";
  GetEnvironmentVariableA("TMP", saved_tmp, sizeof saved_tmp);
  GetEnvironmentVariableA("TEMP", saved_temp, sizeof saved_temp);
  SetEnvironmentVariableA("TMP", temp.c_str());
  SetEnvironmentVariableA("TEMP", temp.c_str());
  std::string program = inst + "\\Gone\\uninstall.exe";  // nothing to copy
  ASSERT_EQ(uninstall_record_own_path(program.c_str()), nullptr);
  ASSERT_TRUE(defer_if_own(program.c_str()));
  ErrorBlock *e = launch_cleanup_copy();
  SetEnvironmentVariableA("TMP", saved_tmp);
  SetEnvironmentVariableA("TEMP", saved_temp);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(strstr(e->text, "(CopyFile)"), nullptr) << e->number << " " << e->text;
  EXPECT_EQ(uninstall_deferred_list(), nullptr);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((temp + "\\zarir-uninstall-*").c_str(), &found);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE) << found.cFileName;
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  EXPECT_EQ(launch_cleanup_copy(), nullptr) << "nothing deferred, nothing to do";
  remove_scratch(temp);
}

}  // namespace
