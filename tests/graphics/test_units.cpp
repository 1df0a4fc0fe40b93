#include <gtest/gtest.h>

#include "graphics/gstate.h"
#include "graphics/units.h"

namespace {

// Expected values are what the Windows MulDiv returns for the same arguments.
TEST(Units, MulDivRoundsHalvesAwayFromZero) {
  struct Row {
    int32_t a, b, c, expected;
  };
  const Row rows[] = {
      {100, 96, 180, 53}, {1, 1, 2, 1},          {-1, 1, 2, -1},  {3, 1, 2, 2},
      {-3, 1, 2, -2},     {1, -1, 2, -1},        {5, 7, -2, -18}, {180, 96, 180, 96},
      {10, 10, 0, -1},    {INT32_MAX, 2, 1, -1}, {0, 5, 3, 0},    {1, 1, 3, 0},
  };
  for (const Row &r : rows)
    EXPECT_EQ(muldiv(r.a, r.b, r.c), r.expected) << r.a << "*" << r.b << "/" << r.c;
}

TEST(Units, MulDivTruncTruncatesTowardZero) {
  struct Row {
    int32_t a, b, c, expected;
  };
  const Row rows[] = {
      {2, 96, 180, 1},  {-2, 96, 180, -1}, {100000, 100000, 100000, 100000},  // 64-bit product
      {179, 1, 180, 0}, {5, 7, -2, -17},   {10, 180, 0, -1},  // no resolution: no division
      {0, 0, 0, -1},
  };
  for (const Row &r : rows)
    EXPECT_EQ(muldiv_trunc(r.a, r.b, r.c), r.expected) << r.a << "*" << r.b << "/" << r.c;
}

// A display that cannot be asked reports no resolution; the conversions
// then work at 96 dpi instead of dividing by 0.
TEST(Units, AResolutionThatIsNotPositiveIs96) {
  struct Row {
    int32_t x, y, expected_x, expected_y;
  };
  const Row rows[] = {
      {120, 144, 120, 144}, {0, 0, 96, 96}, {-1, 120, 96, 120}, {120, 0, 120, 96}, {1, 1, 1, 1},
  };
  for (const Row &r : rows) {
    units_screen_set(r.x, r.y);
    EXPECT_EQ(units_screen_dpi_x(), r.expected_x) << r.x << " " << r.y;
    EXPECT_EQ(units_screen_dpi_y(), r.expected_y) << r.x << " " << r.y;
    GraphicsState state = {};
    gstate_init(&state);
    int32_t x = 0, y = 0;
    gstate_to_units(&state, 96, -96, &x, &y);  // divides by the resolution
    EXPECT_EQ(x, 180 * 96 / r.expected_x) << r.x << " " << r.y;
  }
  units_screen_set(96, 96);
}

}  // namespace
