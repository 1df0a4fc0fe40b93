// The task: the program as the toolkit sees it. Its start-up sequence, the
// poll loop that reads and routes every message, the error report where all
// errors end, and the way out.
//
// Owned here: the task data (instance, names, running and key-redispatch
// flags). The handler table belongs to handlers.cpp, the screen mode to
// gadgets/mode.cpp and the pointer shapes to gadgets/pointer.cpp; task_init
// only brings them up in order.
#ifndef ZARIR_TOOLKIT_TASK_H
#define ZARIR_TOOLKIT_TASK_H

#include <windows.h>

#include <cstdint>

#include "services/error.h"

// The application's main routine, defined by each program that is built on
// the toolkit. The program entry calls it with the run-time's arguments; it
// ends the process itself (task_poll_forever never returns).
int app_main(int argc, char **argv);

// Called by the program entry: the instance every resource lookup, class
// registration and window creation uses. Programs without the toolkit's
// entry (test programs) get their own module's handle.
void task_keep_instance(HINSTANCE instance);
HINSTANCE task_instance();

// Optional hook run in the middle of task_init with the argument 0.
typedef ErrorBlock *(*TaskStartHook)(int32_t zero);

// Brings up every toolkit service in a fixed order and loads the sprite file
// and the messages file ("Messages.txt") from resource_directory, or from the
// program's resources when it is null. The first failing step's error is
// returned and the later steps are skipped. The texts are kept, not copied:
// they must live for the whole run. error_title null means the task name.
ErrorBlock *task_init(const char *name, const char *error_title, const char *icon_name,
                      const char *resource_directory, int32_t reserved, TaskStartHook start_hook);

// Broadcasts SERVICE_TASK_STARTED once, then runs the poll loop for ever.
[[noreturn]] void task_poll_forever();
// One turn of the loop: pre-poll handlers, GetMessageA, post-poll handlers,
// then the quit (task_exit) or the routing of the message.
void task_poll();
// Routes one message: queue hooks, key handlers for key-downs, dialog keys,
// then TranslateMessage and DispatchMessageA. toolkit_window may be null.
void task_dispatch(MSG *message, HWND toolkit_window);
// Posts the quit message; the poll loop then ends the task.
void task_quit(int32_t code);
// MESSAGE_QUIT to its handlers, then the process ends with exit code 0.
[[noreturn]] void task_exit();

const char *task_name();       // "" before task_init
const char *task_icon_name();  // null before task_init
bool task_running();           // true once task_poll_forever has started
bool task_key_redispatch();    // true while a seen key-down is dispatched

// The nearest window, from window up through its parents, whose window
// procedure is the toolkit's; null when there is none.
HWND task_toolkit_window(HWND window);

// Shows the error in a box (not as a warning); nothing for null.
void error_report(ErrorBlock *error);
// A task-modal message box with the error's text and the error title (or the
// task name): the stop icon, or the exclamation mark when warning. Error 23
// is never shown. Returns when the user has dismissed the box.
void error_box(const ErrorBlock *error, bool warning);

#endif
