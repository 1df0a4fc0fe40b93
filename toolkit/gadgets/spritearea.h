// The program's sprite area, the part that needs no drawing calls: every
// sprite loaded at start-up, in one block. Layout of the area (32-bit
// little-endian words): size of the area, number of sprites, offset of the
// first sprite (16), offset of the first free byte, then the sprites one
// after another, each starting with its own size. Plotting them is in
// sprites.h.
//
// Owned here: the sprite area.
#ifndef ZARIR_TOOLKIT_GADGETS_SPRITEAREA_H
#define ZARIR_TOOLKIT_GADGETS_SPRITEAREA_H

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
// Appends the sprites of a sprite file already in memory (length bytes), as
// the resource is read, with the same checks.
ErrorBlock *sprites_load_memory(const uint8_t *data, uint32_t length);

// The area (null before sprites_init). Words as described above.
const uint32_t *sprites_area();

// The first sprite of the area whose 12-byte name equals name without
// regard to case (at most 12 characters, up to a NUL); null when none.
// Points into the area: valid until the next load.
const uint8_t *sprite_find(const uint32_t *area, const char *name);

// The size of a sprite of the area.
void sprite_size(const uint8_t *sprite, SpriteSize *size);

// A sprite's header: the words at 0 to 40 (all offsets from the sprite).
enum {
  SPRITE_SIZE = 0,
  SPRITE_NAME = 4,
  SPRITE_WIDTH_WORDS = 16,  // width in words - 1
  SPRITE_HEIGHT_ROWS = 20,  // height in rows - 1
  SPRITE_FIRST_BIT = 24,
  SPRITE_LAST_BIT = 28,
  SPRITE_IMAGE = 32,
  SPRITE_MASK = 36,
  SPRITE_MODE = 40,
  SPRITE_PALETTE = 44,  // palette entries of two words up to the image
  SPRITE_NAME_BYTES = 12,
};

// What plotting needs of a sprite, read from its header.
struct SpriteLayout {
  int32_t width, height, bits;
  uint32_t image, mask;
  int32_t mask_bits;  // 1 with a mode word, else the image's bits
  bool masked;        // a mask this system uses
  int32_t palette_entries;
  int64_t row_bytes;       // of the image
  int64_t mask_row_bytes;  // of the mask
};

// Reads and checks the header of the sprite at sprite, which has size
// bytes: every size and offset must stay inside those bytes. Error 3 for a
// sprite that does not hold what it says, ERR_SPRITE_MODE for a mode of no
// known depth.
ErrorBlock *sprite_layout(const uint8_t *sprite, uint32_t size, SpriteLayout *out);

// The 32-bit little-endian word at p (any alignment).
uint32_t sprite_word(const uint8_t *p);
// Bytes in a row of width pixels of bits each, padded to whole words.
int64_t sprite_row_bytes(int64_t bits, int64_t width);

#endif
