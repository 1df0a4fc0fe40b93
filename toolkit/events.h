// Delivery of each event kind through the handler table: which entries an
// event reaches (first, every, until one claims) and what the handler gets.
// The window procedure, the poll loop and the protocols raise events only
// through these. A non-null handler result is shown by error_report at once
// and the delivery goes on, unless the operation says otherwise.
#ifndef ZARIR_TOOLKIT_EVENTS_H
#define ZARIR_TOOLKIT_EVENTS_H

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "services/error.h"
#include "toolkit/handlers.h"

// A pointer event: x, y in toolkit units (screen, y up), the buttons code,
// the window, and the control identifier or -1.
struct PointerBlock {
  int32_t x;
  int32_t y;
  int32_t buttons;
  HWND window;
  int32_t icon;
};

// The first four words of a system message record, in the order of MSG.
struct WinMessage {
  HWND window;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};

// A user message: 256 bytes; the action at byte 16, data from byte 20.
struct MessageBlock {
  uint8_t unused[16];
  int32_t action;
  uint8_t data[236];
};
static_assert(sizeof(MessageBlock) == 256, "a user message is 256 bytes");
static_assert(offsetof(MessageBlock, action) == 16, "the action is at byte 16");
static_assert(offsetof(MessageBlock, data) == 20, "the data starts at byte 20");

// What a window's open handlers get; built by the window procedure.
struct OpenBlock;

// Handler signatures, one per kind (or group of kinds).
// EV_REDRAW, EV_CLOSE, EV_DELETED, EV_HIDDEN:
typedef ErrorBlock *(*WindowEventFn)(HWND window, intptr_t user);
typedef ErrorBlock *(*OpenEventFn)(HWND window, intptr_t user, const OpenBlock *open);
// EV_CLICK, EV_POINTER:
typedef ErrorBlock *(*PointerEventFn)(HWND window, intptr_t user, PointerBlock *pointer);
// EV_KEY: the handler claims the key by setting *code to -1.
typedef ErrorBlock *(*KeyEventFn)(HWND window, intptr_t user, int32_t icon, int32_t *code);
typedef ErrorBlock *(*CaretEventFn)(HWND window, intptr_t user, int32_t gained);
typedef ErrorBlock *(*MessageEventFn)(MessageBlock *message, int32_t *claimed);
// EV_PRE_POLL, EV_POST_POLL, EV_CALL_AFTER: nothing is returned.
typedef void (*PollEventFn)(intptr_t handle);
typedef ErrorBlock *(*LoadEventFn)(const char *path, int32_t file_type, int32_t zero,
                                   intptr_t extra);
typedef ErrorBlock *(*LoadDoneEventFn)(int32_t zero);
typedef ErrorBlock *(*DropLoadEventFn)(const char *path, int32_t file_type, intptr_t user,
                                       int32_t zero);
typedef ErrorBlock *(*DropDoneEventFn)(intptr_t user);
typedef ErrorBlock *(*DropQueryEventFn)(const char *path, int32_t file_type,
                                        PointerBlock *drop, intptr_t user, int32_t *claimed);
typedef ErrorBlock *(*ServiceEventFn)(int32_t number, intptr_t handle, intptr_t arg1,
                                      intptr_t arg2);
// Raw hooks: *result and *deflt are the window procedure's result and default
// words (scratch words 1 and 0 in the poll loop).
typedef ErrorBlock *(*RawHookFn)(const WinMessage *message, intptr_t user, int32_t *claimed,
                                 intptr_t *result, intptr_t *deflt);
typedef ErrorBlock *(*HelpEventFn)(HWND window, intptr_t user, int32_t control,
                                   const char **text);
typedef ErrorBlock *(*ActivateEventFn)(HWND window, intptr_t user, HWND other, int32_t state);
typedef ErrorBlock *(*CursorEventFn)(HWND window, intptr_t user, PointerBlock *pointer,
                                     intptr_t *result);
typedef ErrorBlock *(*EditChangeEventFn)(HWND window, int32_t control, intptr_t user);
typedef ErrorBlock *(*EditFocusEventFn)(HWND window, int32_t control, int32_t gained,
                                        intptr_t user);
typedef ErrorBlock *(*MouseHookEventFn)(intptr_t handle, intptr_t user, HWND under,
                                        MOUSEHOOKSTRUCT *hook, int32_t message,
                                        int32_t *claimed);
typedef ErrorBlock *(*HotkeyEventFn)(HWND window, intptr_t user, int32_t qualifier);
typedef ErrorBlock *(*WheelEventFn)(HWND window, intptr_t user, int32_t delta, int32_t keys,
                                    int32_t horizontal, int32_t *claimed);
typedef ErrorBlock *(*AppCommandEventFn)(HWND window, intptr_t user, HWND source,
                                         int32_t command, int32_t device, int32_t keys,
                                         int32_t *claimed);

// Every EV_REDRAW handler of the window; answers how many were called.
int32_t event_redraw(HWND window);
// Every EV_OPEN handler of the window.
void event_open(HWND window, const OpenBlock *open);
// The first EV_CLOSE handler; false when the window has none.
bool event_close(HWND window);
// The first EV_CLICK handler; false when there is none.
bool event_click(HWND window, PointerBlock *pointer);
// The EV_KEY handlers of the window in order until one sets *code to -1.
// True when a handler claimed the key.
bool event_key(HWND window, int32_t icon, int32_t *code);
void event_caret(HWND window, int32_t gained);
void event_pointer(HWND window, PointerBlock *pointer);
void event_activate(HWND window, HWND other, int32_t state);
// Every EV_CURSOR handler, sharing one result word that starts at 0.
intptr_t event_cursor(HWND window, PointerBlock *pointer);
void event_edit_change(HWND window, int32_t control);
void event_edit_focus(HWND window, int32_t control, int32_t gained);
// The first EV_DELETED / EV_HIDDEN handler; false when there is none.
bool event_deleted(HWND window);
bool event_hidden(HWND window);
// Every EV_HOTKEY entry of the window whose user word is the hot key id.
void event_hotkey(HWND window, intptr_t hotkey_id);
// The first EV_WHEEL / EV_APP_COMMAND handler; true when it claimed.
bool event_wheel(HWND window, int32_t delta, int32_t keys, int32_t horizontal);
bool event_app_command(HWND window, HWND source, int32_t command, int32_t device,
                       int32_t keys);
// Every EV_PRE_POLL or EV_POST_POLL handler (kind) with its handle word.
void event_poll(int32_t kind);

// Which raw hook kinds a walk uses: the poll loop's or the window procedure's.
enum RawHookSet { RAW_HOOKS_QUEUE, RAW_HOOKS_WINPROC };
// Offers the message to the message-number hooks of its window, then the
// window hooks, then the hooks for all messages. All three walks always run;
// true when any hook claimed the message.
bool event_raw_hooks(RawHookSet set, const WinMessage *message, intptr_t *result,
                     intptr_t *deflt);

// Walks the entries matching the pattern, calling call(entry) for each entry
// that has a handler; stops after the first when first_only, or when call
// answers false. Answers the number of calls. For protocols built on the
// table (service messages, user messages, file loading).
template <class Call>
int32_t handlers_walk(int32_t kind, int32_t qualifier, intptr_t handle, intptr_t user,
                      bool first_only, Call call) {
  HandlerCursor cursor;
  cursor_open(&cursor);
  int32_t calls = 0;
  while (cursor_next(&cursor, kind, qualifier, handle, user) >= 0) {
    // A copy: the handler may add entries and move the table.
    HandlerEntry entry = *handler_entry(cursor.index);
    if (!entry.handler) continue;
    calls++;
    if (!call(entry) || first_only) break;
  }
  cursor_close(&cursor);
  return calls;
}

template <class F>
F handler_as(const HandlerEntry &entry) {
  return reinterpret_cast<F>(entry.handler);
}

#endif
