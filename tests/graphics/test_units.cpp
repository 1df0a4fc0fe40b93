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

// The checked form tells a failure from a result of -1, which the plain
// form (the system's contract) cannot.
TEST(Units, MulDivCheckedTellsAFailureFromAResultOfMinusOne) {
  struct Row {
    int32_t a, b, c;
    bool fits;
    int32_t expected;
  };
  const Row rows[] = {
      {-1, 1, 1, true, -1},
      {-1, 1, 2, true, -1},  // -0.5 rounds away from zero
      {10, 10, 0, false, 0},
      {INT32_MAX, 2, 1, false, 0},
      {INT32_MIN, -1, 1, false, 0},
      {1073741824, 4, 2, false, 0},  // 2^31
      {-1073741824, 4, 2, true, INT32_MIN},
      {INT32_MAX, INT32_MAX, INT32_MAX, true, INT32_MAX},  // 64-bit product
  };
  for (const Row &r : rows) {
    int32_t result = 12345;
    EXPECT_EQ(muldiv_checked(r.a, r.b, r.c, &result), r.fits) << r.a << "*" << r.b << "/" << r.c;
    EXPECT_EQ(result, r.fits ? r.expected : 12345) << r.a << "*" << r.b << "/" << r.c;
    EXPECT_EQ(muldiv(r.a, r.b, r.c), r.fits ? r.expected : -1) << r.a << "*" << r.b << "/" << r.c;
  }
}

TEST(Units, MulDivTruncTruncatesTowardZero) {
  struct Row {
    int32_t a, b, c, expected;
  };
  const Row rows[] = {
      {2, 96, 180, 1},
      {-2, 96, 180, -1},
      {100000, 100000, 100000, 100000},  // 64-bit product
      {179, 1, 180, 0},
      {5, 7, -2, -17},
      {10, 180, 0, -1},  // no resolution: no division
      {0, 0, 0, -1},
      // Beyond 32 bits: clamped, never wrapped round to the other side.
      {INT32_MAX, 2, 1, INT32_MAX},
      {INT32_MIN, 2, 1, INT32_MIN},
      {INT32_MIN, -1, 1, INT32_MAX},
      {INT32_MAX, 192, 180, INT32_MAX},
  };
  for (const Row &r : rows)
    EXPECT_EQ(muldiv_trunc(r.a, r.b, r.c), r.expected) << r.a << "*" << r.b << "/" << r.c;
}

// A point far off the device stays far off on the same side, however far:
// the differences, products and sums of the transform once wrapped round
// past 32 bits (and a signed overflow is undefined besides).
TEST(Units, TheTransformNeverWrapsRound) {
  struct Row {
    int32_t dpi, origin, x;
    int32_t expected_device_x;  // 0: only the side is known
    int side;                   // +1 far right, -1 far left
  };
  const int32_t kFar = 1000000000;
  const Row rows[] = {
      {96, 0, INT32_MAX, 1145324611, 1},  // 2147483647 * 96 / 180, truncated
      {192, 0, INT32_MAX, INT32_MAX, 1},
      {192, 0, INT32_MIN, INT32_MIN, -1},
      {96, -1000, INT32_MAX, 0, 1},  // x - origin needs 33 bits
      {96, 1000, INT32_MIN, 0, -1},
      {192, 0, 180, 192, 1},  // an ordinary point is exact as before
  };
  for (const Row &r : rows) {
    units_screen_set(r.dpi, r.dpi);
    GraphicsState state = {};
    ASSERT_EQ(gstate_init_window(&state, r.origin, 0), nullptr);
    int32_t x = 0, y = 0;
    gstate_to_device(&state, r.x, 0, &x, &y);
    if (r.expected_device_x)
      EXPECT_EQ(x, r.expected_device_x) << r.dpi << " " << r.origin << " " << r.x;
    else
      EXPECT_TRUE(r.side > 0 ? x > kFar : x < -kFar)
          << r.dpi << " " << r.origin << " " << r.x << ": " << x;
    // And back: device pixels beyond 32 bits of units stay on their side.
    int32_t ux = 0, uy = 0;
    gstate_to_units(&state, r.side > 0 ? INT32_MAX : INT32_MIN, 0, &ux, &uy);
    EXPECT_TRUE(r.side > 0 ? ux > kFar : ux < -kFar) << r.dpi << " " << r.origin << ": " << ux;
  }
  units_screen_set(96, 96);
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
