// Transparent regions: no path of their own, and a hole in every path
// around them, in the default and the exact trace; the speckle merge at the
// rim of a shape on a transparent ground.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/exact.h"
#include "engine/holes.h"
#include "engine/smallregions.h"
#include "engine/trace.h"
#include "graphics/bitmap.h"
#include "services/memblock.h"

namespace {

using Rows = std::vector<std::string>;

// Index t is transparent (alpha 0); every other index i is opaque.
const int32_t CLEAR = 0xF;

int32_t palette_entry(int32_t i) {
  int32_t rgb = (i * 0x10 + 1) << 16 | (i * 0x10 + 2) << 8 | (i * 0x10 + 3);
  return i == CLEAR ? rgb : (int32_t)(0xFF000000u | (uint32_t)rgb);
}

int32_t colour_word(int32_t i) {
  return (int32_t)((uint32_t)(i * 0x10 + 3) << 24 | (i * 0x10 + 2) << 16 | (i * 0x10 + 1) << 8);
}

std::string picture_text(const Rows &rows) {
  std::string text;
  for (const std::string &row : rows) text += "\n" + row;
  return text;
}

int32_t index_at(const Rows &rows, size_t row, size_t x) {
  return std::stoi(std::string(1, rows[row][x]), nullptr, 16);
}

// The rows as an 8-bit frame, top row first, one hex digit per pixel; with
// alpha, index f has alpha 0 and the rest 255 (FRAME_FLAG_ALPHA).
BitmapImage *make_bitmap(const Rows &rows, bool alpha = true) {
  BitmapImage *image = nullptr;
  EXPECT_EQ(bitmap_new(&image), nullptr);
  BitmapImageRecord *record = bitmap_add_image(image);
  record->frame_count = 1;
  BitmapFrame *frame = &record->frame;
  int32_t height = (int32_t)rows.size();
  int32_t width = (int32_t)rows[0].size();
  EXPECT_EQ(frame_setup(width, height, 8, frame), nullptr);
  frame->palette_count = 16;
  for (int32_t i = 0; i < 16; i++)
    frame->palette[i] = alpha ? palette_entry(i) : palette_entry(i) & 0xFFFFFF;
  if (alpha) frame->flags |= FRAME_FLAG_ALPHA;
  for (int32_t r = 0; r < height; r++)
    for (int32_t x = 0; x < width; x++) frame_row(frame, r)[x] = (uint8_t)index_at(rows, r, x);
  return image;
}

enum Way { DEFAULT, DEFAULT_2_THREADS, EXACT };
const char *const WAY_NAMES[] = {"default", "default on 2 threads", "exact"};

class HoleTest : public testing::Test {
 protected:
  void SetUp() override { live_at_start_ = memory_live_blocks(); }
  void TearDown() override {
    pl_discard(&doc_.vector);
    bitmap_free(&doc_.bitmap);
    EXPECT_EQ(memory_live_blocks(), live_at_start_);
  }

  ErrorBlock *trace(const Rows &rows, Way way, bool alpha = true) {
    bitmap_free(&doc_.bitmap);
    doc_.bitmap = make_bitmap(rows, alpha);
    trace_bitmap_loaded(&doc_);
    TraceSettings settings = {TRACE_ERROR_DEFAULT, nullptr};
    settings.threads = way == DEFAULT_2_THREADS ? 2 : 1;
    settings.fit_slots = 2;  // small, so the scan waits for the workers too
    return way == EXACT ? exact_trace(&doc_, &settings, nullptr)
                        : trace_bitmap(&doc_, &settings, nullptr);
  }

  // The colour word of the last path over each pixel centre by the non-zero
  // rule, -1 where none is: the picture a renderer paints, top row first.
  std::vector<int32_t> centres(const Rows &rows) {
    int32_t w = (int32_t)rows[0].size(), h = (int32_t)rows.size();
    std::vector<int32_t> words((size_t)w * h);
    EXPECT_EQ(exact_sample_centres(doc_.vector, w, h, words.data()), nullptr);
    return words;
  }

  std::vector<int32_t> words() const {
    return std::vector<int32_t>(doc_.vector->words, doc_.vector->words + doc_.vector->word_count);
  }

  int32_t count(int32_t opcode) const {
    int32_t n = 0;
    PlCursor cursor = {doc_.vector, 0};
    const int32_t *a = nullptr;
    for (int32_t op; (op = pl_read(&cursor, &a)) != PL_END;) n += op == opcode;
    return n;
  }

  TracerDocument doc_ = {};
  int64_t live_at_start_ = 0;
};

// Whether the block of reach pixels round (x, row) lies in the picture and has one
// index: a pixel whose centre the default trace's outlines (through pixel
// corners, so half a pixel down and left of the pixels, and fitted within a
// fraction of a pixel) never pass near.
bool deep_inside(const Rows &rows, int32_t x, int32_t row, int32_t reach = 1) {
  int32_t h = (int32_t)rows.size(), w = (int32_t)rows[0].size();
  for (int32_t dy = -reach; dy <= reach; dy++)
    for (int32_t dx = -reach; dx <= reach; dx++) {
      int32_t yy = row + dy, xx = x + dx;
      if (yy < 0 || yy >= h || xx < 0 || xx >= w) return false;
      if (rows[yy][xx] != rows[row][x]) return false;
    }
  return true;
}

struct HoleCase {
  const char *name;
  Rows rows;
  int32_t paths;  // paths in the list, any way of tracing (none for f)
  int32_t holes;  // figures beyond the first in all paths together
};

const HoleCase HOLE_CASES[] = {
    {"a ring with a clear centre",
     {"1111111", "1222221", "12fff21", "12fff21", "12fff21", "1222221", "1111111"},
     2,
     2},
    {"nested rings: the clear centre is cut from both",
     {"111111111", "122222221", "123333321", "123fff321", "123fff321", "123fff321", "123333321",
      "122222221", "111111111"},
     3,
     3},
    {"clear ground at the edges, a ring on it with a clear centre",
     {"fffffffff", "ff22222ff", "ff2fff2ff", "ff2fff2ff", "ff2fff2ff", "ff22222ff", "fffffffff"},
     1,
     1},
    {"an island in a clear lake in a ring: the island is painted",
     {"222222222", "2fffffff2", "2ff333ff2", "2ff333ff2", "2ff333ff2", "2fffffff2", "222222222"},
     2,
     1},
    {"clear beside a square, not inside it: no hole",
     {"1111111111", "1333ffff11", "1333ffff11", "1333ffff11", "1111111111"},
     2,
     1},
};

TEST_F(HoleTest, ClearRegionsAreCutFromEveryPathAroundThem) {
  for (const HoleCase &c : HOLE_CASES) {
    for (Way way : {DEFAULT, DEFAULT_2_THREADS, EXACT}) {
      SCOPED_TRACE(std::string(c.name) + ", " + WAY_NAMES[way]);
      ASSERT_EQ(trace(c.rows, way), nullptr);
      EXPECT_EQ(count(PL_PATH_START), c.paths);
      EXPECT_EQ(count(PL_MOVE) - count(PL_PATH_START), c.holes);
      const std::vector<int32_t> painted = centres(c.rows);
      const size_t w = c.rows[0].size();
      for (size_t r = 0; r < c.rows.size(); r++)
        for (size_t x = 0; x < w; x++) {
          // The exact trace paints every centre in its own colour; the
          // default one, those well inside their region.
          if (way != EXACT && !deep_inside(c.rows, (int32_t)x, (int32_t)r)) continue;
          int32_t index = index_at(c.rows, r, x);
          EXPECT_EQ(painted[r * w + x], index == CLEAR ? -1 : colour_word(index))
              << "pixel " << x << ", row " << r;
        }
    }
  }
}

TEST_F(HoleTest, TheThreadedListIsTheOneThreadList) {
  for (const HoleCase &c : HOLE_CASES) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(trace(c.rows, DEFAULT), nullptr);
    const std::vector<int32_t> one = words();
    ASSERT_EQ(trace(c.rows, DEFAULT_2_THREADS), nullptr);
    EXPECT_EQ(words(), one);
  }
}

TEST_F(HoleTest, WithoutClearEntriesTheListIsAsItWas) {
  // Index f opaque (no FRAME_FLAG_ALPHA) against the same picture with the
  // flag and every entry opaque: word for word the same.
  const Rows &rows = HOLE_CASES[1].rows;
  for (Way way : {DEFAULT, EXACT}) {
    ASSERT_EQ(trace(rows, way, false), nullptr);
    const std::vector<int32_t> plain = words();
    doc_.bitmap->image.frame.flags |= FRAME_FLAG_ALPHA;
    for (int32_t i = 0; i < 16; i++) doc_.bitmap->image.frame.palette[i] |= 0xFF000000;
    TraceSettings settings = {TRACE_ERROR_DEFAULT, nullptr};
    ASSERT_EQ(way == EXACT ? exact_trace(&doc_, &settings, nullptr)
                           : trace_bitmap(&doc_, &settings, nullptr),
              nullptr);
    EXPECT_EQ(words(), plain) << WAY_NAMES[way];
    EXPECT_EQ(count(PL_MOVE), count(PL_PATH_START));
  }
}

// Random pictures of three opaque colours and a clear one, in blobs so that
// regions enclose each other: the exact trace leaves every clear centre
// unpainted and paints every other in its own colour, whatever the nesting.
TEST_F(HoleTest, RandomPicturesTracedExactlyLeaveEveryClearPixelUnpainted) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; round++) {
    const int32_t w = 4 + (int32_t)(random() % 12), h = 4 + (int32_t)(random() % 12);
    Rows rows((size_t)h, std::string((size_t)w, '1'));
    for (int blob = 0; blob < 6; blob++) {
      const char c = "123f"[random() % 4];
      const int32_t x0 = (int32_t)(random() % w), y0 = (int32_t)(random() % h);
      const int32_t x1 = x0 + (int32_t)(random() % 6), y1 = y0 + (int32_t)(random() % 6);
      for (int32_t y = y0; y <= y1 && y < h; y++)
        for (int32_t x = x0; x <= x1 && x < w; x++)
          if (random() % 5) rows[y][x] = c;
    }
    ASSERT_EQ(trace(rows, EXACT), nullptr);
    const std::vector<int32_t> painted = centres(rows);
    for (int32_t r = 0; r < h; r++)
      for (int32_t x = 0; x < w; x++) {
        int32_t index = index_at(rows, r, x);
        ASSERT_EQ(painted[r * w + x], index == CLEAR ? -1 : colour_word(index))
            << "round " << round << ", pixel " << x << ", row " << r << picture_text(rows);
      }
  }
}

// The default trace on the same kind of picture: a clear pixel two pixels
// inside its region is never painted (a wrong guess of what encloses what
// would paint a hole over). Nearer the edge a fitted span of a path beside
// it may reach in, as it reaches into any neighbour; opaque pixels are not
// checked, a span may cut a corner off a region with or without holes.
TEST_F(HoleTest, RandomPicturesTracedByDefaultLeaveClearPixelsUnpainted) {
  std::mt19937 random(11);
  for (int round = 0; round < 400; round++) {
    const int32_t w = 6 + (int32_t)(random() % 20), h = 6 + (int32_t)(random() % 20);
    Rows rows((size_t)h, std::string((size_t)w, '1'));
    for (int blob = 0; blob < 8; blob++) {
      const char c = "123f"[random() % 4];
      const int32_t x0 = (int32_t)(random() % w), y0 = (int32_t)(random() % h);
      const int32_t x1 = x0 + 2 + (int32_t)(random() % 8), y1 = y0 + 2 + (int32_t)(random() % 8);
      for (int32_t y = y0; y <= y1 && y < h; y++)
        for (int32_t x = x0; x <= x1 && x < w; x++) rows[y][x] = c;
    }
    ASSERT_EQ(trace(rows, DEFAULT), nullptr);
    const std::vector<int32_t> painted = centres(rows);
    for (int32_t r = 0; r < h; r++)
      for (int32_t x = 0; x < w; x++) {
        if (!deep_inside(rows, x, r, 2) || index_at(rows, r, x) != CLEAR) continue;
        ASSERT_EQ(painted[r * w + x], -1)
            << "round " << round << ", pixel " << x << ", row " << r << picture_text(rows);
      }
  }
}

// Rings around rings around a field of small clear squares: every square
// would be copied into every ring. The trace refuses it with a clear error
// in bounded time and memory, keeping nothing.
TEST_F(HoleTest, ManyHolesInsideDeepNestingAreRefused) {
  const int32_t rings = 150, field = 240, size = field + 2 * rings;
  Rows rows((size_t)size, std::string((size_t)size, '1'));
  for (int32_t i = 0; i < rings; i++)
    for (int32_t y = i; y < size - i; y++)
      for (int32_t x = i; x < size - i; x++) rows[y][x] = i % 2 ? '2' : '3';
  for (int32_t y = rings; y < size - rings; y++)
    for (int32_t x = rings; x < size - rings; x++)
      rows[y][x] = (x % 4 < 2 && y % 4 < 2) ? 'f' : '1';
  for (Way way : {DEFAULT, EXACT}) {
    ErrorBlock *e = trace(rows, way);
    ASSERT_NE(e, nullptr) << WAY_NAMES[way];
    EXPECT_EQ(e->number, ERR_TOO_MANY_HOLES) << WAY_NAMES[way];
    EXPECT_EQ(doc_.vector, nullptr);
  }
}

TEST_F(HoleTest, EveryRefusedAllocationEndsWithoutAVectorImageOrLeaks) {
  const Rows &rows = HOLE_CASES[1].rows;
  for (Way way : {DEFAULT, EXACT}) {
    SCOPED_TRACE(WAY_NAMES[way]);
    memory_refuse_from(0);
    ASSERT_EQ(trace(rows, way), nullptr);
    const std::vector<int32_t> reference = words();
    ASSERT_EQ(pl_discard(&doc_.vector), nullptr);
    const int64_t live = memory_live_blocks();
    TraceSettings settings = {TRACE_ERROR_DEFAULT, nullptr};
    for (int64_t n = 1;; n++) {
      ASSERT_LE(n, 1000);
      memory_refuse_from(n);
      ErrorBlock *e = way == EXACT ? exact_trace(&doc_, &settings, nullptr)
                                   : trace_bitmap(&doc_, &settings, nullptr);
      memory_refuse_from(0);
      if (!e) {
        EXPECT_EQ(words(), reference);
        break;
      }
      EXPECT_EQ(e->number, ERR_MEMORY) << "refused from request " << n;
      EXPECT_EQ(doc_.vector, nullptr) << n;
      EXPECT_EQ(memory_live_blocks(), live) << n;
    }
  }
}

// The anti-aliased rim of a shape on a clear ground: rim specks (index 4)
// join the shape, not the ground, even where most of their border is clear;
// a speck alone in the clear goes clear.
TEST(SpeckleMergeClear, RimSpecksJoinTheShapeAndLoneSpecksGoClear) {
  const Rows rows = {"ffffffffff", "ff4fffffff", "fff4222fff", "fff2222fff",
                     "fff22224ff", "ffffffffff", "ffffffff4f"};
  const Rows expected = {"ffffffffff", "ffffffffff", "fff2222fff", "fff2222fff",
                         "fff22222ff", "ffffffffff", "ffffffffff"};
  for (bool by_colour : {false, true}) {
    BitmapImage *image = make_bitmap(rows);
    BitmapFrame *frame = &image->image.frame;
    ASSERT_EQ(by_colour ? speckle_merge_nearest(frame, 3) : speckle_merge(frame, 3), nullptr);
    Rows got;
    for (int32_t r = 0; r < frame->height; r++) {
      std::string row;
      for (int32_t x = 0; x < frame->width; x++)
        row += "0123456789abcdef"[frame_pixel(x, r, frame)];
      got.push_back(row);
    }
    EXPECT_EQ(got, expected) << (by_colour ? "nearest colour" : "longest border");
    bitmap_free(&image);
  }
}

}  // namespace
