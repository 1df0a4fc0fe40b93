#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/boundary.h"
#include "engine/pathlist.h"
#include "engine/trace.h"
#include "graphics/bitmap.h"
#include "services/memblock.h"
#include "tests/support/support.h"

namespace {

using Words = std::vector<int32_t>;

// A bitmap drawn as text, top row first, one hex digit (the palette index)
// per pixel. Palette entry i is 0x00RRGGBB = 0x00i0i1i2-ish: distinct per
// index, so the colour words tell the regions apart.
int32_t palette_entry(int32_t i) {
  return (i * 0x10 + 1) << 16 | (i * 0x10 + 2) << 8 | (i * 0x10 + 3);
}

// The colour word of palette_entry(i): blue, green, red from the top byte down.
int32_t colour_word(int32_t i) {
  return (int32_t)((uint32_t)(i * 0x10 + 3) << 24 | (i * 0x10 + 2) << 16 | (i * 0x10 + 1) << 8);
}

void set_pixel(BitmapFrame *frame, int32_t x, int32_t row, int32_t value) {
  uint8_t *line = frame_row(frame, row);
  int32_t bit = x * frame->bits;
  int32_t shift = 8 - frame->bits - bit % 8;
  int32_t mask = ((1 << frame->bits) - 1) << shift;
  line[bit / 8] = (uint8_t)((line[bit / 8] & ~mask) | (value << shift));
}

BitmapImage *make_bitmap(const std::vector<std::string> &rows, int32_t bits = 8,
                         int32_t palette_count = 16) {
  BitmapImage *image = nullptr;
  EXPECT_EQ(bitmap_new(&image), nullptr);
  BitmapImageRecord *record = bitmap_add_image(image);
  record->frame_count = 1;
  BitmapFrame *frame = &record->frame;
  int32_t height = (int32_t)rows.size();
  int32_t width = height ? (int32_t)rows[0].size() : 0;
  EXPECT_EQ(frame_setup(width, height, bits, frame), nullptr);
  frame->palette_count = palette_count;
  for (int32_t i = 0; i < palette_count; i++) frame->palette[i] = palette_entry(i);
  for (int32_t r = 0; r < height; r++)
    for (int32_t x = 0; x < width; x++)
      set_pixel(frame, x, r, std::stoi(std::string(1, rows[r][x]), nullptr, 16));
  return image;
}

Words words_of(const PathList *list) { return Words(list->words, list->words + list->word_count); }

// One filled path in the words of the list.
Words region_path(int32_t index, const Words &outline) {
  Words w = {PL_COLOUR, colour_word(index), colour_word(index), PL_PATH_START};
  w.insert(w.end(), outline.begin(), outline.end());
  w.push_back(PL_PATH_FILL);
  return w;
}

// The axis-aligned rectangle from (x0, y0) to (x1, y1) in pixels, traced
// clockwise from its top-left corner: a move and four lines.
Words rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return {PL_MOVE,  x0 * 256, y1 * 256, PL_LINE,  x1 * 256, y1 * 256, PL_LINE, x1 * 256,
          y0 * 256, PL_LINE,  x0 * 256, y0 * 256, PL_LINE,  x0 * 256, y1 * 256};
}

Words concat(std::initializer_list<Words> parts) {
  Words all;
  for (const Words &p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class TraceTest : public testing::Test {
 protected:
  void SetUp() override { live_at_start_ = memory_live_blocks(); }
  void TearDown() override {
    memory_refuse_from(0);
    pl_discard(&doc_.vector);
    bitmap_free(&doc_.bitmap);
    EXPECT_EQ(memory_live_blocks(), live_at_start_);
  }

  void load(const std::vector<std::string> &rows, int32_t bits = 8, int32_t palette_count = 16) {
    bitmap_free(&doc_.bitmap);
    doc_.bitmap = make_bitmap(rows, bits, palette_count);
    trace_bitmap_loaded(&doc_);
  }

  // Traces and checks the whole list: its words and its box.
  void expect_trace(const Words &expected, int32_t max_x, int32_t max_y) {
    ASSERT_EQ(trace_bitmap(&doc_, nullptr, nullptr), nullptr);
    ASSERT_NE(doc_.vector, nullptr);
    EXPECT_EQ(words_of(doc_.vector), expected);
    EXPECT_EQ(doc_.vector->box_empty, 0);
    EXPECT_EQ(doc_.vector->min_x, 0);
    EXPECT_EQ(doc_.vector->min_y, 0);
    EXPECT_EQ(doc_.vector->max_x, max_x);
    EXPECT_EQ(doc_.vector->max_y, max_y);
  }

  TracerDocument doc_ = TracerDocument();
  int64_t live_at_start_ = 0;
};

// ----------------------------------------------------------------------------
// The in-memory bitmap.

TEST(BitmapFrameTest, RowStridePadsToFourBytes) {
  struct Row {
    int32_t width, bits, stride;
  } rows[] = {{1, 1, 4}, {33, 1, 8}, {3, 24, 12}, {5, 4, 4}, {9, 4, 8}, {4, 8, 4}, {5, 8, 8}};
  for (const Row &r : rows) {
    BitmapFrame frame = BitmapFrame();
    ASSERT_EQ(frame_setup(r.width, 2, r.bits, &frame), nullptr);
    EXPECT_EQ(frame.row_stride, r.stride) << r.width << " pixels of " << r.bits << " bits";
    EXPECT_EQ(frame_row(&frame, 1), frame.pixels + r.stride);
    memblock_free(&frame.pixels);
  }
}

TEST(BitmapFrameTest, PixelsArePackedMostSignificantBitsFirst) {
  BitmapFrame frame = BitmapFrame();
  const uint8_t bytes[] = {0xB4, 0x1E};  // 1011 0100  0001 1110
  struct Row {
    int32_t bits;
    std::vector<int32_t> values;
  } rows[] = {
      {1, {1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0}},
      {2, {2, 3, 1, 0, 0, 1, 3, 2}},
      {4, {0xB, 0x4, 0x1, 0xE}},
      {8, {0xB4, 0x1E}},
      {24, {0, 0}},  // depths the tracer never reads give 0
  };
  for (const Row &r : rows) {
    ASSERT_EQ(frame_setup(r.bits < 16 ? 16 / r.bits : 1, 1, r.bits, &frame), nullptr);
    frame.pixels[0] = bytes[0];
    frame.pixels[1] = bytes[1];
    for (int32_t x = 0; x < (int32_t)r.values.size(); x++)
      EXPECT_EQ(frame_pixel(x, 0, &frame), r.values[x]) << r.bits << " bits, x = " << x;
    frame_clear(&frame);
    EXPECT_EQ(frame_pixel(0, 0, &frame), 0);
    memblock_free(&frame.pixels);
  }
}

TEST(BitmapImageTest, FreeReleasesThePixelsAndClearsTheSlot) {
  int64_t live = memory_live_blocks();
  BitmapImage *image = nullptr;
  EXPECT_EQ(bitmap_free(&image), nullptr);  // an empty slot is fine
  ASSERT_EQ(bitmap_new(&image), nullptr);
  BitmapImageRecord *record = bitmap_add_image(image);
  ASSERT_EQ(record, &image->image);
  EXPECT_EQ(bitmap_add_image(image), nullptr);  // there is room for one image only
  EXPECT_EQ(image->image_count, 1);
  record->frame_count = 1;
  ASSERT_EQ(frame_setup(10, 10, 8, &record->frame), nullptr);
  EXPECT_EQ(memory_live_blocks(), live + 2);
  EXPECT_EQ(bitmap_free(&image), nullptr);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(memory_live_blocks(), live);
}

// ----------------------------------------------------------------------------
// Boundary following and the visited map, on the trace's own work record.

class TraceWorkTest : public testing::Test {
 protected:
  void TearDown() override {
    trace_work_free(&work_);
    bitmap_free(&image_);
  }
  void start(const std::vector<std::string> &rows) {
    image_ = make_bitmap(rows);
    ASSERT_EQ(trace_work_start(&work_, &image_->image.frame, 256, 256), nullptr);
  }
  // The outline of the region whose first pixel in scan order is (x, y).
  std::vector<std::pair<int32_t, int32_t>> outline(int32_t x, int32_t y) {
    work_.point_count = 0;
    EXPECT_EQ(outline_add(&work_, x * 256, y * 256), nullptr);
    EXPECT_EQ(follow_boundary(&work_, x, y, region_colour(&work_, x, y)), nullptr);
    std::vector<std::pair<int32_t, int32_t>> pixels;
    for (int32_t i = 0; i < work_.point_count; i++) {
      EXPECT_EQ(work_.points[i].x % 256, 0);
      EXPECT_EQ(work_.points[i].y % 256, 0);
      pixels.push_back({work_.points[i].x / 256, work_.points[i].y / 256});
    }
    return pixels;
  }
  std::vector<std::string> visited_rows() {
    std::vector<std::string> rows;
    for (int32_t y = work_.height - 1; y >= 0; y--) {
      std::string row;
      for (int32_t x = 0; x < work_.width; x++) row += visited_test(&work_, x, y) ? '#' : '.';
      rows.push_back(row);
    }
    return rows;
  }
  BitmapImage *image_ = nullptr;
  TraceWork work_ = TraceWork();
};

using Pixels = std::vector<std::pair<int32_t, int32_t>>;

TEST_F(TraceWorkTest, OutlinesRunClockwiseThroughLowerLeftCorners) {
  struct Row {
    const char *name;
    std::vector<std::string> bitmap;
    int32_t x, y;  // the first pixel in scan order, tracer coordinates
    Pixels expected;
  } rows[] = {
      {"single pixel", {"0"}, 0, 0, {{0, 0}, {0, 0}}},
      {"horizontal pair", {"11", "00"}, 0, 1, {{0, 1}, {1, 1}, {0, 1}}},
      {"vertical pair", {"10", "10"}, 0, 1, {{0, 1}, {0, 0}, {0, 1}}},
      {"2x2 block", {"11", "11"}, 0, 1, {{0, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 1}}},
      {"diagonal down-right", {"10", "01"}, 0, 1, {{0, 1}, {1, 0}, {0, 1}}},
      {"diagonal down-left", {"01", "10"}, 1, 1, {{1, 1}, {0, 0}, {1, 1}}},
      {"one colour 4x3",
       {"2222", "2222", "2222"},
       0,
       2,
       {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}, {0, 0}, {0, 1}, {0, 2}}},
      // The walk ends the first time it comes back to the start pixel, so the
      // pixel down-left, swept second, is left out.
      {"start joins two parts", {"010", "101"}, 1, 1, {{1, 1}, {2, 0}, {1, 1}}},
      // A hole does not show in the outer outline.
      {"ring",
       {"333", "303", "333"},
       0,
       2,
       {{0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}, {0, 0}, {0, 1}, {0, 2}}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    start(r.bitmap);
    EXPECT_EQ(outline(r.x, r.y), r.expected);
    TearDown();
  }
}

TEST_F(TraceWorkTest, VisitedBitsAreRowMajorFromTheBottomLeastSignificantFirst) {
  start({"00000", "00000", "00000"});  // 15 bits: 2 bytes, rounded up to 4
  int64_t bytes = 0;
  memblock_size(&work_.visited, &bytes);
  EXPECT_EQ(bytes, 4);
  visited_set(&work_, 1, 0);  // bit 1
  visited_set(&work_, 3, 1);  // bit 8
  visited_set(&work_, 4, 2);  // bit 14
  EXPECT_EQ(work_.visited[0], 0x02);
  EXPECT_EQ(work_.visited[1], 0x41);
  EXPECT_EQ(work_.visited[2], 0);
  EXPECT_TRUE(visited_test(&work_, 4, 2));
  EXPECT_FALSE(visited_test(&work_, 3, 2));
  // Claimed and outside pixels belong to no region.
  EXPECT_EQ(region_colour(&work_, 1, 0), -1);
  EXPECT_EQ(region_colour(&work_, 0, 0), 0);
  EXPECT_EQ(region_colour(&work_, -1, 0), -1);
  EXPECT_EQ(region_colour(&work_, 5, 0), -1);
  EXPECT_EQ(region_colour(&work_, 0, 3), -1);
  TearDown();
  start(std::vector<std::string>(10, "0000000000"));  // 100 bits: 13 bytes, rounded to 16
  memblock_size(&work_.visited, &bytes);
  EXPECT_EQ(bytes, 16);
}

TEST_F(TraceWorkTest, FillClaimsTheFourConnectedAreaOfItsIndexOnly) {
  start({"1100", "0111", "1001", "0110"});
  // From the top-left pixel (tracer row 3): the 4-connected ones, not the
  // pair at the bottom, which touches them only at a corner, nor the lone one
  // at the left.
  const std::vector<std::string> claimed = {"##..", ".###", "...#", "...."};
  ASSERT_EQ(fill_region(&work_, 0, 3, 1), nullptr);
  EXPECT_EQ(visited_rows(), claimed);
  // A start pixel of another index, or one already claimed, claims nothing.
  ASSERT_EQ(fill_region(&work_, 0, 2, 1), nullptr);
  ASSERT_EQ(fill_region(&work_, 1, 3, 1), nullptr);
  EXPECT_EQ(visited_rows(), claimed);
}

TEST_F(TraceWorkTest, FillStackGrowsForManyPendingRuns) {
  // A comb: one bar along the top with 1100 teeth hanging from it. The run of
  // the bar leaves one pending run per tooth on the stack.
  std::string bar(2200, '1'), teeth;
  for (int32_t i = 0; i < 1100; i++) teeth += "10";
  start({bar, teeth, teeth});
  ASSERT_EQ(fill_region(&work_, 0, 2, 1), nullptr);
  EXPECT_EQ(work_.fill_capacity, 2048);
  for (int32_t x = 0; x < 2200; x++) {
    ASSERT_TRUE(visited_test(&work_, x, 2));
    ASSERT_EQ(visited_test(&work_, x, 0), x % 2 == 0) << x;
  }
  // The same fill with the growth refused: the memory error, and the bar
  // claimed up to the tooth whose run found the stack full (the 1025th).
  trace_work_free(&work_);
  ASSERT_EQ(trace_work_start(&work_, &image_->image.frame, 256, 256), nullptr);
  memory_refuse_from(2);  // the stack itself, then its growth
  ErrorBlock *e = fill_region(&work_, 0, 2, 1);
  memory_refuse_from(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, ERR_MEMORY);
  EXPECT_TRUE(visited_test(&work_, 2049, 2));
  EXPECT_FALSE(visited_test(&work_, 2050, 2));
  EXPECT_FALSE(visited_test(&work_, 0, 1));
}

// ----------------------------------------------------------------------------
// Whole traces.

TEST_F(TraceTest, OneColourRunsThroughTheLowerLeftCornersOfTheBorder) {
  load({"555555", "555555", "555555", "555555", "555555"});
  expect_trace(concat({region_path(5, rectangle(0, 0, 5, 4)), {PL_END}}), 6 * 256, 5 * 256);
}

TEST_F(TraceTest, OnePixelGivesOnlyTheEndAndTheBox) {
  load({"3"});
  expect_trace({PL_END}, 256, 256);
}

TEST_F(TraceTest, RegionsComeTopRowFirstAndEachRectangleIsFourLines) {
  // Five rows of index 2 over five rows of index 1, 4 bits per pixel.
  load({"22222", "22222", "22222", "22222", "22222", "11111", "11111", "11111", "11111", "11111"},
       4);
  expect_trace(
      concat(
          {region_path(2, rectangle(0, 5, 4, 9)), region_path(1, rectangle(0, 0, 4, 4)), {PL_END}}),
      5 * 256, 10 * 256);
}

TEST_F(TraceTest, ARectangleInsideAnotherIsPaintedOverIt) {
  load({"00000000", "01111110", "01111110", "01111110", "01111110", "01111110", "00000000"}, 1, 2);
  expect_trace(
      concat(
          {region_path(0, rectangle(0, 0, 7, 6)), region_path(1, rectangle(1, 1, 6, 5)), {PL_END}}),
      8 * 256, 7 * 256);
}

TEST_F(TraceTest, APixelInsideAnotherRegionGetsNoPath) {
  load({"00000", "00000", "00700", "00000", "00000"});
  expect_trace(concat({region_path(0, rectangle(0, 0, 4, 4)), {PL_END}}), 5 * 256, 5 * 256);
}

TEST_F(TraceTest, SmallOutlinesGiveNoPathButClaimTheirPixels) {
  // Diagonal pairs of 1 and of 0, each a 3-point outline: nothing at all.
  load({"10", "01"});
  expect_trace({PL_END}, 512, 512);
}

int32_t count_paths(const PathList *list) {
  PlCursor cursor = {list, 0};
  const int32_t *operands = nullptr;
  int32_t paths = 0;
  for (int32_t op; (op = pl_read(&cursor, &operands)) != PL_END;) paths += op == PL_PATH_START;
  return paths;
}

TEST_F(TraceTest, APartJoinedAtACornerSharesTheOutlineAndIsClaimedWithIt) {
  // The top-left pixel touches the block only at a corner: one outline runs
  // around both, and the block, filled from the outline's later points,
  // starts no region of its own. The zeros around them make the second path.
  load({"1000000", "0111100", "0111100", "0111100", "0111100", "0000000", "0000000"});
  ASSERT_EQ(trace_bitmap(&doc_, nullptr, nullptr), nullptr);
  EXPECT_EQ(count_paths(doc_.vector), 2);
  EXPECT_EQ(Words(doc_.vector->words, doc_.vector->words + 7),
            (Words{PL_COLOUR, colour_word(1), colour_word(1), PL_PATH_START, PL_MOVE, 0, 6 * 256}));
}

TEST_F(TraceTest, ATwoByTwoBlockIsOneFittedPathFromItsTopLeftCorner) {
  load({"11", "11"});
  ASSERT_EQ(trace_bitmap(&doc_, nullptr, nullptr), nullptr);
  Words w = words_of(doc_.vector);
  ASSERT_GE(w.size(), 11u);
  EXPECT_EQ(Words(w.begin(), w.begin() + 7),
            (Words{PL_COLOUR, colour_word(1), colour_word(1), PL_PATH_START, PL_MOVE, 0, 256}));
  EXPECT_EQ(w[w.size() - 2], PL_PATH_FILL);
  EXPECT_EQ(w.back(), PL_END);
}

TEST_F(TraceTest, IndicesBeyondThePaletteAreBlackUntilABitmapWritesThem) {
  // Index 9 with a palette of 4: black. Then a bitmap with 12 entries writes
  // index 9, and a later one of 4 entries keeps that word.
  const std::vector<std::string> nines(5, "99999");
  load(nines, 8, 4);
  Words black =
      concat({{PL_COLOUR, 0, 0, PL_PATH_START}, rectangle(0, 0, 4, 4), {PL_PATH_FILL, PL_END}});
  expect_trace(black, 5 * 256, 5 * 256);
  load(nines, 8, 12);
  load(nines, 8, 4);
  expect_trace(concat({region_path(9, rectangle(0, 0, 4, 4)), {PL_END}}), 5 * 256, 5 * 256);
}

TEST_F(TraceTest, TheErrorSettingReachesTheFitter) {
  // A round blob: at the smallest setting its curves are split down to spans
  // of at most 4 points, so it takes more words than at the default.
  load({"0000000000", "0003330000", "0033333000", "0333333300", "0333333330", "0033333300",
        "0003333000", "0000330000", "0000000000"});
  TraceSettings fine = {0.001, nullptr};
  ASSERT_EQ(trace_bitmap(&doc_, &fine, nullptr), nullptr);
  int32_t fine_words = doc_.vector->word_count;
  ASSERT_EQ(trace_bitmap(&doc_, nullptr, nullptr), nullptr);
  EXPECT_GT(fine_words, doc_.vector->word_count);
}

TEST_F(TraceTest, RefusesWithoutTouchingTheOldVectorImage) {
  load({"00000", "00000", "00000", "00000", "00000"});
  ASSERT_EQ(trace_bitmap(&doc_, nullptr, nullptr), nullptr);
  PathList *old_vector = doc_.vector;
  Words old_words = words_of(old_vector);
  int32_t calls = 0;
  TraceCallbacks cb = TraceCallbacks();
  cb.user = &calls;
  cb.busy_push = [](void *u) { ++*static_cast<int32_t *>(u); };
  cb.invalidate_vector = [](void *u) { ++*static_cast<int32_t *>(u); };
  TraceSettings settings = {TRACE_ERROR_DEFAULT, &cb};

  BitmapImage *loaded = doc_.bitmap;
  doc_.bitmap = nullptr;
  ErrorBlock *e = trace_bitmap(&doc_, &settings, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, ERR_NO_IMAGE);
  doc_.bitmap = loaded;

  loaded->image.frame.bits = 24;
  e = trace_bitmap(&doc_, &settings, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, ERR_TOO_MANY_COLOURS);
  loaded->image.frame.bits = 8;

  // With the trace's table registered both read as the messages file says.
  static ErrorTableLink link;
  error_table_register(trace_error_rows, &link);
  EXPECT_STREQ(error_raise(ERR_NO_IMAGE)->text, "A bitmap image must be loaded before tracing.");
  EXPECT_STREQ(error_raise(ERR_TOO_MANY_COLOURS)->text,
               "Image has too many colours to trace. Only images with 256 colours or less can be "
               "traced.");
  testsupport_register_tables();

  EXPECT_EQ(doc_.vector, old_vector);
  EXPECT_EQ(words_of(doc_.vector), old_words);
  EXPECT_EQ(calls, 0);
}

// Records what the trace asked of the screen.
struct ScreenLog {
  std::vector<std::string> calls;
  Words draw_marks;
  int32_t cancel_after = -1;  // regions to let pass before asking to stop
  int32_t regions = 0;
  bool fail_draw = false;
};

TraceCallbacks logging_callbacks(ScreenLog *screen) {
  TraceCallbacks cb = TraceCallbacks();
  cb.user = screen;
  cb.busy_push = [](void *u) { static_cast<ScreenLog *>(u)->calls.push_back("push"); };
  cb.busy_pop = [](void *u) { static_cast<ScreenLog *>(u)->calls.push_back("pop"); };
  cb.draw_new_paths = [](void *u, const PathList *list, int32_t first) -> ErrorBlock * {
    ScreenLog *log = static_cast<ScreenLog *>(u);
    log->calls.push_back("draw");
    log->draw_marks.push_back(first);
    // The new region is complete and there is no end marker yet.
    EXPECT_EQ(list->words[list->word_count - 1], PL_PATH_FILL);
    return log->fail_draw ? error_raise(ERR_MEMORY) : nullptr;
  };
  cb.invalidate_vector = [](void *u) {
    static_cast<ScreenLog *>(u)->calls.push_back("invalidate");
  };
  cb.cancel_requested = [](void *u) -> int32_t {
    ScreenLog *log = static_cast<ScreenLog *>(u);
    log->calls.push_back("cancel?");
    return log->cancel_after >= 0 && ++log->regions > log->cancel_after;
  };
  return cb;
}

const std::vector<std::string> TWO_BANDS = {"22222", "22222", "22222", "22222", "22222",
                                            "11111", "11111", "11111", "11111", "11111"};

TEST_F(TraceTest, DrawsEachNewRegionAtOnceAndRedrawsThePaneAtTheEnd) {
  load(TWO_BANDS);
  ScreenLog log;
  TraceCallbacks cb = logging_callbacks(&log);
  TraceSettings settings = {TRACE_ERROR_DEFAULT, &cb};
  int32_t cancelled = -1;
  ASSERT_EQ(trace_bitmap(&doc_, &settings, &cancelled), nullptr);
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"push", "draw", "cancel?", "draw", "cancel?",
                                                 "pop", "invalidate"}));
  EXPECT_EQ(log.draw_marks, (Words{0, 20}));  // each rectangle takes 20 words
}

// Two traces in one process at once: a trace started while another runs
// (here from its draw callback, as a second document's window could) builds
// a list of its own and leaves the first one's, half built, as it was.
TEST_F(TraceTest, ATraceStartedDuringAnotherLeavesItsListAlone) {
  TracerDocument other = TracerDocument();
  other.bitmap = make_bitmap({"0110", "0110", "3333", "3333", "3333"}, 8, 16);
  trace_bitmap_loaded(&other);
  ASSERT_EQ(trace_bitmap(&other, nullptr, nullptr), nullptr);
  const Words other_alone = words_of(other.vector);
  load(TWO_BANDS);
  ASSERT_EQ(trace_bitmap(&doc_, nullptr, nullptr), nullptr);
  const Words alone = words_of(doc_.vector);

  TraceCallbacks cb = TraceCallbacks();
  cb.user = &other;
  cb.draw_new_paths = [](void *u, const PathList *, int32_t) -> ErrorBlock * {
    return trace_bitmap(static_cast<TracerDocument *>(u), nullptr, nullptr);
  };
  TraceSettings settings = {TRACE_ERROR_DEFAULT, &cb};
  ASSERT_EQ(trace_bitmap(&doc_, &settings, nullptr), nullptr);
  EXPECT_NE(doc_.vector, other.vector);
  EXPECT_EQ(words_of(doc_.vector), alone);
  EXPECT_EQ(words_of(other.vector), other_alone);
  pl_discard(&other.vector);
  bitmap_free(&other.bitmap);
}

TEST_F(TraceTest, CancellingKeepsTheCompletePathsAndEndsTheList) {
  load(TWO_BANDS);
  ScreenLog log;
  log.cancel_after = 0;
  TraceCallbacks cb = logging_callbacks(&log);
  TraceSettings settings = {TRACE_ERROR_DEFAULT, &cb};
  int32_t cancelled = 0;
  ASSERT_EQ(trace_bitmap(&doc_, &settings, &cancelled), nullptr);
  EXPECT_EQ(cancelled, 1);
  ASSERT_NE(doc_.vector, nullptr);
  EXPECT_EQ(words_of(doc_.vector), concat({region_path(2, rectangle(0, 5, 4, 9)), {PL_END}}));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"push", "draw", "cancel?", "pop", "invalidate"}));
}

TEST_F(TraceTest, AFailedDrawEndsTheTraceWithoutAVectorImage) {
  load(TWO_BANDS);
  ScreenLog log;
  log.fail_draw = true;
  TraceCallbacks cb = logging_callbacks(&log);
  TraceSettings settings = {TRACE_ERROR_DEFAULT, &cb};
  ErrorBlock *e = trace_bitmap(&doc_, &settings, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, ERR_MEMORY);
  EXPECT_EQ(doc_.vector, nullptr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"push", "draw", "pop", "invalidate"}));
}

// A picture that needs every work block and grows the growable ones: a comb
// whose outline has more than 320 points and whose path takes more than 512
// words, and a round blob for the fitter's curves.
std::vector<std::string> memory_picture() {
  std::string bar(300, '1'), teeth, empty(300, '0');
  for (int32_t i = 0; i < 150; i++) teeth += "10";
  std::vector<std::string> rows = {empty, bar, teeth, teeth, empty};
  const char *blob[] = {"0000000000", "0003330000", "0033333000", "0333333300",
                        "0033333300", "0003333000", "0000330000", "0000000000"};
  for (const char *line : blob) rows.push_back(std::string(line) + std::string(290, '0'));
  return rows;
}

TEST_F(TraceTest, EveryRefusedAllocationEndsWithoutAVectorImageOrLeaks) {
  load(memory_picture());
  memory_refuse_from(0);  // counts the requests from here
  ASSERT_EQ(trace_bitmap(&doc_, nullptr, nullptr), nullptr);
  const int64_t requests = memory_requests();
  Words reference = words_of(doc_.vector);
  ASSERT_EQ(pl_discard(&doc_.vector), nullptr);
  int64_t live = memory_live_blocks();
  bool succeeded = false;
  int32_t n = 1;
  for (; n < 10000 && !succeeded; n++) {
    ScreenLog log;
    TraceCallbacks cb = logging_callbacks(&log);
    TraceSettings settings = {TRACE_ERROR_DEFAULT, &cb};
    memory_refuse_from(n);
    ErrorBlock *e = trace_bitmap(&doc_, &settings, nullptr);
    memory_refuse_from(0);
    if (!e) {
      succeeded = true;
      EXPECT_EQ(words_of(doc_.vector), reference);
      break;
    }
    EXPECT_EQ(e->number, ERR_MEMORY) << "refused from request " << n;
    EXPECT_EQ(doc_.vector, nullptr) << n;
    EXPECT_EQ(memory_live_blocks(), live) << n;
    EXPECT_EQ(log.calls.front(), "push");
    EXPECT_EQ(log.calls.back(), "invalidate");
  }
  // Every request of a whole trace was refused once: the map, the outline,
  // the list, the fill stack, the fitter's blocks and all their growth.
  EXPECT_TRUE(succeeded);
  EXPECT_EQ(n, requests + 1);
  EXPECT_GT(requests, 20);
}

}  // namespace
