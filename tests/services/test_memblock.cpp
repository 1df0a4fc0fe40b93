#include <gtest/gtest.h>

#include <cstring>

#include "services/memblock.h"

namespace {

class MemoryTest : public testing::Test {
 protected:
  void SetUp() override { live_ = memory_live_blocks(); }
  void TearDown() override {
    memory_refuse_from(0);
    EXPECT_EQ(memory_live_blocks(), live_) << "leaked blocks";
  }
  int64_t live_ = 0;
};

int64_t size_of(void **anchor) {
  int64_t n = -1;
  memblock_size(anchor, &n);
  return n;
}

TEST_F(MemoryTest, AllocZeroGivesAnEmptyBlock) {
  void *a = nullptr;
  ASSERT_EQ(memblock_alloc(&a, 0), nullptr);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(size_of(&a), 0);
  memblock_free(&a);
  EXPECT_EQ(a, nullptr);
  memblock_free(&a);  // twice is harmless
}

TEST_F(MemoryTest, NegativeSizesAreRefusedWithoutTouchingTheAnchor) {
  void *a = reinterpret_cast<void *>(0x1234);
  ErrorBlock *e = memblock_alloc(&a, -1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 5);
  EXPECT_STREQ(e->text, "Memory is corrupt!");
  EXPECT_EQ(a, reinterpret_cast<void *>(0x1234));

  a = nullptr;
  ASSERT_EQ(memblock_alloc(&a, 8), nullptr);
  void *was = a;
  EXPECT_EQ(memblock_extend(&a, -5)->number, 5);
  EXPECT_EQ(a, was);
  memblock_free(&a);

  void *h = nullptr;
  EXPECT_EQ(heap_alloc(&h, -1)->number, 5);
  EXPECT_EQ(h, nullptr);
}

TEST_F(MemoryTest, AllocationIsZeroFilled) {
  unsigned char *p = nullptr;
  ASSERT_EQ(memblock_alloc(&p, 100), nullptr);
  for (int i = 0; i < 100; i++) ASSERT_EQ(p[i], 0);
  memblock_free(&p);
  ASSERT_EQ(heap_alloc(&p, 100), nullptr);
  for (int i = 0; i < 100; i++) ASSERT_EQ(p[i], 0);
  heap_free(&p);
}

// Each row: the needed size and the block size it must leave, in sequence.
TEST_F(MemoryTest, ReserveGrowsAndShrinksInSteps) {
  struct Row {
    int64_t needed, size;
  };
  const Row rows[] = {{100, 256}, {256, 512}, {300, 512}, {100, 256}, {0, 256}, {255, 256}};
  void *a = nullptr;
  for (const Row &r : rows) {
    ASSERT_EQ(memblock_reserve(&a, r.needed, 256), nullptr);
    EXPECT_EQ(size_of(&a), r.size) << "needed " << r.needed;
  }
  memblock_free(&a);

  ASSERT_EQ(memblock_reserve(&a, 1000, 256), nullptr);
  EXPECT_EQ(size_of(&a), 1000);  // a new block is exactly the needed size
  ASSERT_EQ(memblock_reserve(&a, 1000, 256), nullptr);
  EXPECT_EQ(size_of(&a), 1024);
  memblock_free(&a);
}

TEST_F(MemoryTest, ExtendKeepsContents) {
  char *p = nullptr;
  ASSERT_EQ(memblock_alloc(&p, 4), nullptr);
  memcpy(p, "abc", 4);
  ASSERT_EQ(memblock_extend(&p, 1 << 20), nullptr);
  EXPECT_STREQ(p, "abc");
  ASSERT_EQ(memblock_extend(&p, 2), nullptr);
  EXPECT_EQ(size_of(reinterpret_cast<void **>(&p)), 2);
  EXPECT_EQ(memcmp(p, "ab", 2), 0);
  memblock_free(&p);
}

// An owner whose block is not there yet (never allocated, or freed) grows
// it like any other: the extend allocates, zero-filled, and a refusal
// leaves the anchor null.
TEST_F(MemoryTest, ExtendOfANullAnchorAllocates) {
  unsigned char *p = nullptr;
  memory_refuse_from(1);
  EXPECT_EQ(memblock_extend(&p, 16)->number, 2);
  EXPECT_EQ(p, nullptr);
  memory_refuse_from(0);
  EXPECT_EQ(memblock_extend(&p, -1)->number, 5);
  EXPECT_EQ(p, nullptr);
  ASSERT_EQ(memblock_extend(&p, 16), nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(size_of(reinterpret_cast<void **>(&p)), 16);
  for (int i = 0; i < 16; i++) EXPECT_EQ(p[i], 0);
  memblock_free(&p);
}

TEST_F(MemoryTest, RefusedGrowthKeepsTheOldBlock) {
  char *p = nullptr;
  ASSERT_EQ(memblock_alloc(&p, 6), nullptr);
  memcpy(p, "hello", 6);
  char *was = p;
  memory_refuse_from(1);
  ErrorBlock *e = memblock_extend(&p, 100000);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 2);
  EXPECT_EQ(p, was);
  EXPECT_STREQ(p, "hello");

  char *h = nullptr;
  EXPECT_EQ(heap_alloc(&h, 10)->number, 2);
  EXPECT_EQ(h, nullptr);
  void *m = reinterpret_cast<void *>(0x10);
  EXPECT_EQ(memblock_alloc(&m, 10)->number, 2);
  EXPECT_EQ(m, reinterpret_cast<void *>(0x10));
  memory_refuse_from(0);
  memblock_free(&p);
}

TEST_F(MemoryTest, RefusalCountsRequestsFromOne) {
  void *a = nullptr, *b = nullptr, *c = nullptr;
  memory_refuse_from(3);
  EXPECT_EQ(memblock_alloc(&a, 1), nullptr);
  EXPECT_EQ(heap_alloc(&b, 1), nullptr);
  EXPECT_NE(memblock_alloc(&c, 1), nullptr);
  EXPECT_EQ(memory_requests(), 3);
  memblock_free(&a);
  heap_free(&b);
}

TEST_F(MemoryTest, HeapBlocksOfZeroBytesHoldOne) {
  void *h = nullptr;
  ASSERT_EQ(heap_alloc(&h, 0), nullptr);
  EXPECT_GE(heap_size(h), 1);
  ASSERT_EQ(heap_reserve(&h, 5000, 512), nullptr);
  EXPECT_GT(heap_size(h), 5000);
  heap_free(&h);
  heap_free(&h);
  EXPECT_EQ(h, nullptr);
}

// heap_extend's failures keep the block and what it holds: a negative size
// is error 5, a refused request error 2.
TEST_F(MemoryTest, HeapExtendFailuresKeepTheBlock) {
  struct Row {
    int64_t size;
    bool refuse;
    int32_t error;
  };
  const Row rows[] = {
      {-1, false, 5},        {INT64_MIN, false, 5}, {100, true, 2},  {100000, true, 2},
      {INT64_MAX, false, 2}, {2, true, 2},          {100, false, 0},
  };
  for (const Row &r : rows) {
    char *h = nullptr;
    ASSERT_EQ(heap_alloc(&h, 6), nullptr);
    memcpy(h, "hello", 6);
    char *was = h;
    if (r.refuse) memory_refuse_from(1);
    ErrorBlock *e = heap_extend(&h, r.size);
    memory_refuse_from(0);
    EXPECT_EQ(e ? e->number : 0, r.error) << r.size;
    if (e) {
      EXPECT_EQ(h, was) << r.size;
    }
    EXPECT_STREQ(h, "hello") << r.size;
    heap_free(&h);
  }
  char *none = nullptr;
  memory_refuse_from(1);
  EXPECT_EQ(heap_extend(&none, 10)->number, 2);
  memory_refuse_from(0);
  EXPECT_EQ(none, nullptr);
}

// heap_reserve keeps a block that holds more than needed and at most one step
// more; otherwise it asks the heap for the smallest multiple of the step above
// needed, which also shrinks a block that holds far more. A refused request
// keeps the block.
TEST_F(MemoryTest, HeapReserveGrowsAndShrinksInSteps) {
  struct Row {
    int64_t needed;
    bool asks;      // whether the heap is asked
    int64_t below;  // the block holds less than this afterwards (0: no bound)
  };
  const Row rows[] = {
      {100, true, 0},     // new: max(needed, step)
      {100, false, 0},    // kept
      {600, true, 0},     // grows to 1024
      {1000, false, 0},   // kept
      {10000, true, 0},   // grows to 10240
      {100, true, 5000},  // shrinks to 512
  };
  void *h = nullptr;
  for (const Row &r : rows) {
    memory_refuse_from(0);
    ASSERT_EQ(heap_reserve(&h, r.needed, 512), nullptr) << r.needed;
    EXPECT_EQ(memory_requests() > 0, r.asks) << r.needed;
    EXPECT_GT(heap_size(h), r.needed);
    if (r.below) {
      EXPECT_LT(heap_size(h), r.below) << r.needed;
    }
  }
  void *was = h;
  memory_refuse_from(1);
  EXPECT_EQ(heap_reserve(&h, 20000, 512)->number, 2);
  memory_refuse_from(0);
  EXPECT_EQ(h, was);
  heap_free(&h);
}

TEST_F(MemoryTest, ImpossibleSizesAreRefusedNotAttempted) {
  void *a = nullptr;
  const int64_t sizes[] = {INT64_MAX, INT64_MAX - 8, (int64_t)1 << 62};
  for (int64_t size : sizes) {
    ErrorBlock *e = memblock_alloc(&a, size);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, 2);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(heap_alloc(&a, size)->number, 2);
  }
  ASSERT_EQ(memblock_alloc(&a, 16), nullptr);
  EXPECT_EQ(memblock_extend(&a, INT64_MAX)->number, 2);
  EXPECT_EQ(size_of(&a), 16);
  memblock_free(&a);
}

}  // namespace
