// The window procedure of the class "Task": window messages become events.
#ifndef ZARIR_TOOLKIT_WINPROC_H
#define ZARIR_TOOLKIT_WINPROC_H

#include <windows.h>

// For now: creation makes the window's record, its background is erased by
// its colour code, a close request goes to the first EV_CLOSE handler (a window
// without one is hidden, never destroyed), key and character messages go to
// the key handlers, and everything else to the system's default procedure.
LRESULT CALLBACK winproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

#endif
