#include "toolkit/winproc.h"

#include "toolkit/events.h"
#include "toolkit/keys.h"
#include "toolkit/window.h"

LRESULT CALLBACK winproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      window_make_record(window);
      break;
    case WM_ERASEBKGND:
      // 0: no colour of its own, the class brush erases.
      if (LRESULT erased = window_erase_background(window, (HDC)wparam)) return erased;
      break;
    case WM_CLOSE:
      if (!event_close(window)) ShowWindow(window, SW_HIDE);
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
    case WM_UNICHAR:
    case WM_IME_CHAR: {
      WinMessage m = {window, message, wparam, lparam};
      if (key_dispatch(&m, 0) == 0) return 0;
      break;
    }
  }
  return DefWindowProcA(window, message, wparam, lparam);
}
