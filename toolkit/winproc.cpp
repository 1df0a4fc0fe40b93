#include "toolkit/winproc.h"

#include "toolkit/events.h"
#include "toolkit/keys.h"

LRESULT CALLBACK winproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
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
