// The program's sprite area: every sprite loaded at start-up, in one block.
// Layout of the area (32-bit little-endian words): size of the area, number
// of sprites, offset of the first sprite (16), offset of the first free byte,
// then the sprites one after another, each starting with its own size.
//
// Owned here: the sprite area.
#ifndef ZARIR_TOOLKIT_GADGETS_SPRITES_H
#define ZARIR_TOOLKIT_GADGETS_SPRITES_H

#include <windows.h>

#include <cstdint>

#include "services/error.h"

// A sprite whose mode names no known depth.
enum { ERR_SPRITE_MODE = 1280 };  // {EMODE} Unknown sprite mode.

// A sprite's size in pixels and its bits per pixel (1, 2, 4, 8, 16, 24, 32).
struct SpriteSize {
  int32_t width, height, bits;
};

// Makes the empty area: 256 bytes, no sprites. Error 2 when the heap refuses.
ErrorBlock *sprites_init();

// Appends the sprites of a sprite file. With a directory: directory\name, or
// the name with "22" before its extension when that exists or the plain one
// does not; a missing file loads nothing. Without: the program's resource of
// type "Sprites" called name; a missing resource loads nothing. Every word
// of the file that sizes or places something (its header, each sprite's
// size, its image, mask and palette) is checked against the bytes there are
// before the area changes: a file that does not hold what it says is error
// 3, a sprite of an unknown mode ERR_SPRITE_MODE, and the area is kept as it
// was. So every sprite in the area is whole and word-aligned.
ErrorBlock *sprites_load(const char *directory, const char *name);

// The area (null before sprites_init). Words as described above.
const uint32_t *sprites_area();

// The first sprite of the area whose 12-byte name equals name without
// regard to case (at most 12 characters, up to a NUL); null when none.
// Points into the area: valid until the next load.
const uint8_t *sprite_find(const uint32_t *area, const char *name);

// The size of a sprite of the area.
void sprite_size(const uint8_t *sprite, SpriteSize *size);

// Draws a sprite of the area with its top-left corner at (x, y), one device
// pixel per sprite pixel; through its mask when it has one (the target shows
// through elsewhere), greyed (lighter greys in place of its colours) when
// asked. The failure of CreateCompatibleDC (nothing drawn) or of
// CreateDIBSection when a bitmap cannot be made.
ErrorBlock *sprite_plot(const uint8_t *sprite, HDC dc, int32_t x, int32_t y, bool greyed);

#endif
