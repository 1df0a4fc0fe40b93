// The event registry: every handler of every event kind, in one table, in the
// order added. Deliveries walk the table with cursors that survive handlers
// being added and removed during the walk (a dialog's close handler typically
// deregisters all of that dialog's handlers while the close is delivered).
//
// Owned here: the handler table and the list of open cursors. Nothing else
// touches either; the delivery of each kind is in toolkit/events.h.
#ifndef ZARIR_TOOLKIT_HANDLERS_H
#define ZARIR_TOOLKIT_HANDLERS_H

#include <windows.h>

#include <cstdint>

#include "services/error.h"

// Event kinds. Which entries a delivery reaches and what a handler receives is
// written at each delivery operation in toolkit/events.h.
enum {
  EV_REDRAW = 1,
  EV_OPEN = 2,
  EV_CLOSE = 3,
  EV_CLICK = 6,
  EV_KEY = 8,
  EV_CARET = 11,
  EV_MESSAGE = 17,
  EV_POST_POLL = -2,
  EV_PRE_POLL = -3,
  EV_LOAD = -4,
  EV_LOAD_DONE = -5,
  EV_DROP_LOAD = -6,
  EV_DROP_DONE = -7,
  EV_DROP_QUERY = -8,
  EV_SERVICE = -10,
  EV_QUEUE_MSG = -11,
  EV_WINPROC_MSG = -12,
  EV_QUEUE_ALL = -13,
  EV_WINPROC_ALL = -14,
  EV_CALL_AFTER = -15,
  EV_HELP = -16,
  EV_POINTER = -17,
  EV_ACTIVATE = -18,
  EV_CURSOR = -19,
  EV_EDIT_CHANGE = -20,
  EV_EDIT_FOCUS = -21,
  EV_DELETED = -23,
  EV_HIDDEN = -24,
  EV_MOUSE_HOOK = -25,
  EV_HOTKEY = -26,
  EV_WHEEL = -27,
  EV_APP_COMMAND = -28,
  EV_QUEUE_WINDOW = -29,
  EV_WINPROC_WINDOW = -30,
};

// The stored form of every handler function. Each kind has its own signature
// (toolkit/events.h); an entry keeps it in this form and the delivery casts it
// back. handler_fn() makes the stored form from any function.
typedef void (*HandlerFn)();
template <class F>
HandlerFn handler_fn(F *f) {
  return reinterpret_cast<HandlerFn>(f);
}

// One registration. handle and user are pointer-sized so that a window handle
// or a data pointer fits on 64-bit Windows.
struct HandlerEntry {
  int32_t kind;
  int32_t qualifier;  // message, service or action number; 0 for other kinds
  intptr_t handle;    // the window, or a file type or data word given back
  intptr_t user;      // given back to the handler (EV_CALL_AFTER: due time)
  HandlerFn handler;  // may be null for EV_HELP and the raw hooks
};

// The one table of the program: a MemBlock of entries reached through
// `entries`, grown and shrunk in steps of 64 entries. entries is null before
// handlers_init.
struct HandlerTable {
  HandlerEntry *entries;
  int32_t count;
};

// A walk in progress. Lives in the walker's stack frame and is linked into
// the open list from cursor_open to cursor_close, so that handler_remove can
// pull back every open index at or after a removed entry.
struct HandlerCursor {
  int32_t index;  // -1 before the first entry
  HandlerCursor *prev;
  HandlerCursor *next;
};

// Pattern value meaning "any" for the kind, qualifier, handle and user words.
enum { HANDLER_ANY = -1 };

// Empties the table and gives it room for 64 entries. A table that already
// exists is freed first. Error 2 when the heap refuses (the table is then
// absent, as before the first call).
ErrorBlock *handlers_init();

// Appends an entry. Error 20 when the table does not exist; the allocation
// error when it cannot grow (nothing added). An entry equal in all five fields
// to an existing one is not added again: success with *added = 0.
ErrorBlock *handler_add(int32_t kind, int32_t qualifier, intptr_t handle, intptr_t user,
                        HandlerFn handler, int *added);

// Removes the first entry equal in all five fields, keeping the order of the
// others and correcting open cursors. Always null; *removed says whether an
// entry went.
ErrorBlock *handler_remove(int32_t kind, int32_t qualifier, intptr_t handle, intptr_t user,
                           HandlerFn handler, int *removed);

// Index of the first entry matching the pattern (HANDLER_ANY for any word; a
// null handler matches any handler), or -1.
int32_t handler_find(int32_t kind, int32_t qualifier, intptr_t handle, intptr_t user,
                     HandlerFn handler);

// The entry at an index the table holds now. Reread it after every handler
// call: the table may have moved.
const HandlerEntry *handler_entry(int32_t index);

// Changes the user word of the entry at index (a timed call's due time).
void handler_set_user(int32_t index, intptr_t user);

// Number of entries, and the table's capacity in entries (for tests of the
// growth steps). Both 0 before handlers_init.
int32_t handler_count();
int32_t handler_capacity();

void cursor_open(HandlerCursor *cursor);
void cursor_close(HandlerCursor *cursor);
void cursor_restart(HandlerCursor *cursor);

// Moves the cursor to the next entry after its index that matches the pattern
// (the handler field is not part of it) and returns that index, or -1.
int32_t cursor_next(HandlerCursor *cursor, int32_t kind, int32_t qualifier, intptr_t handle,
                    intptr_t user);

// Dedicated registrations. Each adds or removes one entry; the argument order
// is the one every caller in the program uses. Results as handler_add and
// handler_remove (without the added/removed flag).
ErrorBlock *register_redraw(HandlerFn handler, HWND window, intptr_t user);
ErrorBlock *register_open(HandlerFn handler, HWND window, intptr_t user);
ErrorBlock *register_close(HandlerFn handler, HWND window, intptr_t user);
ErrorBlock *deregister_close(HandlerFn handler, HWND window, intptr_t user);
ErrorBlock *register_click(HandlerFn handler, HWND window, intptr_t user);
ErrorBlock *deregister_click(HandlerFn handler, HWND window, intptr_t user);
ErrorBlock *register_key(HandlerFn handler, HWND window, intptr_t user);
ErrorBlock *deregister_key(HandlerFn handler, HWND window, intptr_t user);
ErrorBlock *register_cursor(HandlerFn handler, HWND window, intptr_t user);
ErrorBlock *register_help(HandlerFn handler, HWND window, intptr_t user);
ErrorBlock *deregister_help(HandlerFn handler, HWND window, intptr_t user);
ErrorBlock *register_drop_load(HWND window, intptr_t user, HandlerFn handler);
ErrorBlock *register_drop_done(HWND window, intptr_t user, HandlerFn handler);
ErrorBlock *register_drop_query(HWND window, intptr_t user, HandlerFn handler);
ErrorBlock *register_message(HandlerFn handler, int32_t action);
ErrorBlock *register_service(int32_t number, HandlerFn handler, intptr_t data);
ErrorBlock *deregister_service(int32_t number, HandlerFn handler, intptr_t data);

#endif
