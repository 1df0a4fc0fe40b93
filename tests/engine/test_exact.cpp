// The exact trace and the speckle filter: every pixel centre covered in its
// own colour, corners of blocky shapes kept, the placement of the picture,
// and the rule by which a speck is merged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/exact.h"
#include "engine/smallregions.h"
#include "engine/trace.h"
#include "graphics/bitmap.h"
#include "services/memblock.h"

namespace {

using Rows = std::vector<std::string>;

int32_t palette_entry(int32_t i) {
  return (i * 0x10 + 1) << 16 | (i * 0x10 + 2) << 8 | (i * 0x10 + 3);
}

int32_t colour_word(int32_t i) {
  return (int32_t)((uint32_t)(i * 0x10 + 3) << 24 | (i * 0x10 + 2) << 16 | (i * 0x10 + 1) << 8);
}

// A bitmap drawn as text, top row first, one hex digit (the palette index)
// per pixel.
BitmapImage *make_bitmap(const Rows &rows, int32_t bits = 8) {
  BitmapImage *image = nullptr;
  EXPECT_EQ(bitmap_new(&image), nullptr);
  BitmapImageRecord *record = bitmap_add_image(image);
  record->frame_count = 1;
  BitmapFrame *frame = &record->frame;
  int32_t height = (int32_t)rows.size();
  int32_t width = height ? (int32_t)rows[0].size() : 0;
  EXPECT_EQ(frame_setup(width, height, bits, frame), nullptr);
  frame->palette_count = 1 << (bits < 4 ? bits : 4);
  for (int32_t i = 0; i < frame->palette_count; i++) frame->palette[i] = palette_entry(i);
  for (int32_t r = 0; r < height; r++) {
    uint8_t *line = frame_row(frame, r);
    for (int32_t x = 0; x < width; x++) {
      int32_t v = std::stoi(std::string(1, rows[r][x]), nullptr, 16);
      int32_t bit = x * bits, shift = 8 - bits - bit % 8;
      int32_t mask = ((1 << bits) - 1) << shift;
      line[bit / 8] = (uint8_t)((line[bit / 8] & ~mask) | (v << shift));
    }
  }
  return image;
}

Rows rows_of(const BitmapFrame *frame) {
  Rows rows;
  for (int32_t r = 0; r < frame->height; r++) {
    std::string row;
    for (int32_t x = 0; x < frame->width; x++) row += "0123456789abcdef"[frame_pixel(x, r, frame)];
    rows.push_back(row);
  }
  return rows;
}

class ExactTest : public testing::Test {
 protected:
  void SetUp() override { live_at_start_ = memory_live_blocks(); }
  void TearDown() override {
    pl_discard(&doc_.vector);
    bitmap_free(&doc_.bitmap);
    EXPECT_EQ(memory_live_blocks(), live_at_start_);
  }

  // Traces the rows exactly and returns the colour word at each pixel
  // centre as a renderer fills the paths, top row first.
  std::vector<int32_t> trace_and_sample(const Rows &rows, double error_setting) {
    bitmap_free(&doc_.bitmap);
    doc_.bitmap = make_bitmap(rows);
    trace_bitmap_loaded(&doc_);
    TraceSettings settings = {error_setting, nullptr};
    int32_t cancelled = -1;
    EXPECT_EQ(exact_trace(&doc_, &settings, &cancelled), nullptr);
    EXPECT_EQ(cancelled, 0);
    int32_t w = (int32_t)rows[0].size(), h = (int32_t)rows.size();
    std::vector<int32_t> words((size_t)w * h);
    EXPECT_EQ(exact_sample_centres(doc_.vector, w, h, words.data()), nullptr);
    return words;
  }

  void expect_every_pixel_its_colour(const Rows &rows, double error_setting) {
    std::vector<int32_t> words = trace_and_sample(rows, error_setting);
    int32_t w = (int32_t)rows[0].size();
    for (size_t r = 0; r < rows.size(); r++)
      for (int32_t x = 0; x < w; x++) {
        int32_t index = std::stoi(std::string(1, rows[r][x]), nullptr, 16);
        EXPECT_EQ(words[r * w + x], colour_word(index))
            << "pixel " << x << ", row " << r << " at error " << error_setting;
      }
  }

  int32_t count_opcode(int32_t opcode) {
    int32_t n = 0;
    PlCursor cursor = {doc_.vector, 0};
    const int32_t *a = nullptr;
    for (int32_t op; (op = pl_read(&cursor, &a)) != PL_END;)
      if (op == opcode) n++;
    return n;
  }

  TracerDocument doc_ = {};
  int64_t live_at_start_ = 0;
};

// Single pixels, two-pixel regions and pixels meeting only at a corner are
// what the default trace leaves out; a ring encloses a region traced later.
const Rows SPECKLED = {
    "00000000", "01000230", "00111100", "04155104", "00155100", "00111106", "07000000",
};

TEST_F(ExactTest, EveryPixelCentreIsCoveredInItsOwnColour) {
  for (double e : {0.6, 0.1, 2.0, 10.0}) expect_every_pixel_its_colour(SPECKLED, e);
  // Regions of one and two pixels come after the fitted paths: the last
  // paths are theirs, each a closed outline of lines only.
  EXPECT_EQ(doc_.vector->min_x, 0);
  EXPECT_EQ(doc_.vector->min_y, 0);
  EXPECT_EQ(doc_.vector->max_x, 8 * 256);
  EXPECT_EQ(doc_.vector->max_y, 7 * 256);
}

// A staircase of one-pixel and two-pixel steps and a plain block: the fit
// would round these corners off and move pixels across the boundary.
const Rows STAIRCASE = {
    "1000000000000", "1100000000000", "1110000022220", "1111000022220", "1111100022220",
    "1111111000000", "1111111100000", "1111111111000", "1111111111110",
};

TEST_F(ExactTest, CornersAndStepsAreKept) {
  for (double e : {0.6, 2.0, 10.0}) expect_every_pixel_its_colour(STAIRCASE, e);
}

TEST_F(ExactTest, ABlockKeepsItsStraightEdges) {
  expect_every_pixel_its_colour({"000000", "011110", "011110", "011110", "000000"}, 10.0);
  EXPECT_EQ(count_opcode(PL_CURVE), 0);
  EXPECT_EQ(count_opcode(PL_PATH_START), 2);
}

// A disc of radius 8: where a curve stays within a quarter of a pixel of the
// pixel edges it is kept.
TEST_F(ExactTest, ASmoothShapeKeepsACurveWhereNoPixelMoves) {
  const Rows disc = {
      "00000000000000000000", "00000000000000000000", "00000001111110000000",
      "00000111111111100000", "00001111111111110000", "00011111111111111000",
      "00011111111111111000", "00111111111111111100", "00111111111111111100",
      "00111111111111111100", "00111111111111111100", "00111111111111111100",
      "00111111111111111100", "00011111111111111000", "00011111111111111000",
      "00001111111111110000", "00000111111111100000", "00000001111110000000",
      "00000000000000000000", "00000000000000000000",
  };
  expect_every_pixel_its_colour(disc, 0.6);
  EXPECT_GT(count_opcode(PL_CURVE), 0);
}

TEST_F(ExactTest, RefusesWhatTheDefaultTraceRefuses) {
  int32_t cancelled = -1;
  EXPECT_EQ(exact_trace(&doc_, nullptr, &cancelled)->number, ERR_NO_IMAGE);
  EXPECT_EQ(doc_.vector, nullptr);
}

// A picture that grows every work block of the exact trace: hundreds of
// regions in a chequered corner, a comb whose outline runs to more than a
// thousand points, a disc whose curves are checked against the pixels, and
// single pixels written last.
Rows memory_picture() {
  Rows rows;
  for (int32_t y = 0; y < 48; y++) {
    std::string row;
    for (int32_t x = 0; x < 64; x++) {
      int32_t dx = x - 44, dy = y - 32;
      char c = '0';
      if (y < 12 && x > 1 && x < 62 && (y < 2 || x % 2 == 0)) c = '1';  // the comb
      if (dx * dx + dy * dy < 12 * 12) c = '2';                         // the disc
      if (y >= 16 && x < 24) c = (x + y) % 2 ? '3' : '4';               // chequers
      if (y == 40 && x == 60) c = '5';                                  // a single pixel
      row += c;
    }
    rows.push_back(row);
  }
  return rows;
}

TEST_F(ExactTest, EveryRefusedAllocationEndsWithoutAVectorImageOrLeaks) {
  doc_.bitmap = make_bitmap(memory_picture());
  trace_bitmap_loaded(&doc_);
  memory_refuse_from(0);  // counts the requests from here
  ASSERT_EQ(exact_trace(&doc_, nullptr, nullptr), nullptr);
  const int64_t requests = memory_requests();
  PathList *whole = doc_.vector;
  const std::vector<int32_t> reference(whole->words, whole->words + whole->word_count);
  ASSERT_EQ(pl_discard(&doc_.vector), nullptr);
  const int64_t live = memory_live_blocks();
  for (int64_t n = 1;; n++) {
    ASSERT_LE(n, requests + 1);
    memory_refuse_from(n);
    ErrorBlock *e = exact_trace(&doc_, nullptr, nullptr);
    memory_refuse_from(0);
    if (!e) {
      EXPECT_EQ(
          std::vector<int32_t>(doc_.vector->words, doc_.vector->words + doc_.vector->word_count),
          reference);
      // The label map, the scratch list, the growth of the list and of the
      // regions, the labelling's stack, the outline and the span checks'
      // blocks.
      EXPECT_GE(requests, 10);
      EXPECT_EQ(n, requests + 1);
      break;
    }
    EXPECT_EQ(e->number, ERR_MEMORY) << "refused from request " << n;
    EXPECT_EQ(doc_.vector, nullptr) << n;
    EXPECT_EQ(memory_live_blocks(), live) << n;
  }
}

TEST(SpeckleMerge, RegionsBelowTheSizeTakeTheLongestBorder) {
  const struct {
    const char *what;
    int32_t min_pixels;
    Rows before;
    Rows after;
  } cases[] = {
      {"0 changes nothing", 0, {"010", "232"}, {"010", "232"}},
      {"1 changes nothing", 1, {"010", "232"}, {"010", "232"}},
      {"a lone pixel joins its surroundings", 2, {"000", "010", "000"}, {"000", "000", "000"}},
      {"regions at the size stay", 2, {"0000", "0110", "0000"}, {"0000", "0110", "0000"}},
      {"the longest border wins", 3, {"0222", "0122", "0222"}, {"0222", "0222", "0222"}},
      {"a tie goes to the region found first, not the lower index",
       2,
       {"333", "310", "300"},
       {"333", "330", "300"}},
      {"neighbouring specks all join their surroundings",
       3,
       {"0000", "0120", "0000"},
       {"0000", "0000", "0000"}},
      {"a region without neighbours stays", 5, {"11", "11"}, {"11", "11"}},
  };
  for (const auto &c : cases) {
    BitmapImage *image = make_bitmap(c.before);
    EXPECT_EQ(speckle_merge(&image->image.frame, c.min_pixels), nullptr);
    EXPECT_EQ(rows_of(&image->image.frame), c.after) << c.what;
    bitmap_free(&image);
  }
}

// For a reduced true-colour picture a speck joins the neighbour nearest in
// colour. Palette entry i is (i * 16 + 1, i * 16 + 2, i * 16 + 3), so the
// nearest colour is the nearest index here.
TEST(SpeckleMerge, NearestColourWinsOverTheLongestBorder) {
  const struct {
    const char *what;
    Rows before;
    Rows after;
  } cases[] = {
      {"the nearer colour, not the longer border",
       {"0333", "0133", "0333"},
       {"0333", "0033", "0333"}},
      {"equally near: the longer border", {"0222", "0122", "0222"}, {"0222", "0222", "0222"}},
      {"regions at the size stay", {"0000", "0110", "0110"}, {"0000", "0110", "0110"}},
  };
  for (const auto &c : cases) {
    BitmapImage *image = make_bitmap(c.before);
    EXPECT_EQ(speckle_merge_nearest(&image->image.frame, 3), nullptr);
    EXPECT_EQ(rows_of(&image->image.frame), c.after) << c.what;
    bitmap_free(&image);
  }
}

TEST(SpeckleMerge, WorksOnEveryPaletteDepth) {
  for (int32_t bits : {1, 2, 4, 8}) {
    BitmapImage *image = make_bitmap({"000000000", "010000000", "000000110"}, bits);
    EXPECT_EQ(speckle_merge(&image->image.frame, 2), nullptr);
    EXPECT_EQ(rows_of(&image->image.frame), Rows({"000000000", "000000000", "000000110"}))
        << bits << " bits";
    bitmap_free(&image);
  }
}

TEST(SpeckleMerge, AMemoryFailureLeavesThePixels) {
  BitmapImage *image = make_bitmap({"000", "010", "000"});
  int64_t live = memory_live_blocks();
  memory_refuse_from(2);
  ErrorBlock *e = speckle_merge(&image->image.frame, 2);
  memory_refuse_from(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, ERR_MEMORY);
  EXPECT_EQ(memory_live_blocks(), live);
  EXPECT_EQ(rows_of(&image->image.frame), Rows({"000", "010", "000"}));
  bitmap_free(&image);
}

}  // namespace
