// Drawing a bitmap frame on the current graphics state's device, scaled by
// the platform (repeating pixels when zooming in, dropping them when zooming
// out). Windows only: the drawing is StretchDIBits.
#ifndef ZARIR_GRAPHICS_DRAW_H
#define ZARIR_GRAPHICS_DRAW_H

#include <cstdint>

#include "graphics/bitmap.h"

// (x, y) the lower-left corner and width by height the size, in toolkit units
// of the current graphics state; a negative height puts the picture's top row
// at the top (as the bitmap pane draws). Nothing happens without a current
// state. Returns 0.
int32_t bitmap_draw(const BitmapFrame *frame, int32_t x, int32_t y, int32_t width, int32_t height);

// The same in device pixels of the current state's device context. Returns 0;
// the platform's failures are not reported.
int32_t frame_blit(const BitmapFrame *frame, int32_t device_x, int32_t device_y,
                   int32_t device_width, int32_t device_height);

#endif
