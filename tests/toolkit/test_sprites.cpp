// Loading sprite files into the sprite area: a file that is short, whose
// sprite count or sizes do not match its bytes, a path that is too long, or a
// heap that refuses, leaves the area exactly as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gadgets/sprites.h"
#include "services/memblock.h"
#include "tests/support/support.h"

namespace {

std::string words(const std::vector<uint32_t> &values) {
  std::string bytes;
  for (uint32_t v : values) bytes.append(reinterpret_cast<const char *>(&v), 4);
  return bytes;
}

// A sprite of `size` bytes: its size word, a name, the rest zero.
std::string sprite(uint32_t size, const char *name) {
  std::string bytes = words({size});
  std::string padded(name);
  padded.resize(12, '\0');
  bytes += padded;
  bytes.resize(size, '\0');
  return bytes;
}

// A sprite file: count, first-sprite offset 16, free offset, then the bytes.
std::string sprite_file(uint32_t count, const std::string &sprites, uint32_t extra_free = 0) {
  return words({count, 16, 16 + (uint32_t)sprites.size() + extra_free}) + sprites;
}

// The whole area, as its size word says.
std::string area_bytes() {
  const uint32_t *area = sprites_area();
  return std::string(reinterpret_cast<const char *>(area), area[0]);
}

class SpriteLoading : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sprites_init(), nullptr);
    // One sprite already there, so "unchanged" means more than empty.
    TestFolder first;
    first.write("Sprites.spr", sprite_file(1, sprite(48, "first")));
    ASSERT_EQ(sprites_load(first.path().c_str(), "Sprites.spr"), nullptr);
    ASSERT_EQ(sprites_area()[1], 1u);
    ASSERT_EQ(sprites_area()[3], 16u + 48u);
  }
};

TEST_F(SpriteLoading, FilesThatDoNotMatchTheirBytesChangeNothing) {
  const std::string two = sprite(48, "a") + sprite(32, "b");
  const struct {
    const char *name;
    std::string file;
  } cases[] = {
      {"free offset beyond the end", sprite_file(2, two, 40)},
      {"cut short", sprite_file(2, two).substr(0, 12 + 60)},
      {"more sprites than bytes", sprite_file(3, two)},
      {"fewer sprites than bytes", sprite_file(1, two)},
      {"no sprites in bytes", sprite_file(0, two)},
      {"a sprite larger than the bytes",
       sprite_file(2, sprite(48, "a") + words({200}) + sprite(32, "b").substr(4))},
      {"a sprite smaller than its size word", sprite_file(1, words({2}) + sprite(44, "a"))},
      {"a header cut short", words({1, 16})},
  };
  for (const auto &c : cases) {
    TestFolder folder;
    folder.write("Sprites.spr", c.file);
    const std::string before = area_bytes();
    ErrorBlock *e = sprites_load(folder.path().c_str(), "Sprites.spr");
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->number, ERR_READ) << c.name;
    EXPECT_EQ(area_bytes(), before) << c.name;
  }

  // The same two sprites, told truthfully, load.
  TestFolder folder;
  folder.write("Sprites.spr", sprite_file(2, two));
  ASSERT_EQ(sprites_load(folder.path().c_str(), "Sprites.spr"), nullptr);
  EXPECT_EQ(sprites_area()[1], 3u);
  EXPECT_EQ(sprites_area()[3], 16u + 48u + 80u);
}

TEST_F(SpriteLoading, ARefusingHeapChangesNothing) {
  // Enough sprites that the area must grow as well.
  std::string many;
  for (int i = 0; i < 6; i++) many += sprite(48, "s");
  TestFolder folder;
  folder.write("Sprites.spr", sprite_file(6, many));
  int refusals = 0;
  for (int64_t n = 1; n < 20; n++) {
    const std::string before = area_bytes();
    memory_refuse_from(n);
    ErrorBlock *e = sprites_load(folder.path().c_str(), "Sprites.spr");
    memory_refuse_from(0);
    if (!e) break;
    refusals++;
    EXPECT_EQ(e->number, ERR_MEMORY) << "request " << n;
    EXPECT_EQ(area_bytes(), before) << "request " << n;
  }
  EXPECT_GE(refusals, 2) << "the file's own block and the area's growth";
  EXPECT_EQ(sprites_area()[1], 7u);
  EXPECT_EQ(sprites_area()[3], 16u + 48u * 7);
}

TEST_F(SpriteLoading, AnOverlongPathIsError30) {
  const std::string before = area_bytes();
  const std::string directory = "C:\\" + std::string(250, 'd');
  ErrorBlock *e = sprites_load(directory.c_str(), "Sprites.spr");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, ERR_MAX_STRING);
  EXPECT_EQ(area_bytes(), before);
}

}  // namespace
