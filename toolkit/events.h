// Delivery of each event kind through the handler table: which entries an
// event reaches (first, every, until one claims) and what the handler gets.
// The window procedure, the poll loop and the protocols raise events only
// through these. A non-null handler result is shown by error_report at once
// and the delivery goes on, unless the operation says otherwise.
#ifndef ZARIR_TOOLKIT_EVENTS_H
#define ZARIR_TOOLKIT_EVENTS_H

#include <windows.h>

#include <cstdint>

#include "services/error.h"
#include "toolkit/handlers.h"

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
bool event_app_command(HWND window, HWND source, int32_t command, int32_t device, int32_t keys);
// Every EV_PRE_POLL or EV_POST_POLL handler (kind) with its handle word;
// their errors are reported like those of every other kind.
void event_poll(int32_t kind);

// Which raw hook kinds a walk uses: the poll loop's or the window procedure's.
enum RawHookSet { RAW_HOOKS_QUEUE, RAW_HOOKS_WINPROC };
// Offers the message to the message-number hooks of its window, then the
// window hooks, then the hooks for all messages. All three walks always run;
// true when any hook claimed the message.
bool event_raw_hooks(RawHookSet set, const WinMessage *message, intptr_t *result, intptr_t *deflt);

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

#endif
