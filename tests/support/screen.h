// Reading a window back off the screen, for the Windows test programs that
// check what was drawn.
#ifndef ZARIR_TESTS_SUPPORT_SCREEN_H
#define ZARIR_TESTS_SUPPORT_SCREEN_H

#include <windows.h>

#include <cstdint>
#include <vector>

// The window's client area as it shows now: rows from the top, each pixel
// 0xRRGGBB. *width and *height (if asked) receive its size.
std::vector<uint32_t> testsupport_window_pixels(HWND window, int *width, int *height);

#endif
