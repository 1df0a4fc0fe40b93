#include "toolkit/keys.h"

#include "toolkit/task.h"

namespace {

bool down(int key) { return GetKeyState(key) < 0; }

// The control with the focus inside window, or -1 for the window itself.
int32_t focus_icon(HWND window) {
  HWND focus = GetFocus();
  if (!focus || focus == window || !IsChild(window, focus)) return -1;
  return GetDlgCtrlID(focus);
}

}  // namespace

int32_t key_dispatch(const WinMessage *message, int32_t reserved) {
  if (task_key_redispatch()) return 1;
  if (message->message == WM_UNICHAR && message->wparam == UNICODE_NOCHAR) return 1;
  int32_t code = (int32_t)message->wparam;
  if (message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN) {
    code |= KEY_VIRTUAL;
    if (down(VK_SHIFT)) code |= KEY_SHIFT;
    if (down(VK_CONTROL)) code |= KEY_CTRL;
    if (down(VK_MENU)) code |= KEY_ALT;
    if (down(VK_LWIN) || down(VK_RWIN)) code |= KEY_WIN;
  }
  bool claimed = event_key(message->window, focus_icon(message->window), &code);
  // A handler that destroyed the window has dealt with the key: nothing
  // after this (dialog navigation, the default procedure) may touch it.
  return claimed || !IsWindow(message->window) ? 0 : 1;
}
