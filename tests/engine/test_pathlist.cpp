#include <gtest/gtest.h>

#include <vector>

#include "engine/pathlist.h"
#include "services/memblock.h"

namespace {

class PathListTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pl_start(&list_), nullptr); }
  void TearDown() override {
    memory_refuse_from(0);
    pl_discard(&list_);
  }
  int64_t block_bytes() {
    int64_t n = 0;
    memblock_size(&list_->words, &n);
    return n;
  }
  PathList *list_ = nullptr;
};

TEST_F(PathListTest, StartsEmptyAndTheFirstBoxPointSetsTheBox) {
  EXPECT_EQ(list_->word_count, 0);
  EXPECT_EQ(list_->capacity, 512);
  EXPECT_EQ(block_bytes(), 2048);
  EXPECT_EQ(list_->box_empty, 1);
  pl_box_add(-5, 7, list_);
  EXPECT_EQ(list_->box_empty, 0);
  EXPECT_EQ(list_->min_x, -5);
  EXPECT_EQ(list_->max_x, -5);
  EXPECT_EQ(list_->min_y, 7);
  EXPECT_EQ(list_->max_y, 7);
  pl_box_add(10, -3, list_);
  EXPECT_EQ(list_->min_x, -5);
  EXPECT_EQ(list_->max_x, 10);
  EXPECT_EQ(list_->min_y, -3);
  EXPECT_EQ(list_->max_y, 7);
  ASSERT_EQ(pl_line(1000, 1000, list_), nullptr);  // appends never move the box
  EXPECT_EQ(list_->max_x, 10);
}

TEST_F(PathListTest, OneWordEntriesFillTheBlockBeforeGrowing) {
  for (int i = 0; i < 512; i++) ASSERT_EQ(pl_path_start(list_), nullptr);
  EXPECT_EQ(list_->capacity, 512);
  ASSERT_EQ(pl_path_fill(list_), nullptr);
  EXPECT_EQ(list_->capacity, 1024);
  EXPECT_EQ(block_bytes(), 4096);
  EXPECT_EQ(list_->word_count, 513);
}

// Each row: the entry appended when the word count is capacity - gap, and
// whether that append must grow the block first.
TEST_F(PathListTest, LongerEntriesGrowWhenTheyWouldReachTheCapacity) {
  struct Row {
    int opcode, gap;
    bool grows;
  };
  const Row rows[] = {{PL_CURVE, 7, true},   {PL_CURVE, 8, false}, {PL_LINE, 3, true},
                      {PL_LINE, 4, false},   {PL_MOVE, 3, true},   {PL_COLOUR, 3, true},
                      {PL_COLOUR, 4, false}, {PL_END, 1, false},   {PL_END, 0, true}};
  for (const Row &r : rows) {
    pl_start(&list_);
    while (list_->word_count < list_->capacity - r.gap) pl_path_start(list_);
    int32_t before = list_->word_count;
    switch (r.opcode) {
      case PL_CURVE:
        ASSERT_EQ(pl_curve(1, 2, 3, 4, 5, 6, list_), nullptr);
        break;
      case PL_LINE:
        ASSERT_EQ(pl_line(1, 2, list_), nullptr);
        break;
      case PL_MOVE:
        ASSERT_EQ(pl_move(1, 2, list_), nullptr);
        break;
      case PL_COLOUR:
        ASSERT_EQ(pl_colour(1, 2, list_), nullptr);
        break;
      default:
        ASSERT_EQ(pl_end(list_), nullptr);
        break;
    }
    EXPECT_EQ(list_->capacity, r.grows ? 1024 : 512) << "opcode " << r.opcode << " gap " << r.gap;
    EXPECT_EQ(list_->word_count, before + pl_entry_words(r.opcode));
    EXPECT_EQ(list_->words[before], r.opcode);
  }
}

TEST_F(PathListTest, RefusedGrowthLeavesTheListUnchanged) {
  while (list_->word_count < list_->capacity - 7) pl_path_start(list_);
  int32_t count = list_->word_count;
  memory_refuse_from(1);
  ErrorBlock *e = pl_curve(1, 2, 3, 4, 5, 6, list_);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 2);
  EXPECT_EQ(list_->word_count, count);
  EXPECT_EQ(list_->capacity, 512);
}

TEST_F(PathListTest, EntriesAreStoredInOrderWithTheirOperands) {
  pl_colour(0x11223300, 0x11223300, list_);
  pl_path_start(list_);
  pl_move(1, 2, list_);
  pl_line(3, 4, list_);
  pl_curve(5, 6, 7, 8, 9, 10, list_);
  pl_path_fill(list_);
  pl_end(list_);
  const std::vector<int32_t> expected = {4, 0x11223300, 0x11223300, 5, 1, 1, 2,  2, 3, 4,
                                         3, 5,          6,          7, 8, 9, 10, 6, 0};
  ASSERT_EQ(list_->word_count, (int32_t)expected.size());
  EXPECT_EQ(std::vector<int32_t>(list_->words, list_->words + list_->word_count), expected);
}

TEST_F(PathListTest, ReadersStopAtEndAndAtTheWordCount) {
  pl_move(1, 2, list_);
  pl_line(3, 4, list_);
  pl_end(list_);
  pl_line(5, 6, list_);  // after the end: never read
  PlCursor c = {list_, 0};
  const int32_t *ops = nullptr;
  EXPECT_EQ(pl_read(&c, &ops), PL_MOVE);
  EXPECT_EQ(ops[1], 2);
  EXPECT_EQ(pl_read(&c, &ops), PL_LINE);
  EXPECT_EQ(pl_read(&c, &ops), PL_END);
  EXPECT_EQ(pl_read(&c, &ops), PL_END);  // stays at the end

  pl_start(&list_);
  pl_move(1, 2, list_);
  pl_curve(1, 2, 3, 4, 5, 6, list_);
  c = {list_, 0};
  EXPECT_EQ(pl_read(&c, &ops), PL_MOVE);
  EXPECT_EQ(pl_read(&c, &ops), PL_CURVE);
  EXPECT_EQ(ops[5], 6);
  EXPECT_EQ(pl_read(&c, &ops), PL_END);  // no PL_END yet: the word count ends it
  list_->word_count -= 2;                // a partly written curve is not read
  c = {list_, 3};
  EXPECT_EQ(pl_read(&c, &ops), PL_END);
}

TEST_F(PathListTest, StartingAgainReusesTheSlotsListAndForgetsTheFirst) {
  for (int i = 0; i < 600; i++) pl_line(i, i, list_);
  pl_box_add(1, 1, list_);
  PathList *first = list_;
  ASSERT_EQ(pl_start(&list_), nullptr);
  EXPECT_EQ(list_, first);
  EXPECT_EQ(list_->word_count, 0);
  EXPECT_EQ(list_->capacity, 512);
  EXPECT_EQ(list_->box_empty, 1);
  EXPECT_EQ(block_bytes(), 2048);
}

// Two documents, or two traces at once: each slot has a list of its own,
// and starting or discarding one leaves the other as it was.
TEST_F(PathListTest, EachSlotOwnsItsOwnList) {
  int64_t live = memory_live_blocks();
  PathList *other = nullptr;
  ASSERT_EQ(pl_start(&other), nullptr);
  ASSERT_NE(other, list_);
  pl_line(1, 2, list_);
  pl_box_add(5, 5, list_);
  pl_curve(1, 2, 3, 4, 5, 6, other);
  ASSERT_EQ(pl_start(&other), nullptr);
  pl_move(7, 8, other);
  EXPECT_EQ(std::vector<int32_t>(list_->words, list_->words + list_->word_count),
            std::vector<int32_t>({PL_LINE, 1, 2}));
  EXPECT_EQ(list_->box_empty, 0);
  EXPECT_EQ(std::vector<int32_t>(other->words, other->words + other->word_count),
            std::vector<int32_t>({PL_MOVE, 7, 8}));
  EXPECT_EQ(other->box_empty, 1);
  ASSERT_EQ(pl_discard(&other), nullptr);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(memory_live_blocks(), live);
  EXPECT_EQ(list_->words[0], PL_LINE);
}

// Starting a list without memory: error 2. Without a record the slot stays
// null; a record without a block is an empty list whose entries ask for a
// block again instead of writing where there is none; a list that had a
// block keeps it.
TEST_F(PathListTest, StartingWithoutMemory) {
  struct Row {
    bool discarded_first;  // no record yet, else the old block is resized
    int64_t refuse_from;   // the heap request refused first
    bool has_record;       // after the refused start
    int32_t capacity;
    bool line_refused;  // a first entry still needs memory
  };
  const Row rows[] = {
      {true, 1, false, 0, false}, {true, 2, true, 0, true}, {false, 1, true, 512, false}};
  for (const Row &r : rows) {
    if (r.discarded_first) {
      ASSERT_EQ(pl_discard(&list_), nullptr);
    }
    int64_t live = memory_live_blocks();
    memory_refuse_from(r.refuse_from);
    ErrorBlock *e = pl_start(&list_);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, 2);
    memory_refuse_from(0);
    if (!r.has_record) {
      EXPECT_EQ(list_, nullptr);
      EXPECT_EQ(memory_live_blocks(), live);
      ASSERT_EQ(pl_start(&list_), nullptr);
      continue;
    }
    ASSERT_NE(list_, nullptr);
    EXPECT_EQ(list_->word_count, 0);
    EXPECT_EQ(list_->capacity, r.capacity);
    EXPECT_EQ(memory_live_blocks(), live + (r.discarded_first ? 1 : 0));
    memory_refuse_from(1);
    e = pl_line(1, 2, list_);
    memory_refuse_from(0);
    if (r.line_refused) {
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->number, 2);
      EXPECT_EQ(list_->word_count, 0);
      e = pl_line(1, 2, list_);
    }
    ASSERT_EQ(e, nullptr);
    EXPECT_EQ(list_->word_count, 3);
    EXPECT_GE(list_->capacity, 3);
    EXPECT_EQ(list_->words[0], PL_LINE);
  }
}

TEST_F(PathListTest, DiscardClearsTheSlot) {
  ASSERT_EQ(pl_discard(&list_), nullptr);
  EXPECT_EQ(list_, nullptr);
}

}  // namespace
