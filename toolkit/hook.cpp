/*
 * Keeps one thread-local WH_MOUSE hook installed while any EV_MOUSE_HOOK registration exists, and
 * runs every registered handler on each mouse message it sees. Two counts are kept in step.
 * mouse.registrations counts across all entries and decides when the hook is installed and
 * removed. Each entry's qualifier counts its own registrations.
 */
#include "toolkit/hook.h"

#include <windows.h>

#include "services/sys.h"
#include "toolkit/task.h"

namespace {

struct MouseHookState {
  int32_t registrations;
  HHOOK hook;
  bool refuse_install;  // test seam
};

MouseHookState mouse = {0, nullptr, false};

// Every handler sees the mouse message first; one that claims it makes the
// system discard it.
LRESULT CALLBACK mouse_hook_proc(int code, WPARAM message, LPARAM lparam) {
  MOUSEHOOKSTRUCT *record = reinterpret_cast<MOUSEHOOKSTRUCT *>(lparam);
  int32_t claimed = 0;
  // Every handler runs even after one has claimed; their errors are reported here, not passed on.
  handlers_walk(
      EV_MOUSE_HOOK, HANDLER_ANY, HANDLER_ANY, HANDLER_ANY, false, [&](const HandlerEntry &e) {
        error_report(handler_as<EV_MOUSE_HOOK>(e)(e.handle, e.user, record ? record->hwnd : nullptr,
                                                  record, (int32_t)message, &claimed));
        return true;
      });
  LRESULT next = CallNextHookEx(mouse.hook, code, message, lparam);
  // The next hook is always called; a negative code must return its answer, otherwise a nonzero
  // claim makes the system discard the message.
  return code < 0 ? next : claimed;
}

// The entry of that handler, data and user, whatever its count; -1 if none.
int32_t find_registration(MouseHookEventFn handler, intptr_t data, intptr_t user) {
  return handler_find<EV_MOUSE_HOOK>(HANDLER_ANY, data, user, handler);
}

}  // namespace

ErrorBlock *register_mouse_hook(MouseHookEventFn handler, intptr_t data, intptr_t user) {
  int32_t at = find_registration(handler, data, user);
  if (at < 0) {
    int added = 0;
    if (ErrorBlock *e = handler_add<EV_MOUSE_HOOK>(1, data, user, handler, &added)) return e;
  }
  if (mouse.registrations == 0) {
    DWORD thread = mouse.refuse_install ? 0 : GetCurrentThreadId();
    mouse.hook = SetWindowsHookExA(WH_MOUSE, mouse_hook_proc, nullptr, thread);
    if (!mouse.hook) {
      ErrorBlock *e = syserr_last_always("SetWindowsHookEx", nullptr);
      // The entry was new: with no hook it would never be called.
      if (at < 0) handler_remove<EV_MOUSE_HOOK>(1, data, user, handler, nullptr);
      return e;
    }
  }
  // An existing entry is counted up only after the hook is in place, so a failed installation
  // changes nothing.
  if (at >= 0) handler_set_qualifier(at, handler_entry(at)->qualifier + 1);
  mouse.registrations++;
  return nullptr;
}

ErrorBlock *deregister_mouse_hook(MouseHookEventFn handler, intptr_t data, intptr_t user) {
  int32_t at = find_registration(handler, data, user);
  if (at < 0) return nullptr;
  // Registered twice, the qualifier goes from 2 to 1 and the entry stays; a third deregistration
  // finds nothing and returns.
  int32_t count = handler_entry(at)->qualifier;
  if (count > 1)
    handler_set_qualifier(at, count - 1);
  else
    handler_remove<EV_MOUSE_HOOK>(count, data, user, handler, nullptr);
  // The hook goes with the last registration overall, whichever entry it belonged to.
  if (mouse.registrations == 1 && mouse.hook) {
    UnhookWindowsHookEx(mouse.hook);
    mouse.hook = nullptr;
  }
  if (mouse.registrations > 0) mouse.registrations--;
  return nullptr;
}

int32_t mouse_hook_registrations() { return mouse.registrations; }

void mouse_hook_refuse_install(bool refuse) { mouse.refuse_install = refuse; }
