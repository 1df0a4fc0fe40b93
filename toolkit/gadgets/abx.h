// The abx gadget: a child control configured by its command string. It
// paints what the string describes, follows the mouse and reports presses,
// releases, double clicks, drags and held buttons to the window that holds
// it as EV_CLICK events, and shows the pointer shape the string names.
//
// Owned here: the one press of the program (only one gadget can be pressed
// at a time) and its auto-repeat timer, which runs on the pressed gadget's
// parent window.
#ifndef ZARIR_TOOLKIT_GADGETS_ABX_H
#define ZARIR_TOOLKIT_GADGETS_ABX_H

#include <windows.h>

#include <cstdint>

// The window procedure of the class "abx".
LRESULT CALLBACK abx_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Ends the gadget press when `window` is the window of the last press: the
// capture goes and the press word is cleared. For window_cancel_pointer.
void abx_cancel_press(HWND window);

// The press word (bits: 1 left, 2 right, 4 double click, 8 held, 16 pointer
// inside, 32 drag armed, 64/128 click/double click armed at the press,
// 256/512 at the release, 1024 auto-repeat). For tests.
uint32_t abx_press_word();

#endif
