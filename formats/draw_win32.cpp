#include <windows.h>

#include <cstring>

#include "formats/draw.h"
#include "gadgets/gstate.h"
#include "gadgets/units.h"

namespace {

// BITMAPINFO with a full 256-entry colour table.
struct DrawHeader {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

}  // namespace

int32_t bitmap_draw(const BitmapFrame *frame, int32_t x, int32_t y, int32_t width, int32_t height) {
  GraphicsState *state = gstate_current();
  if (!state) return 0;
  // The window's state maps units at the screen's resolution.
  int32_t device_width = muldiv(width, state->dpi_x, 180);
  int32_t device_height = muldiv(height, state->dpi_y, 180);
  int32_t device_x, device_y;
  gstate_to_device(state, x, y, &device_x, &device_y);
  return frame_blit(frame, device_x, device_y, device_width, device_height);
}

int32_t frame_blit(const BitmapFrame *frame, int32_t device_x, int32_t device_y,
                   int32_t device_width, int32_t device_height) {
  GraphicsState *state = gstate_current();
  if (!state || !state->hdc || !frame->pixels) return 0;
  DrawHeader info;
  memset(&info, 0, sizeof info);
  // Palette words 0x00RRGGBB are RGBQUADs in memory order; entries past the
  // palette stay zero and draw black.
  if (frame->bits <= 8) memcpy(info.colours, frame->palette, sizeof(int32_t) << frame->bits);
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = frame->width;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(frame->bits);
  info.header.biCompression = BI_RGB;
  if (frame->flags & FRAME_FLAG_MASKS) {
    info.header.biCompression = BI_BITFIELDS;
    int32_t masks[3] = {frame->red_mask, frame->green_mask, frame->blue_mask};
    memcpy(info.colours, masks, sizeof masks);
  }
  int32_t h = (frame->flags & FRAME_FLAG_HEIGHT_SIGN) ? frame->height : -frame->height;
  if (device_height < 0) {
    // Given by its bottom edge with a negative height: described top-down
    // and placed by its top edge, so the top row lands at the top.
    info.header.biHeight = -h;
    device_y += device_height;
    device_height = -device_height;
  } else {
    info.header.biHeight = h;
  }
  HDC dc = static_cast<HDC>(state->hdc);
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, device_x, device_y, device_width, device_height, 0, 0, frame->width,
                frame->height, frame->pixels, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS,
                SRCCOPY);
  return 0;
}
