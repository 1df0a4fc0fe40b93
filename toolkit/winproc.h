// The window procedure of the class "Task": window messages become the
// toolkit's events, and for each message it decides whether the system's
// default procedure runs as well.
#ifndef ZARIR_TOOLKIT_WINPROC_H
#define ZARIR_TOOLKIT_WINPROC_H

#include <windows.h>

LRESULT CALLBACK winproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

#endif
