// Prints the caption and text of every message box on the screen, one line
// each as "caption|text", so that scripts driving the tracer can check what
// it reported. Exit status 0 when at least one box was found.
#include <windows.h>

#include <cstdio>

namespace {

int found = 0;

BOOL CALLBACK look_at(HWND window, LPARAM) {
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  if (lstrcmpA(name, "#32770") != 0 || !IsWindowVisible(window)) return TRUE;
  // A message box's text is its static control 0xFFFF.
  HWND text = GetDlgItem(window, 0xFFFF);
  if (!text) return TRUE;
  char caption[256] = "", body[1024] = "";
  GetWindowTextA(window, caption, sizeof caption);
  GetWindowTextA(text, body, sizeof body);
  for (char *c = body; *c; c++)
    if (*c == '\r' || *c == '\n') *c = ' ';
  printf("%s|%s\n", caption, body);
  found++;
  return TRUE;
}

}  // namespace

int main() {
  EnumWindows(look_at, 0);
  fflush(stdout);
  return found ? 0 : 1;
}
