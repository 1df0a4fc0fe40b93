#include "toolkit/handlers.h"

#include <cstring>

#include "services/memblock.h"

namespace {

// The program's handler table and the open cursors; both belong to this file.
HandlerTable table = {nullptr, 0};
HandlerCursor *open_cursors = nullptr;

// The table grows and shrinks 64 entries at a time, so additions rarely move it.
const int64_t TABLE_STEP_BYTES = 64 * (int64_t)sizeof(HandlerEntry);

bool word_matches(intptr_t pattern, intptr_t value) {
  return pattern == HANDLER_ANY || pattern == value;
}

bool entry_matches(const HandlerEntry &e, int32_t kind, int32_t qualifier, intptr_t handle,
                   intptr_t user) {
  return word_matches(kind, e.kind) && word_matches(qualifier, e.qualifier) &&
         word_matches(handle, e.handle) && word_matches(user, e.user);
}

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

ErrorBlock *handlers_init() {
  memblock_free(&table.entries);
  table.count = 0;
  return memblock_alloc(&table.entries, TABLE_STEP_BYTES);
}

ErrorBlock *handler_add(int32_t kind, int32_t qualifier, intptr_t handle, intptr_t user,
                        HandlerFn handler, int *added) {
  if (added) *added = 0;
  if (!table.entries) return error_raise(ERR_EVENT);
  if (find_exact(kind, qualifier, handle, user, handler) >= 0) return nullptr;
  int64_t needed = (int64_t)(table.count + 1) * (int64_t)sizeof(HandlerEntry);
  if (ErrorBlock *e = memblock_reserve(&table.entries, needed, TABLE_STEP_BYTES)) return e;
  table.entries[table.count++] = HandlerEntry{kind, qualifier, handle, user, handler};
  if (added) *added = 1;
  return nullptr;
}

ErrorBlock *handler_remove(int32_t kind, int32_t qualifier, intptr_t handle, intptr_t user,
                           HandlerFn handler, int *removed) {
  if (removed) *removed = 0;
  if (!table.entries) return nullptr;
  int32_t at = find_exact(kind, qualifier, handle, user, handler);
  if (at < 0) return nullptr;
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

int32_t handler_find(int32_t kind, int32_t qualifier, intptr_t handle, intptr_t user,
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

int32_t handler_count() { return table.count; }

int32_t handler_capacity() {
  int64_t bytes = 0;
  memblock_size(&table.entries, &bytes);
  return (int32_t)(bytes / (int64_t)sizeof(HandlerEntry));
}

void cursor_open(HandlerCursor *cursor) {
  cursor->index = -1;
  cursor->prev = nullptr;
  cursor->next = open_cursors;
  if (open_cursors) open_cursors->prev = cursor;
  open_cursors = cursor;
}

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
    if (entry_matches(table.entries[i], kind, qualifier, handle, user)) {
      cursor->index = i;
      return i;
    }
  }
  cursor->index = table.count;
  return -1;
}

namespace {

ErrorBlock *add_entry(int32_t kind, int32_t qualifier, intptr_t handle, intptr_t user,
                HandlerFn handler) {
  return handler_add(kind, qualifier, handle, user, handler, nullptr);
}

ErrorBlock *remove_entry(int32_t kind, int32_t qualifier, intptr_t handle, intptr_t user,
                   HandlerFn handler) {
  return handler_remove(kind, qualifier, handle, user, handler, nullptr);
}

intptr_t window_word(HWND window) { return reinterpret_cast<intptr_t>(window); }

}  // namespace

ErrorBlock *register_redraw(HandlerFn handler, HWND window, intptr_t user) {
  return add_entry(EV_REDRAW, 0, window_word(window), user, handler);
}
ErrorBlock *register_open(HandlerFn handler, HWND window, intptr_t user) {
  return add_entry(EV_OPEN, 0, window_word(window), user, handler);
}
ErrorBlock *register_close(HandlerFn handler, HWND window, intptr_t user) {
  return add_entry(EV_CLOSE, 0, window_word(window), user, handler);
}
ErrorBlock *deregister_close(HandlerFn handler, HWND window, intptr_t user) {
  return remove_entry(EV_CLOSE, 0, window_word(window), user, handler);
}
ErrorBlock *register_click(HandlerFn handler, HWND window, intptr_t user) {
  return add_entry(EV_CLICK, 0, window_word(window), user, handler);
}
ErrorBlock *deregister_click(HandlerFn handler, HWND window, intptr_t user) {
  return remove_entry(EV_CLICK, 0, window_word(window), user, handler);
}
ErrorBlock *register_key(HandlerFn handler, HWND window, intptr_t user) {
  return add_entry(EV_KEY, 0, window_word(window), user, handler);
}
ErrorBlock *deregister_key(HandlerFn handler, HWND window, intptr_t user) {
  return remove_entry(EV_KEY, 0, window_word(window), user, handler);
}
ErrorBlock *register_cursor(HandlerFn handler, HWND window, intptr_t user) {
  return add_entry(EV_CURSOR, 0, window_word(window), user, handler);
}
ErrorBlock *register_help(HandlerFn handler, HWND window, intptr_t user) {
  return add_entry(EV_HELP, 0, window_word(window), user, handler);
}
ErrorBlock *deregister_help(HandlerFn handler, HWND window, intptr_t user) {
  return remove_entry(EV_HELP, 0, window_word(window), user, handler);
}
ErrorBlock *register_drop_load(HWND window, intptr_t user, HandlerFn handler) {
  return add_entry(EV_DROP_LOAD, 0, window_word(window), user, handler);
}
ErrorBlock *register_drop_done(HWND window, intptr_t user, HandlerFn handler) {
  return add_entry(EV_DROP_DONE, 0, window_word(window), user, handler);
}
ErrorBlock *register_drop_query(HWND window, intptr_t user, HandlerFn handler) {
  return add_entry(EV_DROP_QUERY, 0, window_word(window), user, handler);
}
ErrorBlock *register_message(HandlerFn handler, int32_t action) {
  return add_entry(EV_MESSAGE, action, 0, 0, handler);
}
ErrorBlock *register_service(int32_t number, HandlerFn handler, intptr_t data) {
  return add_entry(EV_SERVICE, number, data, 0, handler);
}
ErrorBlock *deregister_service(int32_t number, HandlerFn handler, intptr_t data) {
  return remove_entry(EV_SERVICE, number, data, 0, handler);
}
