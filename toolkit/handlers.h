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

#include <cstddef>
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
// EV_PRE_POLL, EV_POST_POLL, EV_CALL_AFTER: the handle (data) word.
typedef ErrorBlock *(*PollEventFn)(intptr_t handle);
typedef ErrorBlock *(*LoadEventFn)(const char *path, int32_t file_type, int32_t zero,
                                   intptr_t extra);
typedef ErrorBlock *(*LoadDoneEventFn)(int32_t zero);
typedef ErrorBlock *(*DropLoadEventFn)(const char *path, int32_t file_type, intptr_t user,
                                       int32_t zero);
typedef ErrorBlock *(*DropDoneEventFn)(intptr_t user);
typedef ErrorBlock *(*DropQueryEventFn)(const char *path, int32_t file_type, PointerBlock *drop,
                                        intptr_t user, int32_t *claimed);
typedef ErrorBlock *(*ServiceEventFn)(int32_t number, intptr_t handle, intptr_t arg1,
                                      intptr_t arg2);
// Raw hooks: *result and *deflt are the window procedure's result and default
// words (scratch words 1 and 0 in the poll loop).
typedef ErrorBlock *(*RawHookFn)(const WinMessage *message, intptr_t user, int32_t *claimed,
                                 intptr_t *result, intptr_t *deflt);
typedef ErrorBlock *(*HelpEventFn)(HWND window, intptr_t user, int32_t control, const char **text);
typedef ErrorBlock *(*ActivateEventFn)(HWND window, intptr_t user, HWND other, int32_t state);
typedef ErrorBlock *(*CursorEventFn)(HWND window, intptr_t user, PointerBlock *pointer,
                                     intptr_t *result);
typedef ErrorBlock *(*EditChangeEventFn)(HWND window, int32_t control, intptr_t user);
typedef ErrorBlock *(*EditFocusEventFn)(HWND window, int32_t control, int32_t gained,
                                        intptr_t user);
typedef ErrorBlock *(*MouseHookEventFn)(intptr_t handle, intptr_t user, HWND under,
                                        MOUSEHOOKSTRUCT *hook, int32_t message, int32_t *claimed);
typedef ErrorBlock *(*HotkeyEventFn)(HWND window, intptr_t user, int32_t qualifier);
typedef ErrorBlock *(*WheelEventFn)(HWND window, intptr_t user, int32_t delta, int32_t keys,
                                    int32_t horizontal, int32_t *claimed);
typedef ErrorBlock *(*AppCommandEventFn)(HWND window, intptr_t user, HWND source, int32_t command,
                                         int32_t device, int32_t keys, int32_t *claimed);

// The signature of each kind: HandlerOf<EV_CLICK>::Fn is PointerEventFn. The
// typed operations below take only a function of that signature, so a
// handler registered for the wrong kind does not compile.
template <int32_t Kind>
struct HandlerOf;
#define ZARIR_HANDLER_OF(kind, fn) \
  template <>                      \
  struct HandlerOf<kind> {         \
    typedef fn Fn;                 \
  }
ZARIR_HANDLER_OF(EV_REDRAW, WindowEventFn);
ZARIR_HANDLER_OF(EV_OPEN, OpenEventFn);
ZARIR_HANDLER_OF(EV_CLOSE, WindowEventFn);
ZARIR_HANDLER_OF(EV_CLICK, PointerEventFn);
ZARIR_HANDLER_OF(EV_KEY, KeyEventFn);
ZARIR_HANDLER_OF(EV_CARET, CaretEventFn);
ZARIR_HANDLER_OF(EV_MESSAGE, MessageEventFn);
ZARIR_HANDLER_OF(EV_POST_POLL, PollEventFn);
ZARIR_HANDLER_OF(EV_PRE_POLL, PollEventFn);
ZARIR_HANDLER_OF(EV_LOAD, LoadEventFn);
ZARIR_HANDLER_OF(EV_LOAD_DONE, LoadDoneEventFn);
ZARIR_HANDLER_OF(EV_DROP_LOAD, DropLoadEventFn);
ZARIR_HANDLER_OF(EV_DROP_DONE, DropDoneEventFn);
ZARIR_HANDLER_OF(EV_DROP_QUERY, DropQueryEventFn);
ZARIR_HANDLER_OF(EV_SERVICE, ServiceEventFn);
ZARIR_HANDLER_OF(EV_QUEUE_MSG, RawHookFn);
ZARIR_HANDLER_OF(EV_WINPROC_MSG, RawHookFn);
ZARIR_HANDLER_OF(EV_QUEUE_ALL, RawHookFn);
ZARIR_HANDLER_OF(EV_WINPROC_ALL, RawHookFn);
ZARIR_HANDLER_OF(EV_CALL_AFTER, PollEventFn);
ZARIR_HANDLER_OF(EV_HELP, HelpEventFn);
ZARIR_HANDLER_OF(EV_POINTER, PointerEventFn);
ZARIR_HANDLER_OF(EV_ACTIVATE, ActivateEventFn);
ZARIR_HANDLER_OF(EV_CURSOR, CursorEventFn);
ZARIR_HANDLER_OF(EV_EDIT_CHANGE, EditChangeEventFn);
ZARIR_HANDLER_OF(EV_EDIT_FOCUS, EditFocusEventFn);
ZARIR_HANDLER_OF(EV_DELETED, WindowEventFn);
ZARIR_HANDLER_OF(EV_HIDDEN, WindowEventFn);
ZARIR_HANDLER_OF(EV_MOUSE_HOOK, MouseHookEventFn);
ZARIR_HANDLER_OF(EV_HOTKEY, HotkeyEventFn);
ZARIR_HANDLER_OF(EV_WHEEL, WheelEventFn);
ZARIR_HANDLER_OF(EV_APP_COMMAND, AppCommandEventFn);
ZARIR_HANDLER_OF(EV_QUEUE_WINDOW, RawHookFn);
ZARIR_HANDLER_OF(EV_WINPROC_WINDOW, RawHookFn);
#undef ZARIR_HANDLER_OF

// The stored form of every handler: one table holds all kinds. Only the
// typed operations below make it (handler_stored) and only the deliveries
// turn it back (handler_as), each with the signature of the entry's kind.
typedef void (*HandlerFn)();
template <int32_t Kind>
HandlerFn handler_stored(typename HandlerOf<Kind>::Fn handler) {
  return reinterpret_cast<HandlerFn>(handler);
}

// One registration. handle and user are pointer-sized so that a window handle
// or a data pointer fits on 64-bit Windows.
struct HandlerEntry {
  int32_t kind;
  int32_t qualifier;  // message, service or action number; 0 for other kinds
  intptr_t handle;    // the window, or a file type or data word given back
  intptr_t user;      // given back to the handler (EV_CALL_AFTER: due time)
  HandlerFn handler;  // the stored form; may be null for EV_HELP and the raw hooks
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
ErrorBlock *handler_add_stored(int32_t kind, int32_t qualifier, intptr_t handle, intptr_t user,
                               HandlerFn handler, int *added);

// Removes the first entry equal in all five fields, keeping the order of the
// others and correcting open cursors. Always null; *removed says whether an
// entry went.
ErrorBlock *handler_remove_stored(int32_t kind, int32_t qualifier, intptr_t handle, intptr_t user,
                                  HandlerFn handler, int *removed);

// Index of the first entry matching the pattern (HANDLER_ANY for any word; a
// null handler matches any handler), or -1.
int32_t handler_find_stored(int32_t kind, int32_t qualifier, intptr_t handle, intptr_t user,
                            HandlerFn handler);

// The same three with the handler in its own type, for kinds that have no
// dedicated registration: handler_add<EV_PRE_POLL>(0, 0, 0, poll, nullptr).
template <int32_t Kind>
ErrorBlock *handler_add(int32_t qualifier, intptr_t handle, intptr_t user,
                        typename HandlerOf<Kind>::Fn handler, int *added) {
  return handler_add_stored(Kind, qualifier, handle, user, handler_stored<Kind>(handler), added);
}
template <int32_t Kind>
ErrorBlock *handler_remove(int32_t qualifier, intptr_t handle, intptr_t user,
                           typename HandlerOf<Kind>::Fn handler, int *removed) {
  return handler_remove_stored(Kind, qualifier, handle, user, handler_stored<Kind>(handler),
                               removed);
}
template <int32_t Kind>
int32_t handler_find(int32_t qualifier, intptr_t handle, intptr_t user,
                     typename HandlerOf<Kind>::Fn handler) {
  return handler_find_stored(Kind, qualifier, handle, user, handler_stored<Kind>(handler));
}
// A pattern without a handler; kind may be HANDLER_ANY.
inline int32_t handler_find(int32_t kind, int32_t qualifier, intptr_t handle, intptr_t user) {
  return handler_find_stored(kind, qualifier, handle, user, nullptr);
}

// The stored handler of an entry of kind Kind, back in its own type. The
// caller walks entries of that kind only.
template <int32_t Kind>
typename HandlerOf<Kind>::Fn handler_as(const HandlerEntry &entry) {
  return reinterpret_cast<typename HandlerOf<Kind>::Fn>(entry.handler);
}

// The entry at an index the table holds now. Reread it after every handler
// call: the table may have moved.
const HandlerEntry *handler_entry(int32_t index);

// Changes the user word of the entry at index (a timed call's due time).
void handler_set_user(int32_t index, intptr_t user);
// Changes the qualifier of the entry at index (a mouse hook's own count).
void handler_set_qualifier(int32_t index, int32_t qualifier);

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
ErrorBlock *register_redraw(WindowEventFn handler, HWND window, intptr_t user);
ErrorBlock *register_open(OpenEventFn handler, HWND window, intptr_t user);
ErrorBlock *register_close(WindowEventFn handler, HWND window, intptr_t user);
ErrorBlock *deregister_close(WindowEventFn handler, HWND window, intptr_t user);
ErrorBlock *register_click(PointerEventFn handler, HWND window, intptr_t user);
ErrorBlock *deregister_click(PointerEventFn handler, HWND window, intptr_t user);
ErrorBlock *register_key(KeyEventFn handler, HWND window, intptr_t user);
ErrorBlock *deregister_key(KeyEventFn handler, HWND window, intptr_t user);
ErrorBlock *register_cursor(CursorEventFn handler, HWND window, intptr_t user);
// The help handler may be null: the help text is then looked up by the user word.
ErrorBlock *register_help(HelpEventFn handler, HWND window, intptr_t user);
ErrorBlock *deregister_help(HelpEventFn handler, HWND window, intptr_t user);
ErrorBlock *register_drop_load(HWND window, intptr_t user, DropLoadEventFn handler);
ErrorBlock *register_drop_done(HWND window, intptr_t user, DropDoneEventFn handler);
ErrorBlock *register_drop_query(HWND window, intptr_t user, DropQueryEventFn handler);
ErrorBlock *register_message(MessageEventFn handler, int32_t action);
ErrorBlock *register_service(int32_t number, ServiceEventFn handler, intptr_t data);
ErrorBlock *deregister_service(int32_t number, ServiceEventFn handler, intptr_t data);

#endif
