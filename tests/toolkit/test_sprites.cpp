// Loading sprite files into the sprite area: a file that is short, whose
// sprite count or sizes do not match its bytes, a path that is too long, or a
// heap that refuses, leaves the area exactly as it was.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "services/memblock.h"
#include "tests/support/support.h"
#include "toolkit/gadgets/sprites.h"

namespace {

std::string words(const std::vector<uint32_t> &values) {
  std::string bytes;
  for (uint32_t v : values) bytes.append(reinterpret_cast<const char *>(&v), 4);
  return bytes;
}

// A sprite of `size` bytes (48 or more): its size word, a name, and a
// header for one row of 32 pixels of 1 bit (mode 0) without palette or mask,
// whose image is the word after the header; the rest zero.
std::string sprite(uint32_t size, const char *name) {
  std::string bytes = words({size});
  std::string padded(name);
  padded.resize(12, '\0');
  bytes += padded;
  bytes += words({0, 0, 0, 31, 44, 44, 0});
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
  const std::string two = sprite(48, "a") + sprite(52, "b");
  // A one-sprite file whose header words are these (from the width field on).
  auto header = [](uint32_t size, std::vector<uint32_t> fields) {
    std::string s = words({size}) + std::string("h\0\0\0\0\0\0\0\0\0\0\0", 12) + words(fields);
    s.resize(size, '\0');
    return sprite_file(1, s);
  };
  const struct {
    const char *name;
    std::string file;
    int32_t error = ERR_READ;
  } cases[] = {
      {"free offset beyond the end", sprite_file(2, two, 40)},
      {"cut short", sprite_file(2, two).substr(0, 12 + 60)},
      {"more sprites than bytes", sprite_file(3, two)},
      {"fewer sprites than bytes", sprite_file(1, two)},
      {"no sprites in bytes", sprite_file(0, two)},
      {"a sprite larger than the bytes",
       sprite_file(2, sprite(48, "a") + words({200}) + sprite(52, "b").substr(4))},
      {"a sprite smaller than its size word", sprite_file(1, words({2}) + sprite(44, "a"))},
      {"a header cut short", words({1, 16})},
      {"a sprite size not a whole number of words", sprite_file(1, sprite(50, "a"))},
      {"a sprite too small for its header", sprite_file(1, words({40}) + std::string(36, '\0'))},
      {"image offset beyond the sprite", header(48, {0, 0, 0, 31, 1000, 1000, 0})},
      {"image offset inside the header", header(48, {0, 0, 0, 31, 8, 8, 0})},
      {"more rows than the sprite holds", header(48, {0, 1, 0, 31, 44, 44, 0})},
      {"a row wider than the sprite", header(48, {0x7FFFFFFF, 0, 0, 31, 44, 44, 0})},
      {"a first bit beyond the word", header(48, {0, 0, 40, 31, 44, 44, 0})},
      {"a mask beyond the sprite", header(52, {0, 0, 0, 31, 44, 52, 0})},
      {"a sprite of no width", header(48, {0, 0, 31, 0, 44, 44, 0})},
      {"an unknown sprite type", header(48, {0, 0, 0, 31, 44, 44, 9u << 27}), ERR_SPRITE_MODE},
  };
  for (const auto &c : cases) {
    TestFolder folder;
    folder.write("Sprites.spr", c.file);
    const std::string before = area_bytes();
    ErrorBlock *e = sprites_load(folder.path().c_str(), "Sprites.spr");
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->number, c.error) << c.name;
    EXPECT_EQ(area_bytes(), before) << c.name;
  }

  // The same two sprites, told truthfully, load.
  TestFolder folder;
  folder.write("Sprites.spr", sprite_file(2, two));
  ASSERT_EQ(sprites_load(folder.path().c_str(), "Sprites.spr"), nullptr);
  EXPECT_EQ(sprites_area()[1], 3u);
  EXPECT_EQ(sprites_area()[3], 16u + 48u + 100u);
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

// ---------------------------------------------------------------- plotting

namespace {

uint32_t colour_word(int r, int g, int b) {
  return (uint32_t)r << 8 | (uint32_t)g << 16 | (uint32_t)b << 24;
}

// The palette the plotting sprites carry: black, white, then colours.
uint32_t palette_entry(int i) {
  if (i == 0) return 0;
  if (i == 1) return colour_word(255, 255, 255);
  return colour_word((i * 40 + 20) & 255, (255 - i * 13) & 255, (i * 7 + 100) & 255);
}

const int kW = 11, kH = 3;  // odd sizes, so rows end part-way through a word

// The sprite's pixel values and mask: x and y in pixels from the top left.
uint32_t value_at(int x, int y, int bits) { return (uint32_t)(x * 3 + y * 5 + 1) % (1u << bits); }
bool opaque_at(int x, int y) { return (x + y) % 3 != 0; }

// Packs rows of `bits` per pixel, leftmost pixel in the low bits, each row a
// whole number of words.
std::string pack(int bits, int w, int h, uint32_t (*pixel)(int, int, int)) {
  int row_bytes = (bits * w + 31) / 32 * 4;
  std::string out(row_bytes * h, '\0');
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint64_t v = pixel(x, y, bits);
      int64_t bit = (int64_t)x * bits;
      for (int k = 0; k < bits; k++)
        if (v >> k & 1) out[y * row_bytes + (bit + k) / 8] |= (char)(1 << ((bit + k) % 8));
    }
  return out;
}

// A sprite of kW x kH pixels. mode: its mode word or number; mask_bits 0 for
// none, 1 for a one-bit mask (mode words), else the image's bits.
std::string plot_sprite(int bits, uint32_t mode, int mask_bits, int palette_size) {
  std::string palette;
  for (int i = 0; i < palette_size; i++) palette += words({palette_entry(i), 0});
  std::string image = pack(bits, kW, kH, value_at);
  std::string mask;
  if (mask_bits)
    mask = pack(mask_bits, kW, kH, [](int x, int y, int b) -> uint32_t {
      return opaque_at(x, y) ? (1u << b) - 1 : 0;
    });
  uint32_t image_at = 44 + (uint32_t)palette.size();
  uint32_t mask_at = mask_bits ? image_at + (uint32_t)image.size() : image_at;
  uint32_t size = mask_at + (uint32_t)mask.size() + (mask_bits ? 0 : (uint32_t)image.size());
  uint32_t words_wide = (uint32_t)(bits * kW + 31) / 32;
  uint32_t last_bit = (uint32_t)(bits * kW - 1) % 32;
  std::string s = words({size}) + std::string("plot\0\0\0\0\0\0\0\0", 12) +
                  words({words_wide - 1, kH - 1, 0, last_bit, image_at, mask_at, mode}) + palette +
                  image + mask;
  return s;
}

uint32_t grey(uint32_t rgb) {
  int r = rgb >> 16 & 255, g = rgb >> 8 & 255, b = rgb & 255;
  int v = (r * 299 + g * 587 + b * 114) / 1000 * 128 / 255 + 127;
  return (uint32_t)(v << 16 | v << 8 | v);
}

// A 32-bit top-down canvas of 20 x 10 pixels in a memory context, filled
// with one colour; pixels read back as 0xRRGGBB.
class Canvas {
 public:
  static constexpr int W = 20, H = 10;
  static constexpr uint32_t kBackground = 0x3C6E9A;
  Canvas() {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = W;
    info.bmiHeader.biHeight = -H;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    dc = CreateCompatibleDC(nullptr);
    bitmap =
        CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void **>(&bits), nullptr, 0);
    old = SelectObject(dc, bitmap);
    for (int i = 0; i < W * H; i++) bits[i] = kBackground;
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  uint32_t at(int x, int y) {
    GdiFlush();
    return bits[y * W + x] & 0xFFFFFF;
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
  uint32_t *bits = nullptr;
};

uint32_t rgb_of(uint32_t word) {
  return (word >> 8 & 255) << 16 | (word >> 16 & 255) << 8 | word >> 24;
}

TEST(SpritePlot, EveryDepthWithAndWithoutMaskReadsBackPixelByPixel) {
  struct Row {
    const char *name;
    int bits;
    uint32_t mode;
    int mask_bits;
  };
  const Row rows[] = {
      {"1 bit", 1, 0, 0},
      {"2 bits", 2, 1, 0},
      {"4 bits", 4, 12, 0},
      {"8 bits", 8, 15, 0},
      {"1 bit, mask of 1 bit", 1, 0, 1},
      {"2 bits, mask of 2 bits", 2, 1, 2},
      {"4 bits, mask of 4 bits", 4, 12, 4},
      {"8 bits, mask of 8 bits", 8, 15, 8},
      {"1 bit, mode word, mask of 1 bit", 1, 1u << 27, 1},
      {"2 bits, mode word, mask of 1 bit", 2, 2u << 27, 1},
      {"4 bits, mode word, mask of 1 bit", 4, 3u << 27, 1},
      {"8 bits, mode word, mask of 1 bit", 8, 4u << 27, 1},
  };
  for (const Row &r : rows) {
    for (bool greyed : {false, true}) {
      std::string sprite = plot_sprite(r.bits, r.mode, r.mask_bits, 1 << r.bits);
      Canvas canvas;
      ASSERT_EQ(
          sprite_plot(reinterpret_cast<const uint8_t *>(sprite.data()), canvas.dc, 3, 2, greyed),
          nullptr);
      int wrong = 0;
      for (int y = 0; y < Canvas::H; y++)
        for (int x = 0; x < Canvas::W; x++) {
          int sx = x - 3, sy = y - 2;
          uint32_t expected = Canvas::kBackground;
          if (sx >= 0 && sx < kW && sy >= 0 && sy < kH && (!r.mask_bits || opaque_at(sx, sy))) {
            expected = rgb_of(palette_entry((int)value_at(sx, sy, r.bits)));
            if (greyed) expected = grey(expected);
          }
          uint32_t got = canvas.at(x, y);
          if (got != expected && wrong++ < 3)
            ADD_FAILURE() << r.name << (greyed ? ", greyed" : "") << " at " << x << "," << y
                          << ": expected " << std::hex << expected << " got " << got;
        }
      EXPECT_EQ(wrong, 0) << r.name << (greyed ? ", greyed" : "");
    }
  }
}

// A device context that has gone takes no drawing, and the caller hears so:
// the memory context the bitmaps are copied from cannot be made for it,
// which once passed for success.
TEST(SpritePlot, AContextThatHasGoneIsAnError) {
  struct Row {
    const char *name;
    int bits;
    uint32_t mode;
    int mask_bits;
  };
  const Row rows[] = {{"plain", 4, 12, 0}, {"masked", 4, 12, 4}};
  for (const Row &r : rows) {
    std::string sprite = plot_sprite(r.bits, r.mode, r.mask_bits, 1 << r.bits);
    HDC gone = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(DeleteDC(gone));
    ErrorBlock *e =
        sprite_plot(reinterpret_cast<const uint8_t *>(sprite.data()), gone, 0, 0, false);
    ASSERT_NE(e, nullptr) << r.name;
    EXPECT_EQ(e->number, ERR_GRAPHICS) << r.name;
    EXPECT_NE(strstr(e->text, "(CreateCompatibleDC)"), nullptr) << r.name << ": " << e->text;
  }
}

TEST(SpritePlot, SpritesWithoutPaletteUseTheDefaultColours) {
  // One row of 8 pixels of 1 bit, the byte 0x01: its leftmost pixel is set.
  std::string one =
      words({48}) + std::string("one\0\0\0\0\0\0\0\0\0", 12) + words({0, 0, 0, 7, 44, 44, 0, 0x01});
  Canvas canvas;
  ASSERT_EQ(sprite_plot(reinterpret_cast<const uint8_t *>(one.data()), canvas.dc, 0, 0, false),
            nullptr);
  EXPECT_EQ(canvas.at(0, 0), 0x000000u) << "the set pixel: black";
  for (int x = 1; x < 8; x++) EXPECT_EQ(canvas.at(x, 0), 0xFFFFFFu) << x;
  EXPECT_EQ(canvas.at(8, 0), Canvas::kBackground) << "8 pixels wide";

  // 4 bits: pixel 0 black (desktop colour 7), pixel 1 white (desktop 0).
  std::string four =
      words({48}) + std::string("four\0\0\0\0\0\0\0\0", 12) + words({0, 0, 0, 7, 44, 44, 12, 0x07});
  for (bool greyed : {false, true}) {
    Canvas c;
    ASSERT_EQ(sprite_plot(reinterpret_cast<const uint8_t *>(four.data()), c.dc, 0, 0, greyed),
              nullptr);
    EXPECT_EQ(c.at(0, 0), greyed ? 0x7F7F7Fu : 0x000000u) << "black, greyed " << greyed;
    EXPECT_EQ(c.at(1, 0), 0xFFFFFFu) << "white stays white, greyed " << greyed;
  }
}

TEST(SpritePlot, FindingIgnoresCaseAndReadsAllTwelveCharacters) {
  ASSERT_EQ(sprites_init(), nullptr);
  EXPECT_EQ(sprite_find(sprites_area(), "anything"), nullptr) << "an empty area";
  TestFolder folder;
  folder.write("Sprites.spr", sprite_file(3, sprite(48, "!imgmaster") + sprite(48, "twelve_chars") +
                                                 sprite(52, "twelve_charz")));
  ASSERT_EQ(sprites_load(folder.path().c_str(), "Sprites.spr"), nullptr);
  const uint8_t *base = reinterpret_cast<const uint8_t *>(sprites_area());
  const uint8_t *found = sprite_find(sprites_area(), "!IMGMASTER");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found - base, 16);
  found = sprite_find(sprites_area(), "TWELVE_CHARZ");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found - base, 16 + 48 + 48);
  EXPECT_EQ(sprite_find(sprites_area(), "twelve_char"), nullptr);
  SpriteSize size;
  sprite_size(found, &size);
  EXPECT_EQ(size.width, 32);
  EXPECT_EQ(size.height, 1);
  EXPECT_EQ(size.bits, 1);
}

}  // namespace

namespace {

// Sprites of 16, 24 and 32 bits carry their colours in their pixels (red in
// the low bits); with a mask of 1 bit the target shows through, in colour
// also when greyed (there is no palette to grey).
TEST(SpritePlot, DeepSpritesDrawTheirOwnColoursThroughTheirMask) {
  struct Row {
    const char *name;
    uint32_t type;
    std::string pixels;  // one row of 3 pixels: red, green, blue
    int tolerance;       // 5-bit channels come back a little short of 255
  };
  const Row rows[] = {
      {"16 bits", 5, words({0x03E0001F, 0x00007C00}), 8},
      {"32 bits", 6, words({0x000000FF, 0x0000FF00, 0x00FF0000}), 0},
      {"24 bits", 8, words({0x000000FF, 0x000000FF, 0x000000FF}), 0},  // bytes R G B per pixel
  };
  const uint32_t expected[3] = {0xFF0000, 0x00FF00, 0x0000FF};
  for (const Row &r : rows) {
    int bits = r.type == 5 ? 16 : r.type == 8 ? 24 : 32;
    std::string image = r.pixels;
    image.resize((bits * 3 + 31) / 32 * 4, '\0');
    // Mask of 1 bit: the first and last pixels opaque.
    std::string mask = words({0x05});
    uint32_t image_at = 44, mask_at = 44 + (uint32_t)image.size();
    uint32_t size = mask_at + 4;
    uint32_t words_wide = (uint32_t)(bits * 3 + 31) / 32;
    std::string sprite = words({size}) + std::string("deep\0\0\0\0\0\0\0\0", 12) +
                         words({words_wide - 1, 0, 0, (uint32_t)(bits * 3 - 1) % 32, image_at,
                                mask_at, r.type << 27}) +
                         image + mask;
    for (bool greyed : {false, true}) {
      Canvas c;
      ASSERT_EQ(sprite_plot(reinterpret_cast<const uint8_t *>(sprite.data()), c.dc, 1, 1, greyed),
                nullptr)
          << r.name;
      for (int x = 0; x < 3; x++) {
        uint32_t want = x == 1 ? Canvas::kBackground : expected[x];
        uint32_t got = c.at(1 + x, 1);
        for (int shift = 0; shift < 24; shift += 8)
          EXPECT_NEAR((int)(got >> shift & 255), (int)(want >> shift & 255), r.tolerance)
              << r.name << (greyed ? ", greyed" : "") << " pixel " << x << std::hex << " got "
              << got;
      }
      EXPECT_EQ(c.at(0, 1), Canvas::kBackground) << r.name;
      EXPECT_EQ(c.at(4, 1), Canvas::kBackground) << r.name;
    }
  }
}

}  // namespace
