#include "toolkit/hook.h"

#include <windows.h>

#include "services/sys.h"
#include "toolkit/task.h"

namespace {

struct MouseHookState {
  int32_t registrations;
  HHOOK hook;
};

MouseHookState mouse = {0, nullptr};

// Every handler sees the mouse message first; one that claims it makes the
// system discard it.
LRESULT CALLBACK mouse_hook_proc(int code, WPARAM message, LPARAM lparam) {
  MOUSEHOOKSTRUCT *record = reinterpret_cast<MOUSEHOOKSTRUCT *>(lparam);
  int32_t claimed = 0;
  handlers_walk(EV_MOUSE_HOOK, HANDLER_ANY, HANDLER_ANY, HANDLER_ANY, false,
                [&](const HandlerEntry &e) {
                  error_report(handler_as<MouseHookEventFn>(e)(
                      e.handle, e.user, record ? record->hwnd : nullptr, record,
                      (int32_t)message, &claimed));
                  return true;
                });
  LRESULT next = CallNextHookEx(mouse.hook, code, message, lparam);
  return code < 0 ? next : claimed;
}

}  // namespace

ErrorBlock *register_mouse_hook(HandlerFn handler, intptr_t data, intptr_t user) {
  if (ErrorBlock *e = handler_add(EV_MOUSE_HOOK, 0, data, user, handler, nullptr)) return e;
  if (mouse.registrations == 0) {
    mouse.hook = SetWindowsHookExA(WH_MOUSE, mouse_hook_proc, nullptr, GetCurrentThreadId());
    if (!mouse.hook) return syserr_last_always("SetWindowsHookEx", nullptr);
  }
  mouse.registrations++;
  return nullptr;
}

ErrorBlock *deregister_mouse_hook(HandlerFn handler, intptr_t data, intptr_t user) {
  handler_remove(EV_MOUSE_HOOK, 0, data, user, handler, nullptr);
  if (mouse.registrations == 1 && mouse.hook) {
    UnhookWindowsHookEx(mouse.hook);
    mouse.hook = nullptr;
  }
  if (mouse.registrations > 0) mouse.registrations--;
  return nullptr;
}

int32_t mouse_hook_registrations() { return mouse.registrations; }
