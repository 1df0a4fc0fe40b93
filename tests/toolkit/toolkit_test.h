// Shared by the toolkit's test files: the task every test runs in, and real
// toolkit windows to route events to.
#ifndef ZARIR_TESTS_TOOLKIT_TEST_H
#define ZARIR_TESTS_TOOLKIT_TEST_H

#include <windows.h>

#include "services/error.h"

// The task name the test program starts with (no error title).
#define TEST_TASK_NAME "ToolkitTest"

// Starts the task again with another error title (null: the task name). The
// window classes are unregistered first, so that start-up can register them
// again as it does in a fresh process. Any failure fails the calling test.
ErrorBlock *test_restart_task(const char *error_title);

// A top-level window of the class "Task" at (x, y), w by h pixels, hidden
// unless asked for (Wine without a window manager waits about two seconds
// whenever a shown window is hidden or destroyed, so only tests that look
// at the screen show theirs). Destroyed by test_destroy_windows, which runs
// after every test.
HWND test_toolkit_window(int x, int y, int w, int h, bool visible = false);
void test_destroy_windows();

// Dispatches every message waiting for this thread, without the poll loop.
void test_pump();
// The same through the poll loop's own routing (key handlers, dialog keys),
// as the program reads them, in five rounds 10 ms apart so that messages
// the first ones cause arrive too.
void test_pump_routed();

// Real input through the system's input queue: a mouse button change (then
// the messages are pumped), and a key going down or up.
void test_mouse(DWORD flags);
void test_key(WORD vk, bool up);

// Takes every handler out of the table.
void test_remove_all_handlers();

#endif
