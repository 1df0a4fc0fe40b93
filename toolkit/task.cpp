#include "toolkit/task.h"

#include <cstdlib>

#include "services/messages.h"
#include "services/sys_win32.h"
#include "toolkit/broadcast.h"
#include "toolkit/events.h"
#include "toolkit/gadgets/mode.h"
#include "toolkit/gadgets/pointer.h"
#include "toolkit/gadgets/process.h"
#include "toolkit/gadgets/sprites.h"
#include "toolkit/gadgets/template.h"
#include "toolkit/handlers.h"
#include "toolkit/keys.h"
#include "toolkit/window.h"
#include "toolkit/winproc.h"

namespace {

// The task data: plain program-wide state on the one GUI thread. The texts
// are the caller's and are never copied.
struct TaskData {
  HINSTANCE instance;
  const char *name;
  const char *error_title;  // null: the name is the title
  const char *icon_name;
  bool running;
  bool key_redispatch;
};

TaskData task = {nullptr, "", nullptr, nullptr, false, false};

// The toolkit's error table is linked through this for the whole run.
ErrorTableLink toolkit_errors_link;

// Dialog navigation is for windows without a menu bar whose record does not
// refuse it.
bool allows_dialog_keys(HWND window) {
  if (GetMenu(window) != nullptr) return false;
  WindowRecord *record = window_record(window);
  return !record || !(record->flags & WF_NO_DIALOG_KEYS);
}

bool is_toolkit_window(HWND window) {
  return GetWindowLongPtrA(window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(winproc);
}

}  // namespace

void task_keep_instance(HINSTANCE instance) { task.instance = instance; }

HINSTANCE task_instance() { return task.instance ? task.instance : GetModuleHandleA(nullptr); }

ErrorBlock *task_init(const char *name, const char *error_title, const char *icon_name,
                      const char *resource_directory, int32_t reserved, TaskStartHook start_hook) {
  task.name = name;
  task.error_title = error_title;
  task.icon_name = icon_name;
  mode_read();
  if (ErrorBlock *e = process_id_init()) return e;
  error_tables_reset();
  if (ErrorBlock *e = templates_init()) return e;
  if (ErrorBlock *e = sprites_init()) return e;
  messages_init();
  if (start_hook)
    if (ErrorBlock *e = start_hook(0)) return e;
  if (ErrorBlock *e = handlers_init()) return e;
  if (ErrorBlock *e = pointers_load()) return e;
  error_table_register(error_toolkit_rows, &toolkit_errors_link);
  if (ErrorBlock *e = sprites_load(resource_directory, "Sprites.spr")) return e;
  if (ErrorBlock *e = service_broadcast(SERVICE_SPRITES_LOADED, 0, 0)) return e;
  if (ErrorBlock *e = service_broadcast(SERVICE_BEFORE_MESSAGES, 0, 0)) return e;
  if (ErrorBlock *e = messages_load(resource_directory, "Messages.txt")) return e;
  return service_broadcast(SERVICE_MESSAGES_LOADED, 0, 0);
}

void task_poll_forever() {
  task.running = true;
  service_broadcast(SERVICE_TASK_STARTED, 0, 0);
  for (;;) task_poll();
}

void task_poll() {
  event_poll(EV_PRE_POLL);
  MSG message = {};
  BOOL read = 0;
  // A failed read is not reported: the loop simply goes on.
  sys_get_message(&message, nullptr, 0, 0, &read);
  event_poll(EV_POST_POLL);
  if (read == -1) return;
  if (read == 0) task_exit();
  task_dispatch(&message, message.hwnd ? task_toolkit_window(message.hwnd) : nullptr);
}

void task_dispatch(MSG *message, HWND toolkit_window) {
  WinMessage raw = {message->hwnd, message->message, message->wParam, message->lParam};
  intptr_t scratch_result = 1, scratch_default = 0;
  if (event_raw_hooks(RAW_HOOKS_QUEUE, &raw, &scratch_result, &scratch_default)) return;
  bool key_down = message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN;
  if (key_down && message->hwnd && is_toolkit_window(message->hwnd)) {
    if (key_dispatch(&raw, 0) == 0) return;
    // The handlers have seen this key-down: the window procedure must not
    // offer it again, whether dialog navigation dispatches it (which it does
    // with every key it does not use itself) or we do.
    task.key_redispatch = true;
    if (!allows_dialog_keys(toolkit_window) || !IsDialogMessageA(toolkit_window, message)) {
      TranslateMessage(message);
      DispatchMessageA(message);
    }
    task.key_redispatch = false;
    return;
  }
  if (toolkit_window && allows_dialog_keys(toolkit_window) &&
      IsDialogMessageA(toolkit_window, message))
    return;
  TranslateMessage(message);
  DispatchMessageA(message);
}

void task_quit(int32_t code) { sys_post_quit_message(code); }

void task_exit() {
  message_send(MESSAGE_QUIT);
  // The quit message's own code is not used; windows are left to the system.
  exit(0);
}

const char *task_name() { return task.name; }
const char *task_icon_name() { return task.icon_name; }
bool task_running() { return task.running; }
bool task_key_redispatch() { return task.key_redispatch; }

HWND task_toolkit_window(HWND window) {
  while (window && !is_toolkit_window(window))
    window = (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) ? GetParent(window) : nullptr;
  return window;
}

void error_report(ErrorBlock *error) {
  if (error) error_box(error, false);
}

void error_box(const ErrorBlock *error, bool warning) {
  if (error->number == ERR_REPORT_SILENT) return;
  const char *caption = task.error_title ? task.error_title : task.name;
  UINT style = MB_TASKMODAL | MB_OK | (warning ? MB_ICONEXCLAMATION : MB_ICONHAND);
  // The box is owned by the window that was active, so that the system gives
  // that window the activation back when the box closes (a box of no window
  // leaves none active: the keyboard reaches nothing until a click); every
  // window of the program still waits for it. Its focused control gets the
  // keyboard back.
  HWND active = GetActiveWindow();
  HWND focus = GetFocus();
  MessageBoxA(active, error->text, caption, style);
  if (active && IsWindow(active) && IsWindowEnabled(active)) {
    if (GetActiveWindow() != active) SetActiveWindow(active);
    if (focus && IsWindow(focus) && IsWindowVisible(focus) && GetAncestor(focus, GA_ROOT) == active)
      SetFocus(focus);
  }
}
