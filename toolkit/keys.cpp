/*
 * Turns keyboard messages of toolkit windows into key codes for EV_KEY handlers, and reads or
 * restores which field holds the focus and its selection. key_dispatch adds modifier bits to
 * key-downs and uses caret_get to tell the handlers which field has the focus. caret_get and
 * caret_set both recognize fields by their window class through has_class.
 */
#include "toolkit/keys.h"

#include <cstring>

#include "services/sys_win32.h"
#include "toolkit/task.h"
#include "toolkit/window.h"

namespace {

bool down(int key) { return GetKeyState(key) < 0; }

// The window's class, exactly as registered (letter case counts).
bool has_class(HWND window, const char *name) {
  // Class names longer than 32 characters are cut and never match.
  char found[33] = "";
  GetClassNameA(window, found, sizeof found);
  return strcmp(found, name) == 0;
}

}  // namespace

int32_t key_dispatch(const WinMessage *message, int32_t reserved) {
  // A key-down being redispatched was offered already, so it goes straight on to default handling.
  if (task_key_redispatch()) return 1;
  // UNICODE_NOCHAR is the system's check for WM_UNICHAR support, not a character, so no handler
  // sees it.
  if (message->message == WM_UNICHAR && message->wparam == UNICODE_NOCHAR) return 1;
  int32_t code = (int32_t)message->wparam;
  if (message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN) {
    // Only key-downs get the flag and modifiers; a character message passes its character alone.
    // Ctrl+S down gives 0x53 | KEY_VIRTUAL | KEY_CTRL = 0x6000053.
    code |= KEY_VIRTUAL;
    if (down(VK_SHIFT)) code |= KEY_SHIFT;
    if (down(VK_CONTROL)) code |= KEY_CTRL;
    if (down(VK_MENU)) code |= KEY_ALT;
    if (down(VK_LWIN) || down(VK_RWIN)) code |= KEY_WIN;
  }
  CaretBlock caret;
  caret_get(&caret);
  bool claimed = event_key(message->window, caret.icon, &code);
  // A handler that destroyed the window has dealt with the key: nothing
  // after this (dialog navigation, the default procedure) may touch it.
  return claimed || !IsWindow(message->window) ? 0 : 1;
}

void caret_get(CaretBlock *caret) {
  *caret = CaretBlock{};
  caret->window = nullptr;
  caret->icon = caret->sel_start = caret->sel_end = -1;
  HWND focus = GetFocus();
  if (!focus) return;
  caret->window = task_toolkit_window(focus);
  // With the focus on the toolkit window itself, icon and selection stay -1.
  if (!caret->window || focus == caret->window) return;
  caret->icon = GetDlgCtrlID(focus);
  DWORD start = 0, end = 0;
  if (has_class(focus, "Edit")) {
    HWND parent = GetParent(focus);
    // The parent test keeps an edit placed directly on the toolkit window as its own field.
    if (parent && parent != caret->window && has_class(parent, "ComboBox")) {
      // The edit box inside a combo box: the combo box is the field.
      caret->icon = GetDlgCtrlID(parent);
      SendMessageA(parent, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    } else {
      SendMessageA(focus, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    }
  } else if (has_class(focus, "ComboBox")) {
    SendMessageA(focus, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
  } else {
    // Other controls report their ID but no selection.
    return;
  }
  caret->sel_start = static_cast<int32_t>(start);
  caret->sel_end = static_cast<int32_t>(end);
}

ErrorBlock *caret_set(const CaretBlock *caret) {
  if (caret->icon == -1) return sys_set_focus(caret->window, nullptr);
  HWND field;
  if (ErrorBlock *e = sys_get_dlg_item(caret->window, caret->icon, &field)) return e;
  if (GetFocus() != field) SetFocus(field);
  if (has_class(field, "Edit")) {
    SendMessageA(field, EM_SETSEL, static_cast<WPARAM>(caret->sel_start), caret->sel_end);
  } else if (has_class(field, "ComboBox")) {
    SendMessageA(field, CB_SETEDITSEL, 0, MAKELPARAM(caret->sel_start, caret->sel_end));
  }
  return nullptr;
}

ErrorBlock *focus_on_click(HWND window) {
  // A child is replaced by its parent, so a press on a pane's control is checked against the pane.
  if (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) {
    if (HWND parent = GetParent(window)) window = parent;
  }
  WindowRecord *record = window_record(window);
  if (GetFocus() == window && record && (record->flags & WF_PANE)) {
    HWND parent = GetParent(window);
    if (parent) return sys_set_focus(parent, nullptr);
  }
  return nullptr;
}
