// The graphics state's transform and pl_render's walk
// over a path list, seen through a drawing target that records its calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/render.h"
#include "graphics/gstate.h"
#include "graphics/units.h"

namespace {

// Each test gets a fresh state; gstate_new returns nullptr on success, and TearDown clears the
// state as current before freeing it, since RenderFixture makes it current.
struct StateFixture : testing::Test {
  GraphicsState *state = nullptr;
  void SetUp() override { ASSERT_EQ(gstate_new(&state), nullptr); }
  void TearDown() override {
    gstate_clear_current(state);
    gstate_free(state);
  }
};

// At 96 dpi, 180 units are 96 pixels and y changes sign. An origin of 100 units is 53.3 pixels,
// anchored at 53. At 101 units, 0.53 pixels further, x stays at 53, although 101 * 96 / 180 alone
// would round to 54. At 102 units, 1.07 pixels further, x is 54.
TEST_F(StateFixture, WindowTransformAnchorsTheOriginOnAWholePixel) {
  gstate_init_window(state, 0, 0);
  int32_t x, y;
  gstate_to_device(state, 180, 0, &x, &y);
  EXPECT_EQ(x, 96);
  EXPECT_EQ(y, 0);
  gstate_to_device(state, 0, 180, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, -96);  // units point up, pixels down

  gstate_init_window(state, 100, 0);
  EXPECT_EQ(state->origin_x_px, 53);
  gstate_to_device(state, 101, 0, &x, &y);
  EXPECT_EQ(x, 53);
  gstate_to_device(state, 102, 0, &x, &y);
  EXPECT_EQ(x, 54);
}

// A unit_y of -180 and 180 dpi make one unit one pixel, and y keeps its sign, unlike in the window
// transform.
TEST_F(StateFixture, MetafileTransformIsTheIdentity) {
  gstate_init(state);
  state->unit_y = -180;
  state->dpi_x = state->dpi_y = 180;
  for (int32_t v : {-7, 0, 1, 12345}) {
    int32_t x, y;
    gstate_to_device(state, v, -v, &x, &y);
    EXPECT_EQ(x, v);
    EXPECT_EQ(y, -v);
  }
}

// Up to 180 dpi a pixel spans at least one unit, so the round trip returns the same pixel; at 300
// dpi a pixel is 0.6 units, and the nearest neighbour is accepted.
TEST_F(StateFixture, ExactUnitsMapBackOntoEveryPixel) {
  for (int32_t dpi : {96, 120, 180, 300}) {
    units_screen_set(dpi, dpi);
    gstate_init_window(state, 37, -11);
    for (int32_t px = -40; px <= 40; px++) {
      int32_t ux, uy, dx, dy;
      gstate_to_units_exact(state, px, -px, &ux, &uy);
      gstate_to_device(state, ux, uy, &dx, &dy);
      if (dpi <= 180) {
        EXPECT_EQ(dx, px) << dpi << " dpi";
        EXPECT_EQ(dy, -px) << dpi << " dpi";
      } else {  // finer than the units: the nearest neighbour is fine
        EXPECT_LE(std::abs(dx - px), 1) << dpi << " dpi";
        EXPECT_LE(std::abs(dy + px), 1) << dpi << " dpi";
      }
    }
  }
  // The resolution is global, so it is put back to 96 for later tests.
  units_screen_set(96, 96);
}

// Writes every primitive as a line of text.
struct Recorder {
  std::vector<std::string> calls;
  RenderTarget target;
  Recorder() {
    // target carries this as its context, which each callback casts back through of, so a Recorder
    // must stay at the address it was built at.
    target = RenderTarget{this, colour, fill_mode, begin_path, move, line, curve, end_path};
  }
  static Recorder *of(void *c) { return (Recorder *)c; }
  static void colour(void *c, uint32_t w) { of(c)->calls.push_back("colour " + std::to_string(w)); }
  static void fill_mode(void *c, int32_t m) { of(c)->calls.push_back("fill " + std::to_string(m)); }
  static void begin_path(void *c) { of(c)->calls.push_back("begin"); }
  static void move(void *c, int32_t x, int32_t y) {
    of(c)->calls.push_back("move " + std::to_string(x) + " " + std::to_string(y));
  }
  static void line(void *c, int32_t x, int32_t y) {
    of(c)->calls.push_back("line " + std::to_string(x) + " " + std::to_string(y));
  }
  static void curve(void *c, const int32_t p[6]) {
    std::string s = "curve";
    for (int i = 0; i < 6; i++) s += " " + std::to_string(p[i]);
    of(c)->calls.push_back(s);
  }
  static void end_path(void *c) { of(c)->calls.push_back("end"); }
};

struct RenderFixture : StateFixture {
  Recorder rec;
  PathList *list = nullptr;
  void SetUp() override {
    StateFixture::SetUp();
    gstate_init(state);
    state->unit_y = -180;
    state->dpi_x = state->dpi_y = 180;
    // Every primitive pl_render sends lands in rec.calls, with units equal to pixels.
    state->target = &rec.target;
    gstate_set_current(state);
    ASSERT_EQ(pl_start(&list), nullptr);
  }
  void TearDown() override {
    pl_discard(&list);
    StateFixture::TearDown();
  }
  // A 4 x 2 pixel box with one region: a triangle with a curve.
  void triangle() {
    // The two corners give the 1024 by 512 extent that pl_render scales onto its rectangle.
    pl_box_add(0, 0, list);
    pl_box_add(1024, 512, list);
    pl_colour(0x0000FF00, 0x12345600, list);
    pl_path_start(list);
    pl_move(0, 0, list);
    pl_line(1024, 0, list);
    pl_curve(1024, 256, 512, 512, 0, 512, list);
    pl_path_fill(list);
  }
};

// The box goes onto x 0, y 200, 400 wide and -200 high. There x 1024 becomes 400 and y 256 becomes
// 200 - 256 * 200 / 512 = 100, so the box's y 0 lands on 200. Each render starts with colour 0 and
// fill 2, and the colour word 0x0000FF00 then arrives as 65280.
TEST_F(RenderFixture, MapsTheBoxOntoTheRectangleFlippedByANegativeHeight) {
  triangle();
  pl_end(list);
  pl_render(state, 0, 200, 400, -200, list, 0);
  const std::vector<std::string> expected = {"colour 0",
                                             "fill 2",
                                             "colour 65280",
                                             "begin",
                                             "move 0 200",
                                             "line 400 200",
                                             "curve 400 100 200 0 0 0",
                                             "end"};
  EXPECT_EQ(rec.calls, expected);
}

TEST_F(RenderFixture, DrawsFromAMarkAndStopsAtEnd) {
  triangle();
  // From the mark only the second path is drawn, after the same preamble; 512, 512 maps to 200, 0.
  int32_t mark = pl_mark(list);
  pl_colour(0x00FF0000, 0, list);
  pl_path_start(list);
  pl_move(512, 512, list);
  pl_path_fill(list);
  pl_end(list);
  pl_move(0, 0, list);  // after the end: never drawn
  pl_render(state, 0, 200, 400, -200, list, mark);
  const std::vector<std::string> expected = {"colour 0", "fill 2",     "colour 16711680",
                                             "begin",    "move 200 0", "end"};
  EXPECT_EQ(rec.calls, expected);

  rec.calls.clear();
  // Starting at word_count there is nothing to walk, so only the preamble appears.
  pl_render(state, 0, 200, 400, -200, list, list->word_count);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"colour 0", "fill 2"}));
}

TEST_F(RenderFixture, SkipsUnknownWordsAndEntriesCutShort) {
  pl_box_add(0, 0, list);
  pl_box_add(256, 256, list);
  // The 99 is passed over, and PL_LINE comes last with no operands, so it draws nothing. Without
  // pl_end the walk stops at word_count, and no end follows begin.
  list->words[list->word_count++] = 99;  // no opcode: skipped alone
  pl_path_start(list);
  list->words[list->word_count++] = PL_LINE;  // its operands are missing
  pl_render(state, 0, 0, 10, 10, list, 0);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"colour 0", "fill 2", "begin"}));
}

// Two panes, or a pane and a metafile: each drawing goes to the state it is
// handed, whichever state is current.
TEST_F(RenderFixture, DrawsOnTheStateItIsGivenNotTheCurrentOne) {
  triangle();
  GraphicsState *other = nullptr;
  ASSERT_EQ(gstate_new(&other), nullptr);
  gstate_init(other);
  Recorder other_rec;
  other->target = &other_rec.target;
  gstate_set_current(other);
  pl_render(state, 0, 0, 10, 10, list, 0);
  EXPECT_EQ(rec.calls.size(), 8u);
  EXPECT_TRUE(other_rec.calls.empty());
  gstate_clear_current(other);
  gstate_free(other);

  rec.calls.clear();
  // A null state and a state without a target both draw nothing.
  pl_render(nullptr, 0, 0, 10, 10, list, 0);
  state->target = nullptr;
  pl_render(state, 0, 0, 10, 10, list, 0);
  EXPECT_TRUE(rec.calls.empty());
}

}  // namespace
