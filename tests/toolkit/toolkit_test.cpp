/*
 * Shared helpers for the toolkit tests. A global environment starts the task once before any test
 * runs, and a listener destroys the test's windows after every test. Windows made by
 * test_toolkit_window go into a file-wide list that test_destroy_windows empties. Restarting the
 * task destroys those windows and unregisters both window classes before starting again. The input
 * helpers inject real mouse and key events and dispatch messages either directly or through
 * task_dispatch.
 */
#include "tests/toolkit/toolkit_test.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/screen.h"
#include "toolkit/gadgets/template.h"
#include "toolkit/handlers.h"
#include "toolkit/task.h"

namespace {

// Windows made since the last test_destroy_windows, which clears it.
std::vector<HWND> windows;

// Every test of this program runs inside a started task, as the tracer's
// code does.
class TaskEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    ErrorBlock *e = task_init(TEST_TASK_NAME, nullptr, "!Zarir", nullptr, 0, nullptr);
    // The message is only evaluated when the assertion fails, so e is non-null whenever e->text is
    // read.
    ASSERT_EQ(e, nullptr) << e->text;
  }
};

// Registered during static initialisation, so it is in place before the tests start; gtest owns
// the environment from here.
testing::Environment *const task_environment =
    testing::AddGlobalTestEnvironment(new TaskEnvironment);

// Tidies the windows a test made, whatever the test did.
class WindowCleanup : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo &) override { test_destroy_windows(); }
};

struct RegisterCleanup {
  // Also runs at static initialisation; the listener list takes ownership of the new listener.
  RegisterCleanup() { testing::UnitTest::GetInstance()->listeners().Append(new WindowCleanup); }
} register_cleanup;

}  // namespace

ErrorBlock *test_restart_task(const char *error_title) {
  test_destroy_windows();
  UnregisterClassA(TEMPLATE_TASK_CLASS, task_instance());
  UnregisterClassA(TEMPLATE_GADGET_CLASS, task_instance());
  return task_init(TEST_TASK_NAME, error_title, "!Zarir", nullptr, 0, nullptr);
}

HWND test_toolkit_window(int x, int y, int w, int h, bool visible) {
  DWORD style = WS_POPUP | (visible ? WS_VISIBLE : 0);
  HWND window = CreateWindowExA(0, TEMPLATE_TASK_CLASS, "toolkit test", style, x, y, w, h, nullptr,
                                nullptr, task_instance(), nullptr);
  if (window) windows.push_back(window);
  // Creation messages are handled before the window is returned.
  test_pump();
  return window;
}

void test_destroy_windows() {
  for (HWND w : windows) DestroyWindow(w);
  windows.clear();
  test_pump();
}

void test_pump() { testsupport_pump(); }

void test_pump_routed() {
  MSG m;
  for (int round = 0; round < 5; round++) {
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
      task_dispatch(&m, m.hwnd ? task_toolkit_window(m.hwnd) : nullptr);
    Sleep(10);
  }
}

void test_mouse(DWORD flags) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof input);
  test_pump();
}

void test_key(WORD vk, bool up) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &input, sizeof input);
}

void test_remove_all_handlers() {
  // Takes entry 0 again and again, passing its own fields back, until the count reaches zero.
  while (handler_count() > 0) {
    const HandlerEntry *entry = handler_entry(0);
    handler_remove_stored(entry->kind, entry->qualifier, entry->handle, entry->user, entry->handler,
                          nullptr);
  }
}
