/*
 * Raises each event kind by walking the handler table with handlers_walk, matching entries on the
 * window handle word. Kinds differ in whether only the first matching handler is called or all of
 * them. They also differ in whether a claim stops the walk and whether the walk checks that the
 * window still exists. Every handler error goes to error_report at once instead of reaching the
 * caller. Raw hooks run three walks per message, from the narrowest pattern to the widest.
 */
#include "toolkit/events.h"

#include <type_traits>

#include "toolkit/task.h"

namespace {

// Entries for a window are registered under this handle word, so every window event matches on it.
intptr_t window_word(HWND window) { return reinterpret_cast<intptr_t>(window); }

// A handler may destroy its own window: the walk then stops, so no further
// handler is called for the dead window.
bool still_there(HWND window) { return IsWindow(window) != FALSE; }

// Window events: every or first handler of one kind for one window.
template <int32_t Kind>
int32_t deliver_window(HWND window, bool first_only) {
  // Each handler gets its entry's own user word.
  return handlers_walk(Kind, HANDLER_ANY, window_word(window), HANDLER_ANY, first_only,
                       [&](const HandlerEntry &e) {
                         error_report(handler_as<Kind>(e)(window, e.user));
                         return still_there(window);
                       });
}

// Every handler is given the same block, so a later handler sees changes made by an earlier one.
template <int32_t Kind>
int32_t deliver_pointer(HWND window, PointerBlock *pointer, bool first_only) {
  return handlers_walk(Kind, HANDLER_ANY, window_word(window), HANDLER_ANY, first_only,
                       [&](const HandlerEntry &e) {
                         error_report(handler_as<Kind>(e)(window, e.user, pointer));
                         return still_there(window);
                       });
}

}  // namespace

// The count is 0 when the window has no redraw handler.
int32_t event_redraw(HWND window) { return deliver_window<EV_REDRAW>(window, false); }

void event_open(HWND window, const OpenBlock *open) {
  handlers_walk(EV_OPEN, HANDLER_ANY, window_word(window), HANDLER_ANY, false,
                [&](const HandlerEntry &e) {
                  error_report(handler_as<EV_OPEN>(e)(window, e.user, open));
                  return still_there(window);
                });
}

// True means a handler existed, not that it succeeded; its error has already been reported.
bool event_close(HWND window) { return deliver_window<EV_CLOSE>(window, true) > 0; }
bool event_deleted(HWND window) { return deliver_window<EV_DELETED>(window, true) > 0; }
bool event_hidden(HWND window) { return deliver_window<EV_HIDDEN>(window, true) > 0; }

bool event_click(HWND window, PointerBlock *pointer) {
  return deliver_pointer<EV_CLICK>(window, pointer, true) > 0;
}

void event_pointer(HWND window, PointerBlock *pointer) {
  deliver_pointer<EV_POINTER>(window, pointer, false);
}

bool event_key(HWND window, int32_t icon, int32_t *code) {
  handlers_walk(EV_KEY, HANDLER_ANY, window_word(window), HANDLER_ANY, false,
                [&](const HandlerEntry &e) {
                  error_report(handler_as<EV_KEY>(e)(window, e.user, icon, code));
                  // A handler that destroys the window without claiming ends the walk with *code
                  // unchanged, so the result is false.
                  return *code != -1 && still_there(window);
                });
  return *code == -1;
}

void event_caret(HWND window, int32_t gained) {
  handlers_walk(EV_CARET, HANDLER_ANY, window_word(window), HANDLER_ANY, false,
                [&](const HandlerEntry &e) {
                  error_report(handler_as<EV_CARET>(e)(window, e.user, gained));
                  return still_there(window);
                });
}

void event_activate(HWND window, HWND other, int32_t state) {
  handlers_walk(EV_ACTIVATE, HANDLER_ANY, window_word(window), HANDLER_ANY, false,
                [&](const HandlerEntry &e) {
                  error_report(handler_as<EV_ACTIVATE>(e)(window, e.user, other, state));
                  return true;
                });
}

intptr_t event_cursor(HWND window, PointerBlock *pointer) {
  // One word is shared, so each handler sees what earlier ones left, and the last value written is
  // returned.
  intptr_t result = 0;
  handlers_walk(EV_CURSOR, HANDLER_ANY, window_word(window), HANDLER_ANY, false,
                [&](const HandlerEntry &e) {
                  error_report(handler_as<EV_CURSOR>(e)(window, e.user, pointer, &result));
                  return true;
                });
  return result;
}

void event_edit_change(HWND window, int32_t control) {
  handlers_walk(EV_EDIT_CHANGE, HANDLER_ANY, window_word(window), HANDLER_ANY, false,
                [&](const HandlerEntry &e) {
                  // Unlike most kinds, the control number comes before the user word.
                  error_report(handler_as<EV_EDIT_CHANGE>(e)(window, control, e.user));
                  return true;
                });
}

void event_edit_focus(HWND window, int32_t control, int32_t gained) {
  handlers_walk(EV_EDIT_FOCUS, HANDLER_ANY, window_word(window), HANDLER_ANY, false,
                [&](const HandlerEntry &e) {
                  // Here the gained flag also comes before the user word.
                  error_report(handler_as<EV_EDIT_FOCUS>(e)(window, control, gained, e.user));
                  return true;
                });
}

void event_hotkey(HWND window, intptr_t hotkey_id) {
  // The hot key id is matched against the entry's user word, and the handler receives the entry's
  // qualifier.
  handlers_walk(EV_HOTKEY, HANDLER_ANY, window_word(window), hotkey_id, false,
                [&](const HandlerEntry &e) {
                  error_report(handler_as<EV_HOTKEY>(e)(window, e.user, e.qualifier));
                  return true;
                });
}

bool event_wheel(HWND window, int32_t delta, int32_t keys, int32_t horizontal) {
  int32_t claimed = 0;
  handlers_walk(
      EV_WHEEL, HANDLER_ANY, window_word(window), HANDLER_ANY, true, [&](const HandlerEntry &e) {
        error_report(handler_as<EV_WHEEL>(e)(window, e.user, delta, keys, horizontal, &claimed));
        return true;
      });
  return claimed != 0;
}

bool event_app_command(HWND window, HWND source, int32_t command, int32_t device, int32_t keys) {
  int32_t claimed = 0;
  handlers_walk(EV_APP_COMMAND, HANDLER_ANY, window_word(window), HANDLER_ANY, true,
                [&](const HandlerEntry &e) {
                  error_report(handler_as<EV_APP_COMMAND>(e)(window, e.user, source, command,
                                                             device, keys, &claimed));
                  return true;
                });
  return claimed != 0;
}

void event_poll(int32_t kind) {
  static_assert(std::is_same<HandlerOf<EV_PRE_POLL>::Fn, HandlerOf<EV_POST_POLL>::Fn>::value,
                "both poll kinds share one signature");
  // The kind is used as given; the static_assert lets the EV_PRE_POLL signature stand for both
  // poll kinds.
  handlers_walk(kind, HANDLER_ANY, HANDLER_ANY, HANDLER_ANY, false, [&](const HandlerEntry &e) {
    error_report(handler_as<EV_PRE_POLL>(e)(e.handle));
    return true;
  });
}

bool event_raw_hooks(RawHookSet set, const WinMessage *message, intptr_t *result, intptr_t *deflt) {
  bool queue = set == RAW_HOOKS_QUEUE;
  // The walks go from hooks for this message number on this window, to hooks for the window, to
  // hooks for every message.
  const int32_t kinds[3] = {queue ? EV_QUEUE_MSG : EV_WINPROC_MSG,
                            queue ? EV_QUEUE_WINDOW : EV_WINPROC_WINDOW,
                            queue ? EV_QUEUE_ALL : EV_WINPROC_ALL};
  const int32_t qualifiers[3] = {(int32_t)message->message, HANDLER_ANY, HANDLER_ANY};
  intptr_t window = window_word(message->window);
  // The third walk matches any window.
  const intptr_t handles[3] = {window, window, HANDLER_ANY};
  bool claimed_any = false;
  // A claim does not stop the later walks; result and deflt are shared by every hook in all three.
  for (int walk = 0; walk < 3; walk++) {
    handlers_walk(
        kinds[walk], qualifiers[walk], handles[walk], HANDLER_ANY, false,
        [&](const HandlerEntry &e) {
          // Each hook starts with its own cleared flag, so one hook's claim cannot be undone by
          // another.
          int32_t claimed = 0;
          // All six raw hook kinds share the one signature.
          error_report(handler_as<EV_QUEUE_ALL>(e)(message, e.user, &claimed, result, deflt));
          if (claimed) claimed_any = true;
          return true;
        });
  }
  return claimed_any;
}
