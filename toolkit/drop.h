// Files dropped from the shell on a toolkit window: each file is offered to
// the window's drop query handler and, when it claims the file, loaded by its
// drop load handler and confirmed by its drop done handler.
#ifndef ZARIR_TOOLKIT_DROP_H
#define ZARIR_TOOLKIT_DROP_H

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "toolkit/events.h"

// Offers one dropped file; the first error of the three handlers is shown.
// A folder's file type carries FILE_TYPE_DIRECTORY. Always 1.
int32_t drop_file(const char *path, HWND window, PointerBlock *drop);

// WM_DROPFILES: every file of the drop, in order, then the drop is finished.
void drop_files(HWND window, HDROP drop);

#endif
