/*
 * Hands every message the abx window gets to DefWindowProcA unchanged.
 */
#include "gadgets/abx.h"

LRESULT CALLBACK abx_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcA(window, message, wparam, lparam);
}
