/*
 * Keeps the program's one handler table and the list of open walks over it; handlers_init must run
 * first, or adding fails. Additions append after an exact-duplicate check. Removals shift the
 * later entries down and pull back every open cursor at or past the gap, so cursor_next neither
 * skips nor repeats an entry. A cursor stays linked from cursor_open to cursor_close and must be
 * closed before the walker's frame ends, because removal writes through it. The register_
 * functions only choose the qualifier, handle and user words for each kind.
 */
#include "toolkit/handlers.h"

#include <cstring>

#include "services/memblock.h"

namespace {

// The program's handler table and the open cursors; both belong to this file.
HandlerTable table = {nullptr, 0};
// Newest cursor first, linked both ways so that cursors can close in any order.
HandlerCursor *open_cursors = nullptr;

// The table grows and shrinks 64 entries at a time, so additions rarely move it.
const int64_t TABLE_STEP_BYTES = 64 * (int64_t)sizeof(HandlerEntry);

// A pattern word of -1 matches every value, so a stored -1 cannot be singled out by a pattern.
bool word_matches(intptr_t pattern, intptr_t value) {
  return pattern == HANDLER_ANY || pattern == value;
}

bool entry_matches(const HandlerEntry &e, int32_t kind, int32_t qualifier, intptr_t handle,
                   intptr_t user) {
  return word_matches(kind, e.kind) && word_matches(qualifier, e.qualifier) &&
         word_matches(handle, e.handle) && word_matches(user, e.user);
}

// There are no wildcards here: -1 is compared literally, and the handler counts, so entries that
// differ only in their handler are distinct.
int32_t find_exact(int32_t kind, int32_t qualifier, intptr_t handle, intptr_t user,
                   HandlerFn handler) {
  for (int32_t i = 0; i < table.count; i++) {
    const HandlerEntry &e = table.entries[i];
    if (e.kind == kind && e.qualifier == qualifier && e.handle == handle && e.user == user &&
        e.handler == handler)
      return i;
  }
  return -1;
}

}  // namespace

// The count is reset before allocating, so a failed allocation leaves an absent table with count 0
// rather than a stale count.
ErrorBlock *handlers_init() {
  memblock_free(&table.entries);
  table.count = 0;
  return memblock_alloc(&table.entries, TABLE_STEP_BYTES);
}

ErrorBlock *handler_add_stored(int32_t kind, int32_t qualifier, intptr_t handle, intptr_t user,
                               HandlerFn handler, int *added) {
  if (added) *added = 0;
  if (!table.entries) return error_raise(ERR_EVENT);
  if (find_exact(kind, qualifier, handle, user, handler) >= 0) return nullptr;
  // This is computed in 64 bits. With 64 entries held, the 65th asks for 65 entries' bytes, with
  // the 64-entry step.
  int64_t needed = (int64_t)(table.count + 1) * (int64_t)sizeof(HandlerEntry);
  if (ErrorBlock *e = memblock_reserve(&table.entries, needed, TABLE_STEP_BYTES)) return e;
  // table.entries is read after the reserve, which may have moved the block.
  table.entries[table.count++] = HandlerEntry{kind, qualifier, handle, user, handler};
  if (added) *added = 1;
  return nullptr;
}

ErrorBlock *handler_remove_stored(int32_t kind, int32_t qualifier, intptr_t handle, intptr_t user,
                                  HandlerFn handler, int *removed) {
  if (removed) *removed = 0;
  if (!table.entries) return nullptr;
  int32_t at = find_exact(kind, qualifier, handle, user, handler);
  if (at < 0) return nullptr;
  // The ranges overlap, so memmove is needed. Removing index 2 of 5 moves entries 3 and 4 down to
  // 2 and 3. A cursor standing on 3 drops to 2, so its next step lands on old entry 4. A cursor on
  // the removed entry drops to 1 and next reaches old entry 3.
  memmove(&table.entries[at], &table.entries[at + 1],
          (size_t)(table.count - at - 1) * sizeof(HandlerEntry));
  table.count--;
  // A walk standing on or past the removed entry must not skip the entry that
  // moved down into its place.
  for (HandlerCursor *c = open_cursors; c; c = c->next)
    if (c->index >= at) c->index--;
  if (removed) *removed = 1;
  return nullptr;
}

// Unlike find_exact, this takes wildcards; the first match in table order wins.
int32_t handler_find_stored(int32_t kind, int32_t qualifier, intptr_t handle, intptr_t user,
                            HandlerFn handler) {
  for (int32_t i = 0; i < table.count; i++) {
    const HandlerEntry &e = table.entries[i];
    if (entry_matches(e, kind, qualifier, handle, user) && (!handler || e.handler == handler))
      return i;
  }
  return -1;
}

const HandlerEntry *handler_entry(int32_t index) { return &table.entries[index]; }

void handler_set_user(int32_t index, intptr_t user) { table.entries[index].user = user; }

void handler_set_qualifier(int32_t index, int32_t qualifier) {
  table.entries[index].qualifier = qualifier;
}

int32_t handler_count() { return table.count; }

int32_t handler_capacity() {
  int64_t bytes = 0;
  memblock_size(&table.entries, &bytes);
  return (int32_t)(bytes / (int64_t)sizeof(HandlerEntry));
}

// Index -1 makes the first cursor_next start at entry 0.
void cursor_open(HandlerCursor *cursor) {
  cursor->index = -1;
  cursor->prev = nullptr;
  cursor->next = open_cursors;
  if (open_cursors) open_cursors->prev = cursor;
  open_cursors = cursor;
}

// A null prev marks the head. A second close finds prev and next cleared and the cursor no longer
// at the head, so it changes nothing.
void cursor_close(HandlerCursor *cursor) {
  if (cursor->prev)
    cursor->prev->next = cursor->next;
  else if (open_cursors == cursor)
    open_cursors = cursor->next;
  if (cursor->next) cursor->next->prev = cursor->prev;
  cursor->prev = cursor->next = nullptr;
}

void cursor_restart(HandlerCursor *cursor) { cursor->index = -1; }

int32_t cursor_next(HandlerCursor *cursor, int32_t kind, int32_t qualifier, intptr_t handle,
                    intptr_t user) {
  // The count is read at every step: entries appended by a handler during the
  // walk are reached by it.
  for (int32_t i = cursor->index + 1; i < table.count; i++) {
    // The index is kept so the next call resumes after it; removals may lower it in between.
    if (entry_matches(table.entries[i], kind, qualifier, handle, user)) {
      cursor->index = i;
      return i;
    }
  }
  // The cursor is parked at the count, so the next call finds nothing unless entries were appended
  // since.
  cursor->index = table.count;
  return -1;
}

namespace {

intptr_t window_word(HWND window) { return reinterpret_cast<intptr_t>(window); }

// A window event's entry: kind, 0, window, user, handler.
template <int32_t Kind>
ErrorBlock *add_window_entry(typename HandlerOf<Kind>::Fn handler, HWND window, intptr_t user) {
  // The qualifier is 0 and the window is the handle word. The added flag is dropped, so a repeated
  // registration succeeds silently.
  return handler_add<Kind>(0, window_word(window), user, handler, nullptr);
}
template <int32_t Kind>
ErrorBlock *remove_window_entry(typename HandlerOf<Kind>::Fn handler, HWND window, intptr_t user) {
  return handler_remove<Kind>(0, window_word(window), user, handler, nullptr);
}

}  // namespace

ErrorBlock *register_redraw(WindowEventFn handler, HWND window, intptr_t user) {
  return add_window_entry<EV_REDRAW>(handler, window, user);
}
ErrorBlock *register_open(OpenEventFn handler, HWND window, intptr_t user) {
  return add_window_entry<EV_OPEN>(handler, window, user);
}
ErrorBlock *register_close(WindowEventFn handler, HWND window, intptr_t user) {
  return add_window_entry<EV_CLOSE>(handler, window, user);
}
ErrorBlock *deregister_close(WindowEventFn handler, HWND window, intptr_t user) {
  return remove_window_entry<EV_CLOSE>(handler, window, user);
}
ErrorBlock *register_click(PointerEventFn handler, HWND window, intptr_t user) {
  return add_window_entry<EV_CLICK>(handler, window, user);
}
ErrorBlock *deregister_click(PointerEventFn handler, HWND window, intptr_t user) {
  return remove_window_entry<EV_CLICK>(handler, window, user);
}
ErrorBlock *register_key(KeyEventFn handler, HWND window, intptr_t user) {
  return add_window_entry<EV_KEY>(handler, window, user);
}
ErrorBlock *deregister_key(KeyEventFn handler, HWND window, intptr_t user) {
  return remove_window_entry<EV_KEY>(handler, window, user);
}
ErrorBlock *register_cursor(CursorEventFn handler, HWND window, intptr_t user) {
  return add_window_entry<EV_CURSOR>(handler, window, user);
}
ErrorBlock *register_help(HelpEventFn handler, HWND window, intptr_t user) {
  return add_window_entry<EV_HELP>(handler, window, user);
}
ErrorBlock *deregister_help(HelpEventFn handler, HWND window, intptr_t user) {
  return remove_window_entry<EV_HELP>(handler, window, user);
}
// The argument order differs from the other window registrations, but the entry is built the same
// way.
ErrorBlock *register_drop_load(HWND window, intptr_t user, DropLoadEventFn handler) {
  return add_window_entry<EV_DROP_LOAD>(handler, window, user);
}
ErrorBlock *register_drop_done(HWND window, intptr_t user, DropDoneEventFn handler) {
  return add_window_entry<EV_DROP_DONE>(handler, window, user);
}
ErrorBlock *register_drop_query(HWND window, intptr_t user, DropQueryEventFn handler) {
  return add_window_entry<EV_DROP_QUERY>(handler, window, user);
}
ErrorBlock *register_message(MessageEventFn handler, int32_t action) {
  return handler_add<EV_MESSAGE>(action, 0, 0, handler, nullptr);
}
// The number is the qualifier and data goes in the handle word, so deregistering needs the same
// data.
ErrorBlock *register_service(int32_t number, ServiceEventFn handler, intptr_t data) {
  return handler_add<EV_SERVICE>(number, data, 0, handler, nullptr);
}
ErrorBlock *deregister_service(int32_t number, ServiceEventFn handler, intptr_t data) {
  return handler_remove<EV_SERVICE>(number, data, 0, handler, nullptr);
}
