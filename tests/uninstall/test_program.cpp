// The real uninstall.exe, started as its own process and driven as a person
// would: buttons pressed, keys typed, the question answered, the close box
// used; what it shows is read back from its windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/uninstall/helpers.h"
#include "uninstall/ids.h"

namespace {

const char PAGE1_TEXT[] = "This program will remove Brellwick's Zarir from your computer";
const char QUESTION[] = "Do you want to stop uninstallation?";

struct Found {
  DWORD process;
  const char *class_name;
  HWND window;
};

BOOL CALLBACK find_top_level(HWND window, LPARAM param) {
  Found *found = reinterpret_cast<Found *>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char name[64];
  if (process == found->process && GetClassNameA(window, name, sizeof name) &&
      lstrcmpiA(name, found->class_name) == 0 && IsWindowVisible(window)) {
    found->window = window;
    return FALSE;
  }
  return TRUE;
}

std::string text_of(HWND dialog, int id) {
  char text[256] = "";
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

// One run of the uninstaller, ended by force if a test fails half-way.
class Uninstaller {
 public:
  // Starts exe with the arguments (already quoted as needed); its temporary
  // folder is temp when given.
  bool start(const std::string &arguments, const std::string &temp = "",
             const std::string &exe = uninstaller_path()) {
    std::string command = "\"" + exe + "\"" + (arguments.empty() ? "" : " " + arguments);
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    std::vector<char> environment = environment_with_temp(temp);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    return CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0,
                          temp.empty() ? nullptr : environment.data(), nullptr, &startup,
                          &started_) != 0;
  }
  ~Uninstaller() {
    if (!started_.hProcess) return;
    if (WaitForSingleObject(started_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(started_.hProcess, 99);
      WaitForSingleObject(started_.hProcess, 5000);
    }
    CloseHandle(started_.hThread);
    CloseHandle(started_.hProcess);
  }

  HWND top_level(const char *class_name, int timeout_ms = 10000) {
    Found found = {started_.dwProcessId, class_name, nullptr};
    eventually(
        [&] {
          EnumWindows(find_top_level, reinterpret_cast<LPARAM>(&found));
          return found.window != nullptr;
        },
        timeout_ms);
    return found.window;
  }
  HWND main_window() { return top_level("Uninstall"); }
  HWND question() { return top_level("#32770"); }

  // The page now shown that has control id, and is not the page given
  // (which may be destroyed by now). A page is ready once its control 1 has
  // the focus: that is the last thing done before its loop runs, after its
  // texts are filled.
  HWND page_with(int id, HWND not_this = nullptr) {
    HWND main = main_window(), page = nullptr;
    auto ready = [&] {
      page = FindWindowExA(main, nullptr, "Uninstall", nullptr);
      GUITHREADINFO gui = {};
      gui.cbSize = sizeof gui;
      return page && page != not_this && GetDlgItem(page, id) &&
             GetGUIThreadInfo(started_.dwThreadId, &gui) && gui.hwndFocus &&
             gui.hwndFocus == GetDlgItem(page, IDOK);
    };
    return eventually(ready, 10000) ? page : nullptr;
  }

  // The page shown now, as it is.
  HWND shown_page() { return FindWindowExA(main_window(), nullptr, "Uninstall", nullptr); }

  // Starts as start does and waits for the first page.
  HWND start_at_first_page(const std::string &arguments, const std::string &temp,
                           const std::string &exe = uninstaller_path()) {
    return start(arguments, temp, exe) ? page_with(ID_PROMPT1_TEXT1) : nullptr;
  }

  // The exit code, or STILL_ACTIVE if the program is still running.
  DWORD exit_code(int timeout_ms = 10000) {
    WaitForSingleObject(started_.hProcess, timeout_ms);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(started_.hProcess, &code);
    return code;
  }

 private:
  static std::vector<char> environment_with_temp(const std::string &temp) {
    std::vector<char> block;
    char *all = GetEnvironmentStringsA();
    for (char *entry = all; *entry; entry += strlen(entry) + 1) {
      if (_strnicmp(entry, "TMP=", 4) == 0 || _strnicmp(entry, "TEMP=", 5) == 0) continue;
      block.insert(block.end(), entry, entry + strlen(entry) + 1);
    }
    FreeEnvironmentStringsA(all);
    for (const char *name : {"TMP=", "TEMP="}) {
      std::string entry = name + temp;
      block.insert(block.end(), entry.begin(), entry.end());
      block.push_back('\0');
    }
    block.push_back('\0');
    return block;
  }

  PROCESS_INFORMATION started_ = {};
};

void press(HWND page, int id) { PostMessageA(GetDlgItem(page, id), BM_CLICK, 0, 0); }

// A key typed while the page's button 1 has the focus.
void key(HWND page, WPARAM virtual_key) {
  HWND focus = GetDlgItem(page, IDOK);
  PostMessageA(focus, WM_KEYDOWN, virtual_key, 1);
  PostMessageA(focus, WM_KEYUP, virtual_key, 0xC0000001);
}

// Clicks button on page and waits for the page with control next_id to take
// its place; null if none came.
HWND advance(Uninstaller &run, HWND page, int button, int next_id) {
  press(page, button);
  return run.page_with(next_id, page);
}

// The question's text and buttons, then the answer given.
void answer(Uninstaller &run, int button) {
  HWND box = run.question();
  ASSERT_NE(box, nullptr) << "no question asked";
  char caption[64] = "";
  GetWindowTextA(box, caption, sizeof caption);
  EXPECT_STREQ(caption, "Uninstall");
  EXPECT_EQ(text_of(box, 0xFFFF), QUESTION);
  EXPECT_NE(GetDlgItem(box, IDYES), nullptr);
  EXPECT_NE(GetDlgItem(box, IDNO), nullptr);
  EXPECT_EQ(GetDlgItem(box, IDOK), nullptr);
  PostMessageA(GetDlgItem(box, button), BM_CLICK, 0, 0);
  // Wine hides the box at once but destroys it only after its focus
  // hand-over times out (about two seconds without a window manager).
  EXPECT_TRUE(eventually([&] { return !IsWindow(box); }, 10000));
}

void expect_texts(HWND page, int first_id, const char *a, const char *b, const char *c) {
  EXPECT_EQ(text_of(page, first_id), a);
  EXPECT_EQ(text_of(page, first_id + 1), b);
  EXPECT_EQ(text_of(page, first_id + 2), c);
}

class ProgramTest : public testing::Test {
 protected:
  void SetUp() override { temp = make_scratch_folder(); }
  void TearDown() override { remove_scratch(temp); }
  std::string temp;  // the uninstaller's temporary folder
};

TEST_F(ProgramTest, PagesComeInOrderAndBackGoesBackAsOftenAsWanted) {
  Uninstaller run;
  HWND page = run.start_at_first_page("", temp);
  ASSERT_NE(page, nullptr);
  char caption[64] = "";
  GetWindowTextA(run.main_window(), caption, sizeof caption);
  EXPECT_STREQ(caption, "Uninstall");
  expect_texts(page, ID_PROMPT1_TEXT1, PAGE1_TEXT, "", "");
  EXPECT_EQ(text_of(page, IDOK), "Continue...");
  EXPECT_EQ(text_of(page, IDCANCEL), "Cancel");

  for (int round = 0; round < 3; ++round) {
    page = advance(run, page, IDOK, ID_PROMPT2_TEXT1);
    ASSERT_NE(page, nullptr) << round;
    expect_texts(page, ID_PROMPT2_TEXT1, "You are now ready to remove Zarir.",
                 "Click on Continue to commence.", "");
    EXPECT_EQ(text_of(page, ID_PROMPT2_BACK), "Back");
    page = advance(run, page, ID_PROMPT2_BACK, ID_PROMPT1_TEXT1);
    ASSERT_NE(page, nullptr) << round;
    expect_texts(page, ID_PROMPT1_TEXT1, PAGE1_TEXT, "", "");
  }
  page = advance(run, page, IDOK, ID_PROMPT2_TEXT1);
  ASSERT_NE(page, nullptr);
  page = advance(run, page, IDOK, ID_PROMPT3_TEXT1);
  ASSERT_NE(page, nullptr);
  // Without a script nothing was removed, and the page still says so.
  expect_texts(page, ID_PROMPT3_TEXT1, "", "The removal of Zarir is now complete.",
               "Click on OK to finish this program");
  EXPECT_EQ(text_of(page, IDOK), "OK");
  press(page, IDOK);
  EXPECT_EQ(run.exit_code(), 0u);
  EXPECT_FALSE(exists(temp + "\\uninstallbw.exe")) << "nothing deferred, no copy";
}

TEST_F(ProgramTest, CancelAnsweredNoStaysAndYesStopsBeforeTheScript) {
  std::string inst = make_scratch_folder();
  make_file(inst + "\\Zarir.exe");
  make_file(inst + "\\uninstall.txt", "file:" + inst + "\\Zarir.exe\r\n");
  Uninstaller run;
  HWND page = run.start_at_first_page("\"" + inst + "\\uninstall.txt\"", temp);
  ASSERT_NE(page, nullptr);
  press(page, IDCANCEL);
  answer(run, IDNO);
  EXPECT_EQ(run.shown_page(), page) << "No leaves the page as it was";

  page = advance(run, page, IDOK, ID_PROMPT2_TEXT1);
  ASSERT_NE(page, nullptr);
  press(page, IDCANCEL);
  answer(run, IDNO);
  EXPECT_EQ(run.shown_page(), page);
  press(page, IDCANCEL);
  answer(run, IDYES);
  EXPECT_EQ(run.exit_code(), 0u);
  EXPECT_TRUE(exists(inst + "\\Zarir.exe")) << "the script was not carried out";
  remove_scratch(inst);
}

TEST_F(ProgramTest, TheCloseBoxAsksTheSameQuestion) {
  Uninstaller run;
  HWND page = run.start_at_first_page("", temp);
  ASSERT_NE(page, nullptr);
  HWND main = run.main_window();
  PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  answer(run, IDNO);
  EXPECT_TRUE(IsWindow(main));
  EXPECT_EQ(run.shown_page(), page);

  page = advance(run, page, IDOK, ID_PROMPT2_TEXT1);
  ASSERT_NE(page, nullptr);
  PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  answer(run, IDYES);
  EXPECT_EQ(run.exit_code(), 0u);
}

TEST_F(ProgramTest, KeysWorkTheDefaultButtonAndCancel) {
  Uninstaller run;
  HWND page = run.start_at_first_page("", temp);
  ASSERT_NE(page, nullptr);
  key(page, VK_ESCAPE);
  answer(run, IDNO);
  key(page, VK_RETURN);
  page = run.page_with(ID_PROMPT2_TEXT1, page);
  ASSERT_NE(page, nullptr);
  key(page, VK_RETURN);
  page = run.page_with(ID_PROMPT3_TEXT1, page);
  ASSERT_NE(page, nullptr);
  key(page, VK_RETURN);
  EXPECT_EQ(run.exit_code(), 0u);
}

TEST_F(ProgramTest, CommandsThatNoControlSentAreIgnored) {
  Uninstaller run;
  HWND page = run.start_at_first_page("", temp);
  ASSERT_NE(page, nullptr);
  DWORD_PTR result;
  // Sent, so they are handled before the calls return; a question would keep
  // the call from returning.
  EXPECT_NE(SendMessageTimeoutA(page, WM_COMMAND, IDOK, 0, SMTO_NORMAL, 5000, &result), 0);
  EXPECT_NE(SendMessageTimeoutA(page, WM_COMMAND, IDCANCEL, 0, SMTO_NORMAL, 5000, &result), 0);
  EXPECT_TRUE(IsWindow(page));
  EXPECT_EQ(run.shown_page(), page);
  page = advance(run, page, IDOK, ID_PROMPT2_TEXT1);
  ASSERT_NE(page, nullptr);
  EXPECT_NE(SendMessageTimeoutA(page, WM_COMMAND, ID_PROMPT2_BACK, 0, SMTO_NORMAL, 5000, &result),
            0);
  EXPECT_EQ(run.shown_page(), page);
  PostMessageA(run.main_window(), WM_CLOSE, 0, 0);
  answer(run, IDYES);
  EXPECT_EQ(run.exit_code(), 0u);
}

// An installation with the uninstaller inside it and a script that removes
// all of it; the uninstaller started on it and brought to its last page.
class InstalledTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    scratch = make_scratch_folder();
    inst = scratch + "\\Program Files Zarir";
    make_folder(inst);
    ASSERT_TRUE(CopyFileA(uninstaller_path().c_str(), (inst + "\\uninstall.exe").c_str(), FALSE));
    make_file(inst + "\\Zarir.exe");
    make_folder(inst + "\\Docs");
    make_file(inst + "\\Docs\\manual.txt");
    std::string script = scratch + "\\uninstall.txt";
    // The program named again and again makes a command line for the copy
    // longer than any fixed buffer would have held.
    std::string again;
    for (int i = 0; i < 12; ++i) again += "file:" + inst + "\\uninstall.exe\r\n";
    make_file(script, "file:" + inst + "\\Zarir.exe\r\n" + "dirw:" + inst + "\\Docs\r\n" + again +
                          "dir:" + inst + "\\\r\n");

    HWND page = run.start_at_first_page("\"" + script + "\"", temp, inst + "\\uninstall.exe");
    ASSERT_NE(page, nullptr);
    page = advance(run, page, IDOK, ID_PROMPT2_TEXT1);
    ASSERT_NE(page, nullptr);
    last_page = advance(run, page, IDOK, ID_PROMPT3_TEXT1);
    ASSERT_NE(last_page, nullptr);
    EXPECT_FALSE(exists(inst + "\\Zarir.exe"));
    EXPECT_FALSE(exists(inst + "\\Docs"));
    EXPECT_TRUE(exists(inst + "\\uninstall.exe")) << "deferred while it runs";
  }
  void TearDown() override {
    remove_scratch(scratch);
    ProgramTest::TearDown();
  }

  // The program has ended: its copy removes the rest, from a folder made for
  // it in the temporary folder, and the copy goes too.
  void expect_all_removed() {
    EXPECT_EQ(run.exit_code(), 0u);
    EXPECT_TRUE(eventually([&] { return !exists(inst); })) << "folder still there";
    EXPECT_FALSE(exists(temp + "\\uninstallbw.exe")) << "not in a folder of its own";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((temp + "\\zarir-uninstall-*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << "no folder made for the copy";
    FindClose(search);
    std::string copy = temp + "\\" + found.cFileName + "\\uninstallbw.exe";
    EXPECT_TRUE(eventually([&] { return !exists(copy); })) << "the temporary copy stayed";
  }

  std::string scratch, inst;
  Uninstaller run;
  HWND last_page = nullptr;
};

// The whole removal: the uninstaller inside the installation it removes, the
// wizard run through, and its temporary copy finishing the job afterwards.
TEST_F(InstalledTest, TheTemporaryCopyRemovesTheProgramAndItsFolder) {
  press(last_page, IDOK);
  expect_all_removed();
}

// Once the script has run, leaving by the close box is as good as OK.
TEST_F(InstalledTest, ClosingTheLastPageStillHandsOverToTheCopy) {
  PostMessageA(run.main_window(), WM_SYSCOMMAND, SC_CLOSE, 0);
  answer(run, IDYES);
  expect_all_removed();
}

// "-u" with nothing after it has nothing to delete: no window, no script.
TEST_F(ProgramTest, DashUAloneEndsAtOnce) {
  Uninstaller run;
  ASSERT_TRUE(run.start("-u", temp));
  EXPECT_EQ(run.exit_code(), 0u);
}

TEST_F(ProgramTest, DashUInCapitalsDeletesTheListedPathsWithoutAWindow) {
  std::string scratch = make_scratch_folder();
  make_file(scratch + "\\file.txt");
  make_folder(scratch + "\\empty");
  make_folder(scratch + "\\empty too");
  make_folder(scratch + "\\full");
  make_file(scratch + "\\full\\keep.txt");
  Uninstaller run;
  ASSERT_TRUE(run.start("-U \"" + scratch + "\\file.txt\" \"" + scratch + "\\missing\" \"" +
                            scratch + "\\empty\" \"" + scratch + "\\full\" \"" + scratch +
                            "\\empty too\\\\\"",
                        temp));
  EXPECT_EQ(run.exit_code(), 0u);
  EXPECT_FALSE(exists(scratch + "\\file.txt"));
  EXPECT_FALSE(exists(scratch + "\\empty"));
  EXPECT_FALSE(exists(scratch + "\\empty too"));
  EXPECT_TRUE(exists(scratch + "\\full\\keep.txt"));
  remove_scratch(scratch);
}

}  // namespace
