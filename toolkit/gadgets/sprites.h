// Drawing the sprites of the program's sprite area (toolkit/gadgets/spritearea.h)
// through the system's device contexts.
#ifndef ZARIR_TOOLKIT_GADGETS_SPRITES_H
#define ZARIR_TOOLKIT_GADGETS_SPRITES_H

#include <windows.h>

#include <cstdint>

#include "services/error.h"
#include "toolkit/gadgets/spritearea.h"

// Draws a sprite of the area with its top-left corner at (x, y), one device
// pixel per sprite pixel; through its mask when it has one (the target shows
// through elsewhere), greyed (lighter greys in place of its colours) when
// asked. The failure of CreateCompatibleDC (nothing drawn) or of
// CreateDIBSection when a bitmap cannot be made.
ErrorBlock *sprite_plot(const uint8_t *sprite, HDC dc, int32_t x, int32_t y, bool greyed);

#endif
