/*
 * Runs the text services through tables of cases and checks both the output and the reported error
 * or count. The services covered are bounded copies, line copies, case-blind comparisons, the
 * integer reader, size formatting, bounded printf, bar-escape decoding, a bisection that also
 * places missing keys, and the centisecond clock. The last test swaps in a fake tick source. It
 * sets the source back to nullptr before it leaves, so later tests read the system's clock.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "services/text.h"

namespace {

// One row: copy source into a buffer of size bytes, then expect this text and this error number.
struct CopyCase {
  const char *source;
  int size;
  const char *expected;
  int error;  // 0 or 30
};

TEST(Text, BoundedCopiesCutAndReport) {
  const CopyCase cases[] = {
      {"abc", 4, "abc", 0}, {"abc", 3, "ab", 30},   {"abc", 1, "", 30},
      {"", 1, "", 0},       {"abc", 100, "abc", 0},
  };
  for (const CopyCase &c : cases) {
    // The X filling makes any byte written past the copy's terminator show.
    char out[8] = "XXXXXXX";
    char guard[100];
    // The 100-byte row copies into guard, since passing 100 with the 8-byte out would let a copy
    // run beyond it.
    char *dest = c.size <= 8 ? out : guard;
    ErrorBlock *e = xzstrncpy(dest, c.source, c.size);
    EXPECT_STREQ(dest, c.expected) << c.source << " into " << c.size;
    EXPECT_EQ(e ? e->number : 0, c.error) << c.source << " into " << c.size;
    // Only when size is under 8 does out[size] lie inside out. For "abc" into 3 the copy fills
    // out[0..2] with "ab" and its NUL, so out[3] must still be 'X'.
    if (c.size < 8) {
      EXPECT_EQ(out[c.size], 'X') << "wrote past the destination";
    }
  }
  // The unchecked variant fails the same way; the text comes from the
  // messages file, since a path too long for its buffer reaches the user.
  char out[3];
  ErrorBlock *e = xzstrncpyu(out, "abc", sizeof out);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 30);
  EXPECT_STREQ(e->text, "A name or text is too long.");
  // This bounded copy reports nothing, so only its cut output is checked.
  text_copy_bounded(out, "abc", sizeof out);
  EXPECT_STREQ(out, "ab");
}

// The copy ends at the first CR or tab as at a terminator. A long line keeps size - 1 characters,
// so "abcdefghij" into 8 gives 7 letters.
TEST(Text, CopyLineStopsAtControlCharacters) {
  char out[8];
  text_copy_line(out, "ab\rcd", sizeof out);
  EXPECT_STREQ(out, "ab");
  text_copy_line(out, "abcdefghij", sizeof out);
  EXPECT_STREQ(out, "abcdefg");
  text_copy_line(out, "a\tb", sizeof out);
  EXPECT_STREQ(out, "a");
}

TEST(Text, ComparisonIgnoresLetterCase) {
  EXPECT_EQ(text_compare_nocase("BMP", "bmp"), 0);
  EXPECT_LT(text_compare_nocase("abc", "abd"), 0);
  // A prefix sorts first, so "abc" is greater than "ab".
  EXPECT_GT(text_compare_nocase("abc", "ab"), 0);
  EXPECT_EQ(text_ncompare_nocase("abcX", "ABCY", 3), 0);
  EXPECT_NE(text_ncompare_nocase("abcX", "ABCY", 4), 0);
  // A count past both lengths stops at their common terminator and still compares equal.
  EXPECT_EQ(text_ncompare_nocase("ab", "AB", 10), 0);
}

// used counts the characters read. It includes the terminator when the text ran out, but not a
// character that stopped the reading.
struct IntCase {
  const char *text;
  int32_t value;
  int used;
};

// Traces: "ff" is 15*10+15 = 165, and "12ab" is 1000+200+10*10+11 = 1311. "42," stops at the comma
// with used 2, while "-0x1F" reads its 5 characters plus the terminator for 6. A leading x reads
// nothing, giving 0 and used 0.
TEST(Text, IntegerReader) {
  const IntCase cases[] = {
      {"-0x1F", -31, 6},  // the text ended: the terminator counts
      {"12ab", 1311, 5},  // a and b are 10 and 11 in base 10 too
      {"0X10", 0, 1},     // a capital X does not select base 16
      {"42,", 42, 2},
      {"-", 0, 2},
      {"", 0, 1},
      {"0x", 0, 3},
      {"ff", 165, 3},
      {"x9", 0, 0},
      {"99999999999", static_cast<int32_t>(99999999999LL & 0xFFFFFFFF), 12},  // wraps
  };
  for (const IntCase &c : cases) {
    // used starts at -1 so a reader that never sets it fails the check.
    int used = -1;
    EXPECT_EQ(text_to_int(c.text, &used), c.value) << c.text;
    EXPECT_EQ(used, c.used) << c.text;
  }
}

// Traces: 2047 bytes shows "1K", not a rounded-up value. 1049600 bytes is 1M plus 1K and shows
// "1M". 1572864 is exactly 1.5 of 1048576 and shows "1.50M".
TEST(Text, SizesForPeople) {
  const struct {
    int32_t bytes;
    const char *text;
  } cases[] = {{0, "0"},        {1023, "1023"},  {1024, "1K"},       {2047, "1K"},
               {1048576, "1M"}, {1049600, "1M"}, {1572864, "1.50M"}, {0x7FFFFFFF, "2047.99M"}};
  for (const auto &c : cases) EXPECT_STREQ(format_size(c.bytes), c.text) << c.bytes;
}

TEST(Text, BoundedPrintf) {
  char out[6];
  int length = -1;
  // "12-ab" is 5 characters plus its NUL, exactly the 6 bytes of out, so it succeeds.
  EXPECT_EQ(buf_printf(sizeof out, &length, out, "%d-%s", 12, "ab"), nullptr);
  EXPECT_STREQ(out, "12-ab");
  EXPECT_EQ(length, 5);
  // The added "!" needs 7 bytes, so error 30 comes back and the output keeps the first 5
  // characters.
  ErrorBlock *e = buf_printf(sizeof out, &length, out, "%d-%s!", 12, "ab");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 30);
  EXPECT_STREQ(out, "12-ab");
  EXPECT_EQ(length, 5) << "the length is kept when the output was cut";
}

// expected is compared over the reported length, so the terminator is part of it and bytes after a
// NUL would count.
struct BarCase {
  const char *source;
  int size;
  std::string expected;  // with the terminator
};

// Traces: "|M" and "|J" give 13 and 10, "||" a bar, and "|?" 0x7F. "|!" adds 0x80 to the next
// byte, so "|!a" is 0x61+0x80 = 0xE1 and "|!||" is 0x7C+0x80 = 0xFC. A trailing lone bar is
// dropped, and "|@" ends the text early. With size 4, "abcdef" keeps 3 bytes and the NUL.
TEST(Text, BarEscapes) {
  const BarCase cases[] = {
      {"|!|M", 10, std::string("\x8D", 1) + '\0'},
      {"a|", 10, std::string("a") + '\0'},
      {"|M|J", 10, std::string("\r\n") + '\0'},
      {"||", 10, std::string("|") + '\0'},
      {"|?", 10, std::string("\x7F") + '\0'},
      {"|!a", 10, std::string("\xE1") + '\0'},
      {"|!|!A", 10, std::string("\xC1") + '\0'},   // back to the high state
      {"|!|!|M", 10, std::string("\x8D") + '\0'},  // and its escape
      {"|!|!", 10, std::string(1, '\0')},
      {"|!|?|!||", 10, std::string("\xFF\xFC") + '\0'},
      {"|!||", 10, std::string("\xFC") + '\0'},
      {"|!!", 10, std::string("\xA1") + '\0'},  // "!" alone is a byte
      {"x|@yz", 10, std::string("x") + '\0'},   // bar at sign ends the text
      {"|!", 10, std::string(1, '\0')},         // the source's NUL always ends it
      {"abcdef", 4, std::string("abc") + '\0'},
  };
  for (const BarCase &c : cases) {
    char out[16];
    memset(out, 'X', sizeof out);
    int length = -1;
    text_decode_bars(out, c.size, c.source, &length);
    EXPECT_EQ(std::string(out, static_cast<size_t>(length)), c.expected) << c.source;
    // out[size] is the first byte outside the allowed room and must keep its X.
    EXPECT_EQ(out[c.size], 'X') << c.source << ": wrote past the destination";
  }
}

// The sign of element minus key orders the element against the key searched for.
int compare_ints(const void *element, const void *key) {
  return *static_cast<const int *>(element) - *static_cast<const int *>(key);
}

// bsearch_position returns the match, or the slot where the key would go, with result 0 only when
// found. Traces: 35 lands at index 3 before 40, and 60 lands one past the end at 5. An empty array
// gives the base pointer and result -1.
TEST(Text, BisectionFindsOrPlaces) {
  const int sorted[] = {10, 20, 30, 40, 50};
  const struct {
    int key;
    int index;
    bool found;
  } cases[] = {{30, 2, true}, {10, 0, true},  {50, 4, true},
               {5, 0, false}, {35, 3, false}, {60, 5, false}};
  for (const auto &c : cases) {
    // 99 here, so a result the search never wrote cannot pass as found or not found.
    int result = 99;
    const int *at = static_cast<const int *>(
        bsearch_position(&c.key, sorted, 5, sizeof(int), compare_ints, &result));
    EXPECT_EQ(at - sorted, c.index) << c.key;
    EXPECT_EQ(result == 0, c.found) << c.key;
  }
  int result = 0;
  int key = 1;
  EXPECT_EQ(bsearch_position(&key, sorted, 0, sizeof(int), compare_ints, &result), sorted);
  EXPECT_EQ(result, -1);
}

TEST(Text, ClockDifferencesSurviveTheWrap) {
  EXPECT_GT(clock_diff(INT32_MIN + 5, INT32_MAX - 5), 0);
  // The difference is taken in 32 bits: (INT32_MIN+5) - (INT32_MAX-5) is -2^32 + 11, which wraps
  // to 11.
  EXPECT_EQ(clock_diff(INT32_MIN + 5, INT32_MAX - 5), 11);
  EXPECT_LT(clock_diff(100, 200), 0);
  int32_t a = clock_cs();
  // A later reading never comes out behind an earlier one.
  EXPECT_GE(clock_diff(clock_cs(), a), 0);
}

uint64_t injected_ms;
// The fake tick source: it returns whatever millisecond count the test last stored.
uint64_t injected_clock() { return injected_ms; }

// The clock comes from the 64-bit tick count, so it wraps at 2^32
// centiseconds and a difference across the wrap is still the time between.
// (From the 32-bit millisecond count it wrapped at 429,496,729, where the
// difference jumped by that much.)
TEST(Text, TheCentisecondClockWrapsAtTwoToThe32) {
  const uint64_t WRAP_MS = 0x100000000ull * 10;  // 2^32 centiseconds
  const uint64_t OLD_WRAP_MS = 0x100000000ull;   // 2^32 milliseconds
  const struct {
    uint64_t before_ms, after_ms;
    int32_t before_cs, diff_cs;
  } cases[] = {
      {0, 10, 0, 1},
      {999, 1000, 99, 1},  // whole centiseconds only
      {OLD_WRAP_MS - 10, OLD_WRAP_MS + 10, 429496728, 2},
      {OLD_WRAP_MS - 1000, OLD_WRAP_MS + 5000, 429496629, 600},
      {WRAP_MS - 30, WRAP_MS + 20, -3, 5},
      {WRAP_MS - 10, WRAP_MS, -1, 1},
      {WRAP_MS - 50000, WRAP_MS + 70000, -5000, 12000},
      {WRAP_MS / 2 - 10, WRAP_MS / 2 + 10, INT32_MAX, 2},
      {3 * WRAP_MS - 10, 3 * WRAP_MS + 10, -1, 2},
  };
  for (const auto &c : cases) {
    clock_set_tick_source(injected_clock);
    injected_ms = c.before_ms;
    int32_t before = clock_cs();
    injected_ms = c.after_ms;
    int32_t after = clock_cs();
    // The system source comes back before any check, so the fake never outlives its row.
    clock_set_tick_source(nullptr);
    EXPECT_EQ(before, c.before_cs) << c.before_ms;
    EXPECT_EQ(clock_diff(after, before), c.diff_cs) << c.before_ms;
    // Swapping the arguments must give the negated difference, also across the wrap.
    EXPECT_EQ(clock_diff(before, after), -c.diff_cs) << c.before_ms;
  }
  // Back on the system's clock.
  int32_t a = clock_cs();
  EXPECT_GE(clock_diff(clock_cs(), a), 0);
}

}  // namespace
