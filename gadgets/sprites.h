// The program's sprite area: every sprite loaded at start-up, in one block.
// Layout of the area (32-bit little-endian words): size of the area, number
// of sprites, offset of the first sprite (16), offset of the first free byte,
// then the sprites one after another, each starting with its own size.
//
// Owned here: the sprite area.
#ifndef ZARIR_GADGETS_SPRITES_H
#define ZARIR_GADGETS_SPRITES_H

#include <cstdint>

#include "services/error.h"

// Makes the empty area: 256 bytes, no sprites. Error 2 when the heap refuses.
ErrorBlock *sprites_init();

// Appends the sprites of a sprite file. With a directory: directory\name, or
// the name with "22" before its extension when that exists or the plain one
// does not; a missing file loads nothing. Without: the program's resource of
// type "Sprites" called name; a missing resource loads nothing. A file whose
// header does not fit its length is error 3 and the area is kept as it was.
ErrorBlock *sprites_load(const char *directory, const char *name);

// The area (null before sprites_init). Words as described above.
const uint32_t *sprites_area();

#endif
