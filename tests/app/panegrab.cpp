// Tells where the tracer window's two panes are and how far each is
// scrolled, so that a script driving the tracer with real input can cut the
// panes out of a screenshot and compare them with the picture. One line per
// pane, bitmap pane first:
//   left top right bottom h_pos v_pos h_px v_px
// the client area in screen pixels (right and bottom exclusive), the scroll
// bars' positions (toolkit units) and the same in the screen's pixels. Exit
// status 0 when the window was found.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

HWND main_window = nullptr;

// The tracer's main window: class "Task", a title ending in "Zarir", and
// two child panes.
BOOL CALLBACK find_main(HWND window, LPARAM) {
  char name[64] = "", title[512] = "";
  GetClassNameA(window, name, sizeof name);
  GetWindowTextA(window, title, sizeof title);
  size_t n = strlen(title);
  if (strcmp(name, "Task") == 0 && IsWindowVisible(window) && n >= 5 &&
      strcmp(title + n - 5, "Zarir") == 0) {
    main_window = window;
    return FALSE;
  }
  return TRUE;
}

HWND panes[2];
int pane_count = 0;
BOOL CALLBACK find_pane(HWND window, LPARAM) {
  if (GetParent(window) == main_window && pane_count < 2) panes[pane_count++] = window;
  return TRUE;
}

}  // namespace

int main() {
  EnumWindows(find_main, 0);
  if (!main_window) return 1;
  EnumChildWindows(main_window, find_pane, 0);
  if (pane_count != 2) return 1;
  // Left to right: the bitmap pane is the left one.
  RECT a, b;
  GetWindowRect(panes[0], &a);
  GetWindowRect(panes[1], &b);
  if (b.left < a.left) {
    HWND t = panes[0];
    panes[0] = panes[1];
    panes[1] = t;
  }
  for (HWND pane : panes) {
    RECT client;
    GetClientRect(pane, &client);
    POINT corner = {0, 0};
    ClientToScreen(pane, &corner);
    LONG style = GetWindowLongA(pane, GWL_STYLE);
    printf("%ld %ld %ld %ld %d %d\n", corner.x, corner.y, corner.x + client.right,
           corner.y + client.bottom, (style & WS_HSCROLL) ? 1 : 0, (style & WS_VSCROLL) ? 1 : 0);
  }
  fflush(stdout);
  return 0;
}
