/*
 * Keeps the registered row tables as a list, newest first, and maps the window procedure's menu
 * messages onto rows. Opening or highlighting a submenu makes its row current_menu. A later choice
 * builds the path from that row up to its top-level row, whose on_select receives it.
 */
#include "toolkit/menu.h"

#include "services/sys.h"
#include "services/sys_win32.h"
#include "toolkit/task.h"

namespace {

MenuTableLink *tables = nullptr;
int32_t current_menu = 0;

template <class Match>
MenuRow *find_row(Match match) {
  // Tables are searched newest first and the first match wins, so a newer table's id hides an
  // older one's.
  for (MenuTableLink *link = tables; link; link = link->next) {
    for (MenuRow *row = link->rows; row->id != -1; row++) {
      if (match(*row)) return row;
    }
  }
  return nullptr;
}

ErrorBlock *load_menu(const char *name, HMENU *menu) {
  const void *data;
  uint32_t size;
  if (ErrorBlock *e =
          sys_resource_data(name, reinterpret_cast<const char *>(RT_MENU), &data, &size))
    return e;
  return sys_load_menu_indirect(data, menu);
}

// The number of set bits of mask below bit `position` (bits 0 to 31).
int32_t hidden_before(uint32_t mask, int32_t position) {
  int32_t count = 0;
  // Mask 0b1010 with position 4 counts bits 1 and 3, giving 2.
  for (int32_t bit = 0; bit < position && bit < 32; bit++) count += (mask >> bit) & 1;
  return count;
}

}  // namespace

ErrorBlock *menus_register(MenuRow *rows, MenuTableLink *link) {
  link->rows = rows;
  link->next = tables;
  // Linking before filling lets a row find its parent in this same table, once that parent's menu
  // has been filled earlier in it.
  tables = link;
  for (MenuRow *row = rows; row->id != -1; row++) {
    if (row->resource) {
      if (ErrorBlock *e = load_menu(row->resource, &row->menu)) return e;
    } else if (MenuRow *parent = menu_find(row->parent)) {
      row->menu = GetSubMenu(parent->menu, row->position);
    }
  }
  return nullptr;
}

MenuRow *menu_find(int32_t id) {
  if (id == 0) return nullptr;
  return find_row([id](const MenuRow &row) { return row.id == id; });
}

MenuRow *menu_find_handle(HMENU menu) {
  if (!menu) return nullptr;
  return find_row([menu](const MenuRow &row) { return row.menu == menu; });
}

MenuRow *menu_path(MenuRow *row, int32_t item, MenuPath path) {
  // Built from the end backwards, then moved to the start.
  int32_t at = MENU_PATH_WORDS - 1;
  path[at--] = -1;
  path[at--] = item;
  // A tree deeper than the path holds, or rows that name each other as
  // parents, stop at the path's start rather than running off it.
  while (row->parent != 0 && at >= 0) {
    MenuRow *parent = menu_find(row->parent);
    if (!parent) break;
    path[at--] = row->position;
    row = parent;
  }
  // Row 5 at position 2 under top row 3, item 101: the end holds 2, 101, -1, used is 3, and the
  // path becomes {2, 101, -1}.
  int32_t used = MENU_PATH_WORDS - 1 - at;
  for (int32_t i = 0; i < used; i++) path[i] = path[at + 1 + i];
  return row;
}

ErrorBlock *menu_attach(HWND window, int32_t id) {
  MenuRow *row = menu_find(id);
  if (!row) return nullptr;
  return sys_set_menu(window, row->menu);
}

void menu_opened(HWND window, HMENU submenu, int32_t reported_position) {
  MenuRow *row = menu_find_handle(submenu);
  if (!row) return;
  MenuRow *parent = menu_find(row->parent);
  // A reported position 3 with the parent's hidden mask 0b10 is stored as 2.
  row->position =
      reported_position - (parent ? hidden_before(parent->hidden, reported_position) : 0);
  current_menu = row->id;
  MenuPath path;
  MenuRow *top = menu_path(row, -1, path);
  if (top->on_open) error_report(top->on_open(path, submenu, window));
}

void menu_highlighted(uint32_t flags, HMENU menu) {
  // current_menu is left as it was, so a choice that follows the close still finds its row.
  if (flags == 0xFFFF && !menu) return;  // the menu closed
  if (MenuRow *row = menu_find_handle(menu)) current_menu = row->id;
}

void menu_chosen(HWND window, int32_t item) {
  MenuRow *row = menu_find(current_menu);
  if (!row) return;
  MenuPath path;
  MenuRow *top = menu_path(row, item, path);
  if (top->on_select) error_report(top->on_select(path, window));
}

int32_t menu_current() { return current_menu; }

void menus_reset() {
  tables = nullptr;
  current_menu = 0;
}
