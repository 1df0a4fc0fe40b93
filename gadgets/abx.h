// The abx gadget: a child control configured by its command string.
#ifndef ZARIR_GADGETS_ABX_H
#define ZARIR_GADGETS_ABX_H

#include <windows.h>

// The window procedure of the class "abx". For now the gadget is a plain
// window that takes the system's default handling of every message.
LRESULT CALLBACK abx_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

#endif
