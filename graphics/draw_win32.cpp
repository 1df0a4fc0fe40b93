#include <windows.h>

#include <cstring>

#include "graphics/draw.h"
#include "graphics/gstate.h"
#include "graphics/units.h"

namespace {

// BITMAPINFO with a full 256-entry colour table.
struct DrawHeader {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

// One axis of a stretch: device pixels [device, device + device_size) show
// source pixels [source, source + source_size).
struct Span {
  int64_t device, device_size;
  int64_t source, source_size;
};

// Where source pixel s begins on the device, for the whole stretch of
// `whole` source pixels over `size` device pixels from `start`.
int64_t edge(int64_t start, int64_t size, int64_t whole, int64_t s) {
  return start + s * size / whole;
}

// Narrows the span to the source pixels that reach [low, high); false when
// none does.
bool clip_span(Span *span, int64_t low, int64_t high) {
  int64_t start = span->device, size = span->device_size, whole = span->source_size;
  if (whole <= 0 || high <= start || low >= start + size) return false;
  // The first and last source pixels whose device cells meet the clip.
  int64_t first = (low > start ? (low - start) * whole / size : 0);
  int64_t last = (high < start + size ? ((high - start) * whole + size - 1) / size : whole);
  if (first < 0) first = 0;
  if (last > whole) last = whole;
  if (last <= first) return false;
  span->device = edge(start, size, whole, first);
  span->device_size = edge(start, size, whole, last) - span->device;
  span->source = first;
  span->source_size = last - first;
  return span->device_size > 0;
}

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
  // Only the part of the frame that lands in the clip box is handed over, so
  // every coordinate stays small however far a zoomed picture reaches.
  Span x = {device_x, device_width, 0, frame->width};
  Span y = {device_y, device_height, 0, frame->height};
  RECT clip;
  if (GetClipBox(dc, &clip) == NULLREGION) return 0;
  if (device_width <= 0 || device_height <= 0) return 0;
  if (!clip_span(&x, clip.left, clip.right)) return 0;
  // A bottom-up header's rows (a positive height, which no pane draws) are
  // left whole.
  const uint8_t *rows = frame->pixels;
  if (info.header.biHeight < 0) {
    if (!clip_span(&y, clip.top, clip.bottom)) return 0;
    // The header describes only the rows that show, and the source
    // rectangle is all of them. The platform measures a source rectangle
    // from the image's last row even for rows stored top first, except
    // that Wine, copying without a stretch, takes a rectangle at row 0 of
    // that measure from the top row: a strip at the picture's foot drew
    // its head. A rectangle that is the whole image reads alike both ways.
    rows += y.source * frame->row_stride;
    info.header.biHeight = -static_cast<LONG>(y.source_size);
    y.source = 0;
  }
  // Within the clip box, so every value fits an int.
  StretchDIBits(dc, static_cast<int>(x.device), static_cast<int>(y.device),
                static_cast<int>(x.device_size), static_cast<int>(y.device_size),
                static_cast<int>(x.source), static_cast<int>(y.source),
                static_cast<int>(x.source_size), static_cast<int>(y.source_size), rows,
                reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS, SRCCOPY);
  return 0;
}
