// Menu trees: the program's menu resources described by tables of rows, one
// row for each top-level menu (loaded from its resource) and one for each
// submenu the program wants to know (found in its parent by position). A
// chosen item becomes a call of its top-level row's selection function with
// a path: the submenus' positions from the top down, the item's identifier,
// then -1.
#ifndef ZARIR_TOOLKIT_MENU_H
#define ZARIR_TOOLKIT_MENU_H

#include <windows.h>

#include <cstdint>

#include "services/error.h"

enum { MENU_PATH_WORDS = 16 };
typedef int32_t MenuPath[MENU_PATH_WORDS];

typedef ErrorBlock *(*MenuSelectFn)(const int32_t *path, HWND window);
typedef ErrorBlock *(*MenuOpenFn)(const int32_t *path, HMENU submenu, HWND window);

struct MenuRow {
  int32_t id;              // -1 ends a table; 0 is never looked up
  const char *resource;    // a top-level row's menu resource; null for a submenu
  HMENU menu;              // filled by menus_register
  uint32_t hidden;         // items not counted in a submenu's reported position
  int32_t parent;          // the id of the row holding this submenu; 0 at the top
  int32_t position;        // in the parent; updated each time the submenu opens
  MenuSelectFn on_select;  // top-level rows: an item of the tree was chosen
  MenuOpenFn on_open;      // top-level rows: a submenu of the tree opened
};

// Owned by whoever registers the table; never freed.
struct MenuTableLink {
  MenuTableLink *next;
  MenuRow *rows;
};

// Puts the table at the head of the list and fills each row's menu in order:
// from its resource, or as the submenu at `position` of its parent row (a
// row whose parent is not known yet is skipped). The first failure stops the
// walk; rows before it keep their menus.
ErrorBlock *menus_register(MenuRow *rows, MenuTableLink *link);

MenuRow *menu_find(int32_t id);         // null for 0 or an unknown id
MenuRow *menu_find_handle(HMENU menu);  // null for a null handle
// Fills the path of `item` (or -1) in the row's tree; answers the top row.
MenuRow *menu_path(MenuRow *row, int32_t item, MenuPath path);

// Makes the row's menu the window's menu bar; an unknown id does nothing.
ErrorBlock *menu_attach(HWND window, int32_t id);

// The window procedure's menu messages.
void menu_opened(HWND window, HMENU submenu, int32_t reported_position);
void menu_highlighted(uint32_t flags, HMENU menu);
void menu_chosen(HWND window, int32_t item);

// The row whose menu opened or was highlighted last (0 at start).
int32_t menu_current();
// Forgets every table (tests).
void menus_reset();

#endif
