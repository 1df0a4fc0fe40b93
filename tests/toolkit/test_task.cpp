// The task: error boxes shown for real and read back while open, one turn of
// the poll loop with its handlers, hooks and key pre-dispatch, and a child
// process for start-up failures and the way out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "services/messages.h"
#include "tests/toolkit/toolkit_test.h"
#include "toolkit/broadcast.h"
#include "toolkit/events.h"
#include "toolkit/handlers.h"
#include "toolkit/keys.h"
#include "toolkit/task.h"
#include "toolkit/timer.h"

namespace {

// What the box reader found in the message box while it was open.
struct SeenBox {
  int count;
  std::string caption;
  std::string text;
  HICON icon;
};
SeenBox seen;

BOOL CALLBACK find_dialog(HWND window, LPARAM found) {
  char name[32] = "";
  GetClassNameA(window, name, sizeof name);
  if (strcmp(name, "#32770") == 0 && IsWindowVisible(window)) {
    *reinterpret_cast<HWND *>(found) = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK read_child(HWND child, LPARAM button) {
  char name[32] = "", text[300] = "";
  GetClassNameA(child, name, sizeof name);
  GetWindowTextA(child, text, sizeof text);
  if (_stricmp(name, "Static") == 0) {
    if (text[0])
      seen.text = text;
    else if (HICON icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0)))
      seen.icon = icon;
  } else if (_stricmp(name, "Button") == 0) {
    *reinterpret_cast<HWND *>(button) = child;
  }
  return TRUE;
}

// A thread timer: the message box's own modal loop dispatches it. Until the
// box exists the timer simply comes round again.
void CALLBACK read_box(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), find_dialog, reinterpret_cast<LPARAM>(&box));
  if (!box) return;
  KillTimer(nullptr, timer);
  seen.count++;
  char caption[300] = "";
  GetWindowTextA(box, caption, sizeof caption);
  seen.caption = caption;
  HWND ok = nullptr;
  EnumChildWindows(box, read_child, reinterpret_cast<LPARAM>(&ok));
  if (ok)
    SendMessageA(ok, BM_CLICK, 0, 0);
  else
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

// Shows the error as the toolkit does and answers what was on screen.
void report_and_read(ErrorBlock *error, bool warning, bool through_report) {
  seen = SeenBox{};
  UINT_PTR timer = SetTimer(nullptr, 0, 20, read_box);
  ASSERT_NE(timer, 0u);
  if (through_report)
    error_report(error);
  else
    error_box(error, warning);
  KillTimer(nullptr, timer);
  test_pump();
}

TEST(ErrorBox, ShowsTheTextUnderTheTaskNameWithTheStopIcon) {
  report_and_read(error_make(516, "No bitmap to trace."), false, true);
  EXPECT_EQ(seen.count, 1);
  EXPECT_EQ(seen.caption, TEST_TASK_NAME) << "no error title: the task name";
  EXPECT_EQ(seen.text, "No bitmap to trace.");
  EXPECT_EQ(seen.icon, LoadIconA(nullptr, IDI_HAND));

  report_and_read(error_make(9, "Careful."), true, false);
  EXPECT_EQ(seen.count, 1);
  EXPECT_EQ(seen.text, "Careful.");
  EXPECT_EQ(seen.icon, LoadIconA(nullptr, IDI_EXCLAMATION)) << "a warning";
}

TEST(ErrorBox, NumberTwentyThreeAndNullShowNothing) {
  report_and_read(error_make(ERR_REPORT_SILENT, "never seen"), false, true);
  EXPECT_EQ(seen.count, 0);
  report_and_read(nullptr, false, true);
  EXPECT_EQ(seen.count, 0);
}

TEST(ErrorBox, CarriesTheErrorTitleWhenThereIsOne) {
  ErrorBlock *e = test_restart_task("Zarir");
  ASSERT_EQ(e, nullptr) << e->text;
  report_and_read(error_make(3, "Error reading data."), false, true);
  EXPECT_EQ(seen.count, 1);
  EXPECT_EQ(seen.caption, "Zarir");
  EXPECT_STREQ(task_name(), TEST_TASK_NAME);
  ASSERT_EQ(test_restart_task(nullptr), nullptr);
}

TEST(TaskStart, LoadsTheMessagesFromTheResources) {
  EXPECT_STREQ(messages_lookup("EME"), "Not enough memory.");
  ErrorBlock *e = error_raise(ERR_MEMORY);
  EXPECT_STREQ(e->text, "Not enough memory.") << "the toolkit's error table is registered";
}

// One turn of the poll loop at a time, on a real toolkit window.
std::string poll_log;

class PollLoop : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(handlers_init(), nullptr);
    poll_log.clear();
    window = test_toolkit_window(20, 200, 80, 60);
    ASSERT_TRUE(window);
    BYTE keys[256] = {};
    SetKeyboardState(keys);  // no modifier held
  }
  // A posted key-down of virtual key vk, as the keyboard would send it.
  void post_key(HWND to, WPARAM vk) {
    UINT scan = MapVirtualKeyA((UINT)vk, MAPVK_VK_TO_VSC);
    PostMessageA(to, WM_KEYDOWN, vk, (LPARAM)(1 | (scan << 16)));
  }
  bool char_waiting(HWND to, WPARAM *ch) {
    MSG m;
    if (!PeekMessageA(&m, to, WM_CHAR, WM_CHAR, PM_NOREMOVE)) return false;
    *ch = m.wParam;
    return true;
  }
  HWND window = nullptr;
};

ErrorBlock *note_pre(intptr_t) {
  poll_log += 'p';
  return nullptr;
}
ErrorBlock *note_post(intptr_t) {
  poll_log += 'P';
  return nullptr;
}
ErrorBlock *note_queued(const WinMessage *m, intptr_t user, int32_t *claimed, intptr_t *result,
                        intptr_t *deflt) {
  char line[64];
  snprintf(line, sizeof line, "q%x:%d/%d ", m->message, (int)*result, (int)*deflt);
  poll_log += line;
  if (user == 1) *claimed = 1;
  return nullptr;
}
ErrorBlock *note_key(HWND, intptr_t user, int32_t, int32_t *code) {
  char line[32];
  snprintf(line, sizeof line, "k%x ", (unsigned)*code);
  poll_log += line;
  if (user == 1 && (*code & KEY_VIRTUAL)) *code = -1;
  return nullptr;
}

TEST_F(PollLoop, HandlersAndHooksAroundOneRead) {
  handler_add<EV_PRE_POLL>(0, 0, 0, note_pre, nullptr);
  handler_add<EV_POST_POLL>(0, 0, 0, note_post, nullptr);
  handler_add<EV_QUEUE_ALL>(0, 0, 0, note_queued, nullptr);
  PostMessageA(window, WM_USER + 5, 0, 0);
  task_poll();
  EXPECT_EQ(poll_log, "pPq405:1/0 ") << "scratch words start at 1 and 0";
}

ErrorBlock *failing_pre(intptr_t) {
  poll_log += 'p';
  return error_make(77, "The pre-poll handler failed.");
}
ErrorBlock *failing_timed(intptr_t) {
  poll_log += 't';
  return error_make(78, "The timed call failed.");
}
void CALLBACK keep_queue_busy(HWND, UINT, UINT_PTR, DWORD) {}

TEST_F(PollLoop, PollAndTimedCallErrorsAreReported) {
  const struct {
    const char *name;
    ErrorBlock *(*add)();
    const char *text;
  } cases[] = {
      {"pre-poll", [] { return handler_add<EV_PRE_POLL>(0, 0, 0, failing_pre, nullptr); },
       "The pre-poll handler failed."},
      {"timed call", [] { return call_after(failing_timed, 0, 0); }, "The timed call failed."},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(handlers_init(), nullptr);
    poll_log.clear();
    ASSERT_EQ(c.add(), nullptr) << c.name;
    seen = SeenBox{};
    UINT_PTR reader = SetTimer(nullptr, 0, 20, read_box);
    // The box's own loop may take every queued message; this timer keeps one
    // coming for the poll loop's read.
    UINT_PTR busy = SetTimer(nullptr, 0, 10, keep_queue_busy);
    for (int turn = 0; turn < 50 && poll_log.empty(); turn++) task_poll();
    KillTimer(nullptr, reader);
    KillTimer(nullptr, busy);
    ASSERT_FALSE(poll_log.empty()) << c.name;
    EXPECT_EQ(seen.count, 1) << c.name;
    EXPECT_EQ(seen.text, c.text) << c.name;
  }
}

TEST_F(PollLoop, AClaimedKeyDownIsNeitherTranslatedNorDispatched) {
  register_key(note_key, window, 1);
  post_key(window, 'A');
  task_poll();
  EXPECT_EQ(poll_log, "k4000041 ");
  WPARAM ch = 0;
  EXPECT_FALSE(char_waiting(window, &ch));
}

TEST_F(PollLoop, AnUnclaimedKeyDownComesBackAsItsCharacter) {
  register_key(note_key, window, 0);
  post_key(window, 'A');
  task_poll();
  EXPECT_EQ(poll_log, "k4000041 ") << "seen once: not again when dispatched";
  WPARAM ch = 0;
  ASSERT_TRUE(char_waiting(window, &ch));
  EXPECT_EQ(ch, (WPARAM)'a');
  task_poll();
  EXPECT_EQ(poll_log, "k4000041 k61 ");
}

TEST_F(PollLoop, AQueueHookThatClaimsDropsTheMessage) {
  register_key(note_key, window, 0);
  handler_add<EV_QUEUE_MSG>(WM_KEYDOWN, reinterpret_cast<intptr_t>(window), 1, note_queued,
                            nullptr);
  post_key(window, 'B');
  task_poll();
  EXPECT_EQ(poll_log, "q100:1/0 ") << "no key event";
  WPARAM ch = 0;
  EXPECT_FALSE(char_waiting(window, &ch));
}

TEST_F(PollLoop, DialogNavigationOnlyWithoutAMenuBar) {
  // A control for Tab to move to.
  ASSERT_TRUE(CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 40, 20,
                              window, reinterpret_cast<HMENU>(1), nullptr, nullptr));
  register_key(note_key, window, 0);
  post_key(window, VK_TAB);
  task_poll();
  EXPECT_EQ(poll_log, "k4000009 ");
  WPARAM ch = 0;
  EXPECT_FALSE(char_waiting(window, &ch)) << "dialog navigation took the Tab key";

  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_STRING, 100, "File");
  ASSERT_TRUE(SetMenu(window, bar));
  test_pump();
  poll_log.clear();
  SetFocus(window);
  post_key(window, VK_TAB);
  task_poll();
  EXPECT_EQ(poll_log, "k4000009 ");
  ASSERT_TRUE(char_waiting(window, &ch));
  EXPECT_EQ(ch, (WPARAM)'\t');
}

// The child program, started from here as a real process.
class Child : public testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    snprintf(directory, sizeof directory, "%szarir-toolkit-%lu-%s", temp, GetCurrentProcessId(),
             testing::UnitTest::GetInstance()->current_test_info()->name());
    CreateDirectoryA(directory, nullptr);
    snprintf(log_path, sizeof log_path, "%s\\child.log", directory);
  }
  void TearDown() override {
    const char *names[] = {"child.log", "Sprites.spr", "Messages.txt"};
    for (const char *n : names) DeleteFileA(path_of(n).c_str());
    RemoveDirectoryA(directory);
  }
  std::string path_of(const char *name) { return std::string(directory) + "\\" + name; }
  void write_file(const char *name, const void *data, size_t size) {
    FILE *f = fopen(path_of(name).c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(data, 1, size, f);
    fclose(f);
  }
  // Runs the child to its end; answers its exit code, and its log in log.
  DWORD run(const char *scenario, bool with_directory) {
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, sizeof program);
    strcpy(strrchr(program, '\\') + 1, "toolkit_task_child.exe");
    char command[3 * MAX_PATH];
    snprintf(command, sizeof command, "\"%s\" %s \"%s\" \"%s\"", program, scenario, log_path,
             with_directory ? directory : "");
    if (!with_directory) *strrchr(command, ' ') = '\0';
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                        &process))
      return 0xDEAD;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0xDEAD;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    log.clear();
    if (FILE *f = fopen(log_path, "rb")) {
      char buffer[1024];
      size_t n = fread(buffer, 1, sizeof buffer, f);
      log.assign(buffer, n);
      fclose(f);
    }
    return code;
  }
  char directory[MAX_PATH];
  char log_path[MAX_PATH];
  std::string log;
};

TEST_F(Child, QuitRunsPostPollThenQuitHandlersThenExitsWithZero) {
  EXPECT_EQ(run("quit", false), 0u) << log;
  // S: the start broadcast, once and before the first read. p, P: pre- and
  // post-poll. H: the hook that quits. Q: MESSAGE_QUIT. X: the run-time's
  // exit handlers. The handler for the start broadcast registered once the
  // loop ran ('s') never runs.
  ASSERT_GE(log.size(), 8u);
  EXPECT_EQ(log.substr(0, 3), "SpP") << log;
  EXPECT_EQ(log.substr(log.size() - 5), "HpPQX") << log;
  EXPECT_EQ(log.find('s'), std::string::npos) << log;
  EXPECT_EQ(log.find('S', 1), std::string::npos) << log;
}

TEST_F(Child, TheStartHookSeesTheEarlierStepsDoneAndItsFailureStopsTheRest) {
  EXPECT_EQ(run("hook-fails", false), 0u) << log;
  EXPECT_EQ(log, "ok");
}

TEST_F(Child, ABrokenSpriteFileStopsStartUpBeforeTheMessages) {
  // Header: 1 sprite at offset 1000, free space at 2000, in a 12-byte file.
  const uint32_t header[3] = {1, 1000, 2000};
  write_file("Sprites.spr", header, sizeof header);
  write_file("Messages.txt", "ZZTEST:loaded\n", 14);
  EXPECT_EQ(run("sprites-fail", true), 0u) << log;
  EXPECT_EQ(log, "ok");
}

TEST_F(Child, AMissingMessagesFileInTheDirectoryIsError28) {
  EXPECT_EQ(run("messages-missing", true), 0u) << log;
  EXPECT_EQ(log, "ok");
}

TEST_F(Child, SpritesAndMessagesComeFromTheDirectory) {
  // One sprite of 48 bytes named "test": one row of 32 pixels of 1 bit.
  uint32_t file[3 + 12] = {1, 16, 16 + 48, 48, 0, 0, 0, 0, 0, 0, 31, 44, 44, 0, 0};
  memcpy(&file[4], "test", 4);
  write_file("Sprites.spr", file, sizeof file);
  write_file("Messages.txt", "ZZTEST:loaded\n", 14);
  EXPECT_EQ(run("directory-loads", true), 0u) << log;
  EXPECT_EQ(log, "ok");
}

}  // namespace
