/*
 * Reads a window's client area back off the screen into a 32-bit top-down DIB section and returns
 * its pixels with the top byte masked off. It also drains this thread's message queue, translating
 * and dispatching each message.
 */
#include "tests/support/screen.h"

std::vector<uint32_t> testsupport_window_pixels(HWND window, int *width, int *height) {
  RECT client;
  GetClientRect(window, &client);
  int w = client.right, h = client.bottom;
  if (width) *width = w;
  if (height) *height = h;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  // A zero-sized client area returns at once, before any device context is taken.
  if (pixels.empty()) return pixels;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  // A negative height makes the DIB top-down, so pixel 0 is the top-left corner.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  HDC screen = GetDC(window);
  HDC memory = CreateCompatibleDC(screen);
  void *bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY);
  // Flushes GDI so BitBlt has finished before the bits are read.
  GdiFlush();
  for (size_t i = 0; i < pixels.size(); i++)
    pixels[i] = static_cast<uint32_t *>(bits)[i] & 0xFFFFFF;
  // The old bitmap goes back in before the DIB section is deleted.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, screen);
  return pixels;
}

void testsupport_pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}
