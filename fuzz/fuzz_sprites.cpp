// libFuzzer target for the sprite loader: the part of the toolkit's sprite
// area that needs no system calls (toolkit/gadgets/spritearea.h). Drawing a
// sprite (sprites.cpp) goes through the system's device contexts and is
// only built for Windows, so it is not fuzzed here; it relies on what is
// checked here. Any bytes, as the program's resource and as a sprite file on
// disk, must be added whole or refused with the area unchanged, never a
// crash, an overrun or a leak; and every sprite in the area afterwards must
// hold the image and mask its header describes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/gadgets/spritearea.h"

namespace {

// The area's header words (spritearea.h).
enum { AREA_SIZE, AREA_COUNT, AREA_FIRST, AREA_FREE };

std::string folder;  // where the sprite file is written, made once

void fail(const char *what, uint32_t at) {
  fprintf(stderr, "fuzz_sprites: %s (the sprite at %u)\n", what, at);
  abort();
}

// Walks the area as the drawing code does and checks every sprite.
void check_area() {
  const uint32_t *area = sprites_area();
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(area);
  if (area[AREA_FREE] > area[AREA_SIZE] || area[AREA_FIRST] != 16) fail("a bad area header", 0);
  uint32_t count = 0;
  for (uint32_t at = area[AREA_FIRST]; at < area[AREA_FREE]; count++) {
    const uint8_t *sprite = bytes + at;
    uint32_t size = sprite_word(sprite);
    if (size % 4 || size > area[AREA_FREE] - at) fail("a sprite past the free offset", at);
    SpriteLayout l;
    if (sprite_layout(sprite, size, &l)) fail("a sprite the loader should have refused", at);
    if (l.image + l.row_bytes * l.height > size) fail("an image past the sprite", at);
    if (l.masked && l.mask + l.mask_row_bytes * l.height > size) fail("a mask past the sprite", at);
    SpriteSize s;
    sprite_size(sprite, &s);
    char name[SPRITE_NAME_BYTES + 1] = {};
    memcpy(name, sprite + SPRITE_NAME, SPRITE_NAME_BYTES);
    if (!sprite_find(area, name)) fail("a sprite its own name does not find", at);
    at += size;
  }
  if (count != area[AREA_COUNT]) fail("a count that is not the sprites'", count);
  sprite_find(area, "no such");
}

// One load: success adds whole sprites; an error leaves the area as it was.
void load_and_check(ErrorBlock *(*load)(const uint8_t *, size_t), const uint8_t *data,
                    size_t size) {
  uint32_t count = sprites_area()[AREA_COUNT], free_at = sprites_area()[AREA_FREE];
  if (load(data, size) &&
      (sprites_area()[AREA_COUNT] != count || sprites_area()[AREA_FREE] != free_at))
    fail("a refused load that changed the area", free_at);
  check_area();
}

ErrorBlock *from_memory(const uint8_t *data, size_t size) {
  return sprites_load_memory(data, (uint32_t)size);
}

ErrorBlock *from_file(const uint8_t *data, size_t size) {
  std::string path = folder + "/Sprites";
  FILE *f = fopen(path.c_str(), "wb");
  if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0) abort();
  return sprites_load(folder.c_str(), "Sprites");
}

void remove_folder() {
  unlink((folder + "/Sprites").c_str());
  rmdir(folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  char name[] = "/tmp/zarir-fuzz-sprites.XXXXXX";
  if (!mkdtemp(name)) abort();
  folder = name;
  atexit(remove_folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (sprites_init()) return 0;
  load_and_check(from_memory, data, size);
  load_and_check(from_file, data, size);
  return 0;
}
