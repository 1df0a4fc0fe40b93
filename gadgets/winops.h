// Operations on toolkit windows and their gadgets.
#ifndef ZARIR_GADGETS_WINOPS_H
#define ZARIR_GADGETS_WINOPS_H

#include <windows.h>

#include "services/error.h"

// Sets the window's text to `title` with its tokens expanded (within 1024
// bytes, as much as fits).
ErrorBlock *window_set_title(HWND window, const char *title);

#endif
