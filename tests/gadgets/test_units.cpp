#include <gtest/gtest.h>

#include "gadgets/units.h"

namespace {

// Expected values are what the Windows MulDiv returns for the same arguments.
TEST(Units, MulDivRoundsHalvesAwayFromZero) {
  struct Row {
    int32_t a, b, c, expected;
  };
  const Row rows[] = {
      {100, 96, 180, 53},  {1, 1, 2, 1},     {-1, 1, 2, -1},   {3, 1, 2, 2},
      {-3, 1, 2, -2},      {1, -1, 2, -1},   {5, 7, -2, -18},  {180, 96, 180, 96},
      {10, 10, 0, -1},     {INT32_MAX, 2, 1, -1}, {0, 5, 3, 0}, {1, 1, 3, 0},
  };
  for (const Row &r : rows)
    EXPECT_EQ(muldiv(r.a, r.b, r.c), r.expected) << r.a << "*" << r.b << "/" << r.c;
}

TEST(Units, MulDivTruncTruncatesTowardZero) {
  EXPECT_EQ(muldiv_trunc(2, 96, 180), 1);
  EXPECT_EQ(muldiv_trunc(-2, 96, 180), -1);
  EXPECT_EQ(muldiv_trunc(100000, 100000, 100000), 100000);  // 64-bit product
}

}  // namespace
