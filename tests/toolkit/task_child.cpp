// A program built on the toolkit, started by test_toolkit as a real process
// for what only a fresh process shows: start-up failures before the handler
// table exists, and the way out through the quit message.
//
// Usage: toolkit_task_child SCENARIO LOG [DIRECTORY]
// Writes what it saw to LOG and exits 0 when every check held (the quit
// scenario always exits through task_exit); any other code names the check
// that failed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "services/error.h"
#include "services/messages.h"
#include "toolkit/broadcast.h"
#include "toolkit/gadgets/mode.h"
#include "toolkit/gadgets/process.h"
#include "toolkit/gadgets/sprites.h"
#include "toolkit/handlers.h"
#include "toolkit/task.h"

namespace {

const char *log_path = nullptr;
std::string seen;  // one letter per event, written to the log at exit

void write_log() {
  if (FILE *f = fopen(log_path, "wb")) {
    fputs(seen.c_str(), f);
    fclose(f);
  }
}

void at_exit() {
  seen += 'X';
  write_log();
}

int fail(int code, const char *what) {
  seen += "FAILED: ";
  seen += what;
  write_log();
  return code;
}

// The quit scenario's handlers.
ErrorBlock *pre_poll(intptr_t) {
  seen += 'p';
  return nullptr;
}
ErrorBlock *post_poll(intptr_t) {
  seen += 'P';
  return nullptr;
}
ErrorBlock *late_started(int32_t, intptr_t, intptr_t, intptr_t) {
  seen += 's';
  return nullptr;
}
ErrorBlock *first_pre_poll(intptr_t) {
  // The loop runs now: a handler for the start broadcast comes too late.
  return register_service(SERVICE_TASK_STARTED, late_started, 0);
}
ErrorBlock *started(int32_t, intptr_t, intptr_t, intptr_t) {
  seen += 'S';
  return nullptr;
}
ErrorBlock *quit_now(const WinMessage *, intptr_t, int32_t *, intptr_t *, intptr_t *) {
  seen += 'H';
  task_quit(7);  // the code of the quit message is not the exit code
  return nullptr;
}
ErrorBlock *quitting(MessageBlock *, int32_t *) {
  seen += 'Q';
  return nullptr;
}

int run_quit() {
  ErrorBlock *e = task_init("Child", nullptr, "!Zarir", nullptr, 0, nullptr);
  if (e) return fail(10, e->text);
  atexit(at_exit);
  register_service(SERVICE_TASK_STARTED, started, 0);
  handler_add<EV_PRE_POLL>(0, 0, 0, first_pre_poll, nullptr);
  handler_add<EV_PRE_POLL>(0, 1, 0, pre_poll, nullptr);
  handler_add<EV_POST_POLL>(0, 0, 0, post_poll, nullptr);
  handler_add<EV_QUEUE_MSG>(WM_APP, 0, 0, quit_now, nullptr);
  register_message(quitting, MESSAGE_QUIT);
  PostThreadMessageA(GetCurrentThreadId(), WM_APP, 0, 0);
  task_poll_forever();
}

// Runs in the middle of start-up: everything before it is up, nothing after.
ErrorBlock *refusing_hook(int32_t zero) {
  WNDCLASSA window_class;
  if (mode_current()->dpi_x <= 0) seen += "mode not read; ";
  if (process_id() != GetCurrentProcessId()) seen += "no process id; ";
  if (!GetClassInfoA(task_instance(), "Task", &window_class) ||
      !GetClassInfoA(task_instance(), "abx", &window_class))
    seen += "classes not registered; ";
  if (!sprites_area()) seen += "no sprite area; ";
  if (strcmp(error_token(ERR_MEMORY), "{ENOE}") != 0) seen += "error tables not emptied; ";
  ErrorBlock *e = handler_add<EV_SERVICE>(1, 0, 0, started, nullptr);
  if (!e || e->number != ERR_EVENT) seen += "handler table made too early; ";
  return error_make(77, "hook refused %d", zero);
}

// The steps before the hook have run, the ones after it have not; the
// handler table does not exist, the messages store does but is empty.
int run_hook_fails() {
  ErrorBlock *e = task_init("Child", nullptr, "!Zarir", nullptr, 0, refusing_hook);
  if (!e || e->number != 77 || strcmp(e->text, "hook refused 0") != 0)
    return fail(20, "task_init did not return the hook's error");
  if (!seen.empty()) return fail(24, "start-up order");
  e = handler_add<EV_SERVICE>(1, 0, 0, started, nullptr);
  if (!e || e->number != ERR_EVENT) return fail(21, "the handler table exists");
  if (strcmp(messages_lookup("EME"), "EME") != 0) return fail(22, "messages were loaded");
  if (!sprites_area()) return fail(23, "no sprite area");
  return 0;
}

// The directory holds a sprite file that does not fit its own header, and a
// messages file that must not be read.
int run_sprites_fail(const char *directory) {
  ErrorBlock *e = task_init("Child", nullptr, "!Zarir", directory, 0, nullptr);
  if (!e || e->number != ERR_READ) return fail(30, e ? e->text : "task_init succeeded");
  if (handler_add<EV_SERVICE>(1, 0, 0, started, nullptr))
    return fail(31, "the handler table does not exist");
  if (strcmp(messages_lookup("ZZTEST"), "ZZTEST") != 0) return fail(32, "messages were loaded");
  if (sprites_area()[1] != 0) return fail(33, "sprites were added");
  return 0;
}

int run_messages_missing(const char *directory) {
  ErrorBlock *e = task_init("Child", nullptr, "!Zarir", directory, 0, nullptr);
  if (!e || e->number != ERR_NOT_FOUND) return fail(40, e ? e->text : "task_init succeeded");
  if (handler_add<EV_SERVICE>(1, 0, 0, started, nullptr))
    return fail(41, "the handler table does not exist");
  return 0;
}

// The directory holds a sprite file of one sprite and a messages file.
int run_directory_loads(const char *directory) {
  ErrorBlock *e = task_init("Child", nullptr, "!Zarir", directory, 0, nullptr);
  if (e) return fail(50, e->text);
  if (strcmp(messages_lookup("ZZTEST"), "loaded") != 0) return fail(51, "messages missing");
  const uint32_t *area = sprites_area();
  if (area[1] != 1 || area[3] != 16 + 48) return fail(52, "sprite not appended");
  return 0;
}

}  // namespace

// Started through the toolkit's program entry, as the tracer is.
int app_main(int argc, char **argv) {
  if (argc < 3) exit(2);
  log_path = argv[2];
  const char *directory = argc > 3 ? argv[3] : nullptr;
  const char *scenario = argv[1];
  int code = 3;
  if (!strcmp(scenario, "quit")) code = run_quit();
  if (!strcmp(scenario, "hook-fails")) code = run_hook_fails();
  if (!strcmp(scenario, "sprites-fail")) code = run_sprites_fail(directory);
  if (!strcmp(scenario, "messages-missing")) code = run_messages_missing(directory);
  if (!strcmp(scenario, "directory-loads")) code = run_directory_loads(directory);
  if (code == 0) {
    seen += "ok";
    write_log();
  }
  exit(code);
}
