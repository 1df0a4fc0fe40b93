// For the Windows test programs that drive windows: reading a window back
// off the screen to check what was drawn, and dispatching the messages
// waiting.
#ifndef ZARIR_TESTS_SUPPORT_SCREEN_H
#define ZARIR_TESTS_SUPPORT_SCREEN_H

#include <windows.h>

#include <cstdint>
#include <vector>

// The window's client area as it shows now: rows from the top, each pixel
// 0xRRGGBB. *width and *height (if asked) receive its size.
std::vector<uint32_t> testsupport_window_pixels(HWND window, int *width, int *height);

// Dispatches every message waiting for this thread, without the poll loop.
void testsupport_pump();

#endif
