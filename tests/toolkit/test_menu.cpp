/*
 * Checks the menu table and the menu events it turns into paths. menus_register walks rows up to
 * the one with id -1. A row with a name gets a menu from a resource, and a row naming a parent
 * gets the submenu at its position in that earlier row's menu. menu_find, menu_find_handle and
 * menu_path look rows up afterwards. The handlers on_select and on_open log the paths they are
 * given into chosen. Later tests send the system's menu messages to a toolkit window, or press Alt
 * and letters, and compare the logged paths. menus_reset runs before and after each test, so no
 * table outlives its test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/toolkit/toolkit_test.h"
#include "toolkit/menu.h"
#include "toolkit/task.h"

namespace {

// Filled by on_select and on_open, which get no test context; SetUp clears it.
std::vector<std::string> chosen;

// The words of a path up to and including the first -1.
std::string path_text(const int32_t *path) {
  std::string text;
  // The loop reads at most MENU_PATH_WORDS words even when no -1 appears; {2, 2, 103, -1} gives "2
  // 2 103 -1".
  for (int i = 0; i < MENU_PATH_WORDS; i++) {
    text += (i ? " " : "") + std::to_string(path[i]);
    if (path[i] == -1) break;
  }
  return text;
}

// Logs a chosen item as "select" followed by its path, for example "select 1 2 103 -1".
ErrorBlock *on_select(const int32_t *path, HWND) {
  chosen.push_back("select " + path_text(path));
  return nullptr;
}
// Logs a submenu being opened as "open" followed by the path to it.
ErrorBlock *on_open(const int32_t *path, HMENU, HWND) {
  chosen.push_back("open " + path_text(path));
  return nullptr;
}

class Menus : public testing::Test {
 protected:
  void SetUp() override {
    // Drops any table an earlier test registered, since each test registers static rows of its
    // own.
    menus_reset();
    chosen.clear();
  }
  void TearDown() override { menus_reset(); }
};

TEST_F(Menus, ASubmenuRowFindsItsMenuOnlyAfterItsParent) {
  // Static, because the registration writes each row's menu field and menu_find hands back
  // pointers into this array.
  static MenuRow rows[] = {
      {5, nullptr, nullptr, 0, 1, 0, nullptr, nullptr},  // before its parent: skipped
      {1, "NESTED", nullptr, 0, 0, 0, on_select, on_open},
      {2, nullptr, nullptr, 0, 1, 2, nullptr, nullptr},  // "Second"
      {3, nullptr, nullptr, 0, 2, 2, nullptr, nullptr},  // "Inner", inside "Second"
      {4, nullptr, nullptr, 0, 1, 9, nullptr, nullptr},  // no such position: no menu, no error
      {-1, nullptr, nullptr, 0, 0, 0, nullptr, nullptr},
  };
  static MenuTableLink link;
  ErrorBlock *e = menus_register(rows, &link);
  ASSERT_EQ(e, nullptr) << e->text;
  // Row 5 names parent 1, which comes later in the table, so it gets no menu.
  EXPECT_EQ(rows[0].menu, nullptr);
  ASSERT_NE(rows[1].menu, nullptr);
  // A row's menu is the submenu at its position in its parent's menu: row 2 is item 2 of row 1's
  // menu, and row 3 is item 2 of row 2's.
  EXPECT_EQ(rows[2].menu, GetSubMenu(rows[1].menu, 2));
  EXPECT_EQ(rows[3].menu, GetSubMenu(rows[2].menu, 2));
  EXPECT_EQ(rows[4].menu, nullptr);
  // Lookup is by id, and id 0 matches no row; lookup by handle works the same way, and a null
  // handle matches none.
  EXPECT_EQ(menu_find(3), &rows[3]);
  EXPECT_EQ(menu_find(0), nullptr);
  EXPECT_EQ(menu_find_handle(rows[2].menu), &rows[2]);
  EXPECT_EQ(menu_find_handle(nullptr), nullptr);

  MenuPath path;
  // The path climbs from row 3 (position 2 in row 2) through row 2 (position 2 in row 1), then
  // adds item 103 and -1; the call returns the top row, row 1.
  EXPECT_EQ(menu_path(&rows[3], 103, path), &rows[1]);
  EXPECT_EQ(path_text(path), "2 2 103 -1");
}

TEST_F(Menus, AMissingMenuResourceStopsTheTable) {
  static MenuRow rows[] = {
      {1, "NESTED", nullptr, 0, 0, 0, nullptr, nullptr},
      {2, "NOSUCHMENU", nullptr, 0, 0, 0, nullptr, nullptr},
      {3, nullptr, nullptr, 0, 1, 0, nullptr, nullptr},
      {-1, nullptr, nullptr, 0, 0, 0, nullptr, nullptr},
  };
  static MenuTableLink link;
  ErrorBlock *e = menus_register(rows, &link);
  ASSERT_NE(e, nullptr);
  // Registration stops at the first missing resource, and its error names FindResource.
  EXPECT_NE(strstr(e->text, "FindResource"), nullptr) << e->text;
  EXPECT_NE(rows[0].menu, nullptr);
  // Row 3 comes after the failure and is never reached, so it gets no menu, while row 0 keeps the
  // menu it already has.
  EXPECT_EQ(rows[2].menu, nullptr);
}

// The system's menu messages as a toolkit window gets them.
TEST_F(Menus, OpeningHighlightingAndChoosingGiveThePath) {
  static MenuRow rows[] = {
      {1, "NESTED", nullptr, 5, 0, 0, on_select, on_open},  // items 0 and 2 hidden
      {2, nullptr, nullptr, 0, 1, 2, nullptr, nullptr},
      {3, nullptr, nullptr, 0, 2, 2, nullptr, nullptr},
      {-1, nullptr, nullptr, 0, 0, 0, nullptr, nullptr},
  };
  static MenuTableLink link;
  ASSERT_EQ(menus_register(rows, &link), nullptr);
  HWND window = test_toolkit_window(100, 100, 300, 200);

  // "Third" (position 3 on the bar) is not a row: nothing happens.
  SendMessageA(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(rows[0].menu, 3)),
               MAKELPARAM(3, 0));
  // Position 3 on the bar names no row, so on_open is not called.
  EXPECT_TRUE(chosen.empty());
  // "Second" reported at 3 with bits 0 and 2 hidden: position 1.
  SendMessageA(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(rows[1].menu), MAKELPARAM(3, 0));
  // With items 0 and 2 hidden, the reported index 3 drops by one for each hidden item below it,
  // giving 1.
  EXPECT_EQ(rows[1].position, 1);
  // menu_current holds the id of the row opened last.
  EXPECT_EQ(menu_current(), 2);
  SendMessageA(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(rows[2].menu), MAKELPARAM(2, 0));
  EXPECT_EQ(menu_current(), 3);
  // Highlighting item 103 logs nothing; only the WM_COMMAND below logs the choice.
  SendMessageA(window, WM_MENUSELECT, MAKEWPARAM(103, MF_HILITE),
               reinterpret_cast<LPARAM>(rows[2].menu));
  // The menu closing keeps the current row.
  SendMessageA(window, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  EXPECT_EQ(menu_current(), 3);
  // Command 103 with code 0 is a menu choice and is logged with row 3's path up from row 1.
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(103, 0), 0);
  // An accelerator's command is not a menu choice.
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(103, 1), 0);
  // Opening the submenu at bar position 1 gives "open 1 -1", opening the nested submenu gives
  // "open 1 2 -1", and the choice gives the full path ending in 103; the accelerator command adds
  // nothing.
  EXPECT_EQ(chosen, (std::vector<std::string>{"open 1 -1", "open 1 2 -1", "select 1 2 103 -1"}));
}

TEST_F(Menus, AttachingAnUnknownRowLeavesTheMenuBar) {
  static MenuRow rows[] = {
      {1, "MAIN", nullptr, 0, 0, 0, on_select, on_open},
      {-1, nullptr, nullptr, 0, 0, 0, nullptr, nullptr},
  };
  static MenuTableLink link;
  ASSERT_EQ(menus_register(rows, &link), nullptr);
  HWND window = CreateWindowExA(0, "Task", "menu", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr,
                                nullptr, task_instance(), nullptr);
  ASSERT_EQ(menu_attach(window, 1), nullptr);
  EXPECT_EQ(GetMenu(window), rows[0].menu);
  // An id with no row still answers no error, and the bar stays as it was.
  EXPECT_EQ(menu_attach(window, 77), nullptr);
  EXPECT_EQ(GetMenu(window), rows[0].menu);
  // The bar is taken off before DestroyWindow, which would otherwise destroy the table's menu
  // along with the window.
  SetMenu(window, nullptr);
  DestroyWindow(window);
}

// Attaches row 1 to a shown window, presses Alt with the first letter and
// then the other letters, and answers what the menu functions heard.
std::vector<std::string> choose_from_keyboard(const char *letters, size_t events) {
  // Each call makes a shown window of its own, because the key presses need a visible window that
  // holds the focus.
  HWND window = CreateWindowExA(0, "Task", "menu", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400,
                                300, nullptr, nullptr, task_instance(), nullptr);
  EXPECT_EQ(menu_attach(window, 1), nullptr);
  SetForegroundWindow(window);
  SetFocus(window);
  test_pump();
  test_key(VK_MENU, false);
  for (const char *c = letters; *c; c++) {
    test_key(static_cast<WORD>(*c), false);
    test_key(static_cast<WORD>(*c), true);
    // Alt is released after the first letter, so only that letter opens a menu on the bar and the
    // rest choose within the opened menus.
    if (c == letters) test_key(VK_MENU, true);
  }
  // Pumps for at most 20 rounds of 20 ms, stopping early once the expected number of events is
  // logged.
  for (int i = 0; i < 20 && chosen.size() < events; i++) {
    test_pump();
    Sleep(20);
  }
  SetMenu(window, nullptr);
  DestroyWindow(window);
  return chosen;
}

// The tracer's menu bar: Alt+F, O chooses Open Bitmap in the File menu.
TEST_F(Menus, TheTracersMenuChosenFromTheKeyboard) {
  // Rows 2 to 4 are the submenus at positions 0, 1 and 2 of the MAIN bar.
  static MenuRow rows[] = {
      {1, "MAIN", nullptr, 0, 0, 0, on_select, on_open},
      {2, nullptr, nullptr, 0, 1, 0, nullptr, nullptr},
      {3, nullptr, nullptr, 0, 1, 1, nullptr, nullptr},
      {4, nullptr, nullptr, 0, 1, 2, nullptr, nullptr},
      {-1, nullptr, nullptr, 0, 0, 0, nullptr, nullptr},
  };
  static MenuTableLink link;
  ASSERT_EQ(menus_register(rows, &link), nullptr);
  // Alt+F opens position 0, logged as "open 0 -1", and O then chooses command 40001 in it.
  EXPECT_EQ(choose_from_keyboard("FO", 2),
            (std::vector<std::string>{"open 0 -1", "select 0 40001 -1"}));
}

// Two submenus deep: Alt+S opens "Second", I its "Inner", D chooses "Deep".
TEST_F(Menus, AnItemTwoSubmenusDeepChosenFromTheKeyboard) {
  static MenuRow rows[] = {
      {1, "NESTED", nullptr, 0, 0, 0, on_select, on_open},
      {2, nullptr, nullptr, 0, 1, 2, nullptr, nullptr},
      {3, nullptr, nullptr, 0, 2, 2, nullptr, nullptr},
      {-1, nullptr, nullptr, 0, 0, 0, nullptr, nullptr},
  };
  static MenuTableLink link;
  ASSERT_EQ(menus_register(rows, &link), nullptr);
  // Three letters give three events: the submenu at 2 opens, then the one at 2 2, then item 103 is
  // chosen.
  EXPECT_EQ(choose_from_keyboard("SID", 3),
            (std::vector<std::string>{"open 2 -1", "open 2 2 -1", "select 2 2 103 -1"}));
}

}  // namespace
