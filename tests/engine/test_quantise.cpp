// The colour reduction on pictures whose right answer is known: a picture of
// few colours comes back exactly, clusters give their centres, transparent
// pixels share one entry, and a palette picture is left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/quantise.h"
#include "graphics/bitmap.h"
#include "services/memblock.h"

namespace {

// A 32-bit frame of these 0xAARRGGBB words, width w; alpha says whether the
// top bytes are alpha (FRAME_FLAG_ALPHA) or left 0.
struct Picture {
  BitmapFrame frame = {};
  Picture(const std::vector<uint32_t> &words, int32_t w, bool alpha) {
    int32_t h = (int32_t)words.size() / w;
    EXPECT_EQ(frame_setup(w, h, 32, &frame), nullptr);
    frame.flags = FRAME_FLAG_HEIGHT_SIGN | (alpha ? FRAME_FLAG_ALPHA : 0);
    for (int32_t y = 0; y < h; y++)
      for (int32_t x = 0; x < w; x++) {
        uint32_t v = alpha ? words[y * w + x] : words[y * w + x] & 0xFFFFFFu;
        memcpy(frame_row(&frame, y) + 4 * x, &v, 4);
      }
  }
  ~Picture() { memblock_free(&frame.pixels); }
};

struct Reduced {
  BitmapFrame frame = {};
  QuantiseResult result = {};
  ~Reduced() { memblock_free(&frame.pixels); }
  // The colour each pixel took, 0xAARRGGBB as the palette holds it.
  std::vector<uint32_t> colours() const {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < frame.height; y++)
      for (int32_t x = 0; x < frame.width; x++)
        out.push_back((uint32_t)frame.palette[frame_pixel(x, y, &frame)]);
    return out;
  }
};

uint32_t rgb(int r, int g, int b) { return 0xFF000000u | (uint32_t)(r << 16 | g << 8 | b); }

TEST(Quantise, AsManyColoursAsAskedComeBackExactly) {
  // 200 colours spread over the cube, each on a few pixels.
  std::vector<uint32_t> words;
  for (int i = 0; i < 200; i++)
    for (int copy = 0; copy <= i % 3; copy++)
      words.push_back(rgb(i * 37 % 256, i * 101 % 256, 255 - i));
  const int32_t width = (int32_t)words.size();
  Picture p(words, width, false);
  for (int32_t asked : {200, 256, (int)QUANTISE_AUTOMATIC}) {
    Reduced r;
    ASSERT_EQ(quantise_frame(&p.frame, asked, &r.frame, &r.result), nullptr);
    EXPECT_EQ(r.frame.bits, 8);
    EXPECT_EQ(r.result.own_colours, 1) << asked;
    EXPECT_EQ(r.result.colours, 200);
    EXPECT_EQ(r.frame.palette_count, 200);
    EXPECT_EQ(r.frame.flags & FRAME_FLAG_ALPHA, 0);
    // Plain 0x00RRGGBB entries, in colour order, and every pixel its own.
    EXPECT_TRUE(std::is_sorted(r.frame.palette, r.frame.palette + 200));
    std::vector<uint32_t> want;
    for (uint32_t w : words) want.push_back(w & 0xFFFFFFu);
    EXPECT_EQ(r.colours(), want) << asked;
  }
  // One colour fewer than the picture has: reduced, not its own.
  Reduced fewer;
  ASSERT_EQ(quantise_frame(&p.frame, 199, &fewer.frame, &fewer.result), nullptr);
  EXPECT_EQ(fewer.result.own_colours, 0);
  EXPECT_LE(fewer.result.colours, 199);
}

TEST(Quantise, TwoClustersGiveTheirCentres) {
  // Two well-separated clusters of 27 colours each, every offset of -4, 0 and
  // +4 per channel around its centre, so each cluster's mean is its centre.
  const int centres[2][3] = {{40, 90, 200}, {220, 150, 30}};
  std::vector<uint32_t> words;
  for (const auto &c : centres)
    for (int dr = -4; dr <= 4; dr += 4)
      for (int dg = -4; dg <= 4; dg += 4)
        for (int db = -4; db <= 4; db += 4) words.push_back(rgb(c[0] + dr, c[1] + dg, c[2] + db));
  Picture p(words, 9, false);
  Reduced r;
  ASSERT_EQ(quantise_frame(&p.frame, 2, &r.frame, &r.result), nullptr);
  ASSERT_EQ(r.result.colours, 2);
  std::vector<uint32_t> palette(r.frame.palette, r.frame.palette + 2);
  std::sort(palette.begin(), palette.end());
  EXPECT_EQ(palette, (std::vector<uint32_t>{0x285AC8, 0xDC961E}));
  // Each pixel took its own cluster's centre.
  std::vector<uint32_t> got = r.colours();
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], i < 27 ? 0x285AC8u : 0xDC961Eu) << i;
}

// The automatic count is the fewest colours whose nested variance cuts keep
// the weighted squared error per pixel within 450. A green ramp (every
// level, red 0 or 1 so there are 512 colours) is cut in halves: with 8
// boxes of 32 levels each, the error is 4 (32^2 - 1) / 12 = 341 per pixel; 7
// boxes (one of 64 levels) give 597, too much; 10 would be needed for 300.
TEST(Quantise, AutomaticCountKeepsTheErrorPerPixelWithinTheBound) {
  std::vector<uint32_t> words;
  for (int g = 0; g < 256; g++)
    for (int r = 0; r < 2; r++) words.push_back(rgb(r, g, 0));
  Picture p(words, 64, false);
  Reduced r;
  ASSERT_EQ(quantise_frame(&p.frame, QUANTISE_AUTOMATIC, &r.frame, &r.result), nullptr);
  EXPECT_EQ(r.result.own_colours, 0);
  EXPECT_EQ(r.result.colours, 8);
  EXPECT_EQ(r.frame.palette_count, 8);
}

TEST(Quantise, TransparentPixelsShareTheLastEntry) {
  // Alpha below 128 is transparent, 128 and above opaque whatever its value.
  const std::vector<uint32_t> words = {0x00123456, 0x7F00FF00, 0x80FF0000,
                                       0xFFFF0000, 0xC00000FF, 0x00FFFFFF};
  Picture p(words, 3, true);
  Reduced r;
  ASSERT_EQ(quantise_frame(&p.frame, QUANTISE_AUTOMATIC, &r.frame, &r.result), nullptr);
  EXPECT_EQ(r.result.colours, 2);
  EXPECT_EQ(r.result.transparent, 1);
  EXPECT_EQ(r.result.own_colours, 1);
  EXPECT_NE(r.frame.flags & FRAME_FLAG_ALPHA, 0);
  ASSERT_EQ(r.frame.palette_count, 3);
  EXPECT_EQ((uint32_t)r.frame.palette[2], (uint32_t)QUANTISE_TRANSPARENT_ENTRY);
  const uint32_t blue = 0xFF0000FF, red = 0xFFFF0000, clear = QUANTISE_TRANSPARENT_ENTRY;
  EXPECT_EQ(r.colours(), (std::vector<uint32_t>{clear, clear, red, red, blue, clear}));

  // Every pixel transparent: one entry, the transparent one.
  Picture empty({0x00000000, 0x7FFFFFFF}, 2, true);
  Reduced none;
  ASSERT_EQ(quantise_frame(&empty.frame, 8, &none.frame, &none.result), nullptr);
  EXPECT_EQ(none.result.colours, 0);
  EXPECT_EQ(none.frame.palette_count, 1);
  EXPECT_EQ(none.colours(), (std::vector<uint32_t>{clear, clear}));

  // 256 opaque colours and a transparent pixel: the transparent entry takes
  // one place, so the opaque ones are reduced to 255.
  std::vector<uint32_t> many = {0x00000000};
  for (int i = 0; i < 256; i++) many.push_back(rgb(i, 255 - i, i / 2));
  Picture full(many, (int32_t)many.size(), true);
  Reduced most;
  ASSERT_EQ(quantise_frame(&full.frame, QUANTISE_AUTOMATIC, &most.frame, &most.result), nullptr);
  EXPECT_LE(most.result.colours, 255);
  EXPECT_EQ(most.result.own_colours, 0);
  EXPECT_EQ(most.frame.palette_count, most.result.colours + 1);
}

TEST(Quantise, PalettePicturesAreTracedAsTheyAre) {
  BitmapFrame f = {};
  ASSERT_EQ(frame_setup(4, 1, 8, &f), nullptr);
  f.palette_count = 3;
  f.palette[0] = 0x102030;
  f.palette[1] = 0x405060;
  f.palette[2] = 0x708090;
  EXPECT_FALSE(quantise_needed(&f));
  // Opaque and fully transparent entries are kept as they are too.
  f.flags = FRAME_FLAG_ALPHA;
  f.palette[0] |= (int32_t)0xFF000000u;
  f.palette[1] |= (int32_t)0xFF000000u;
  EXPECT_FALSE(quantise_needed(&f));
  // A partly transparent entry needs the reduction: at 0x90 it is opaque.
  f.palette[2] |= (int32_t)0x90000000u;
  EXPECT_TRUE(quantise_needed(&f));
  uint8_t *row = frame_row(&f, 0);
  row[0] = 0, row[1] = 1, row[2] = 2, row[3] = 2;
  Reduced r;
  ASSERT_EQ(quantise_frame(&f, QUANTISE_AUTOMATIC, &r.frame, &r.result), nullptr);
  EXPECT_EQ(r.result.own_colours, 1);
  EXPECT_EQ(r.colours(), (std::vector<uint32_t>{0x102030u, 0x405060u, 0x708090u, 0x708090u}));
  memblock_free(&f.pixels);

  // 16 and 24 bits are always reduced; 5-bit channels widen to 8 (31: 255).
  BitmapFrame deep = {};
  ASSERT_EQ(frame_setup(2, 1, 16, &deep), nullptr);
  EXPECT_TRUE(quantise_needed(&deep));
  const uint16_t pixels[2] = {0x7C00, 0x0200};  // red 31; green 16
  memcpy(frame_row(&deep, 0), pixels, 4);
  Reduced wide;
  ASSERT_EQ(quantise_frame(&deep, QUANTISE_AUTOMATIC, &wide.frame, &wide.result), nullptr);
  EXPECT_EQ(wide.colours(), (std::vector<uint32_t>{0xFF0000u, 0x008400u}));
  memblock_free(&deep.pixels);
}

// Every allocation refused in turn: error 2, no pixel block, nothing leaked.
TEST(Quantise, MemoryRefusedAtEachRequestLeavesNoFrame) {
  std::vector<uint32_t> words;
  for (int i = 0; i < 600; i++) words.push_back(rgb(i % 256, i * 7 % 256, i * 13 % 256));
  Picture p(words, 30, false);
  int64_t live = memory_live_blocks();
  for (int64_t refuse = 1;; refuse++) {
    Reduced r;
    memory_refuse_from(refuse);
    ErrorBlock *e = quantise_frame(&p.frame, 16, &r.frame, &r.result);
    int64_t requests = memory_requests();
    memory_refuse_from(0);
    if (!e) {
      EXPECT_GT(refuse, requests) << "succeeded although request " << refuse << " was refused";
      break;
    }
    EXPECT_EQ(e->number, 2) << refuse;
    EXPECT_EQ(r.frame.pixels, nullptr) << refuse;
    EXPECT_EQ(memory_live_blocks(), live) << refuse;
  }
}

}  // namespace
