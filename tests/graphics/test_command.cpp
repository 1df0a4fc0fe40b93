/*
 * Tests the reading and writing of command strings, in which a backslash and a letter start a
 * command whose argument runs to the next one, a doubled backslash stands for one, and text before
 * any command is the argument of s. command_next walks every command, command_find and
 * command_locate pick out one letter's argument unescaped or still escaped, command_replace and
 * command_escape write arguments, and command_condition evaluates a condition argument against
 * gadget flags.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics/command.h"

namespace {

// Once the C++ escapes are undone, this holds L and V with empty arguments, s with X 1200 x Y 600,
// and K with D1.
const char kSize[] = "\\L\\V\\sX 1200 x Y 600\\KD1";

// Every command of a string, as "letter=argument;" pairs.
std::string all_commands(const char *string) {
  std::string out;
  char argument[COMMAND_MAX + 1];
  for (const char *at = string; *at != '\0';) {
    // Returns the letter, fills argument and moves at past the command; a letter of 0, from a lone
    // backslash at the end, is shown as '0'.
    char letter = command_next(at, argument, &at);
    out += letter ? letter : '0';
    out += "=" + std::string(argument) + ";";
  }
  return out;
}

TEST(Command, NextReadsEachCommandWithItsUnescapedArgument) {
  struct Row {
    const char *string, *expected;
  };
  const Row rows[] = {
      {"plain text", "s=plain text;"},
      {kSize, "L=;V=;s=X 1200 x Y 600;K=D1;"},
      {"lead\\KD1", "s=lead;K=D1;"},
      {"\\sA\\\\B\\u1", "s=A\\B;u=1;"},  // a doubled backslash does not end the argument
      {"\\s\\\\\\\\", "s=\\\\;"},
      {"\\sA\\", "s=A;0=;"},  // a lone backslash at the end is read safely
      {"\\", "0=;"},
      {"", ""},
  };
  for (const Row &r : rows) EXPECT_EQ(all_commands(r.string), r.expected) << r.string;
}

// Returns buffer holding the first such command's unescaped argument, or nullptr; a letter of 0 is
// never found, though command_next reports one.
TEST(Command, FindGivesTheFirstArgumentOfALetter) {
  struct Row {
    const char *string;
    char letter;
    const char *expected;  // nullptr: not found
  };
  const Row rows[] = {
      {"just text", 's', "just text"},
      {kSize, 's', "X 1200 x Y 600"},
      {kSize, 'K', "D1"},
      {kSize, 'L', ""},
      {kSize, 'P', nullptr},
      {"\\sA\\\\B", 's', "A\\B"},
      {"\\u1\\u0", 'u', "1"},
      {"\\Ihand\\ihand", 'i', "hand"},  // letters are case-sensitive
      {"\\sA\\", 's', "A"},
      {"\\sA\\", '\0', nullptr},
  };
  for (const Row &r : rows) {
    char buffer[COMMAND_MAX + 1];
    const char *got = command_find(r.string, r.letter, buffer);
    if (!r.expected) {
      EXPECT_EQ(got, nullptr) << r.string << " " << r.letter;
    } else {
      ASSERT_EQ(got, buffer) << r.string << " " << r.letter;
      EXPECT_STREQ(got, r.expected) << r.string << " " << r.letter;
    }
  }
}

// One array is both source and buffer: the unescaped A\B\C is written over the start of the string
// it is read from.
TEST(Command, FindMayWriteIntoTheStringItReads) {
  char string[] = "\\L\\sA\\\\B\\\\C\\K1";
  EXPECT_EQ(command_find(string, 's', string), string);
  EXPECT_STREQ(string, "A\\B\\C");
}

// start and end bound the still-escaped argument, and string_end is the terminating NUL. A missing
// letter returns false, leaves start null and still sets string_end.
TEST(Command, LocateGivesTheEscapedArgumentAndTheEnd) {
  const char *start = nullptr, *end = nullptr, *string_end = nullptr;
  ASSERT_TRUE(command_locate('s', kSize, &start, &end, &string_end));
  EXPECT_EQ(std::string(start, end), "X 1200 x Y 600");
  EXPECT_EQ(string_end, kSize + strlen(kSize));

  const char implied[] = "text\\K1";
  ASSERT_TRUE(command_locate('s', implied, &start, &end, &string_end));
  EXPECT_EQ(start, implied);
  EXPECT_EQ(std::string(start, end), "text");

  start = end = nullptr;
  EXPECT_FALSE(command_locate('P', kSize, &start, &end, &string_end));
  EXPECT_EQ(string_end, kSize + strlen(kSize));
  EXPECT_EQ(start, nullptr);
}

// The new argument replaces the old one whole, escaped pairs included, with the rest of the string
// moved up or back; plain text is replaced as s.
TEST(Command, ReplacePutsTheNewArgumentInPlace) {
  struct Row {
    const char *string;
    char letter;
    const char *argument, *expected;
  };
  const Row rows[] = {
      {kSize, 's', "X 3 x Y 4", "\\L\\V\\sX 3 x Y 4\\KD1"},
      {kSize, 's', "a much longer text than before",
       "\\L\\V\\sa much longer text than before\\KD1"},
      {kSize, 's', "", "\\L\\V\\s\\KD1"},
      {kSize, 'K', "2", "\\L\\V\\sX 1200 x Y 600\\K2"},
      {kSize, 'P', "ihand", kSize},  // absent letter: unchanged
      {"plain", 's', "other", "other"},
      {"\\sA\\\\B\\K1", 's', "C", "\\sC\\K1"},
  };
  for (const Row &r : rows) {
    char buffer[COMMAND_MAX + 1];
    strcpy(buffer, r.string);
    command_replace(r.letter, r.argument, buffer);
    EXPECT_STREQ(buffer, r.expected) << r.string << " " << r.letter << " " << r.argument;
  }
}

// capacity counts the terminator, so abcdef in 4 bytes keeps abc. A backslash is written only with
// its pair, so ab\c in 4 bytes stops at ab.
TEST(Command, EscapeDoublesBackslashesWithinTheCapacity) {
  struct Row {
    const char *source;
    size_t capacity;
    const char *expected;
  };
  // clang-format off
  const Row rows[] = {
      {"a\\b", 16, "a\\\\b"},
      {"ab\\c", 4, "ab"},  // the pair does not fit: never half of it
      {"ab\\c", 5, "ab\\\\"},
      {"abcdef", 4, "abc"},
      {"\\", 2, ""},
      {"\\", 3, "\\\\"},
      {"x", 1, ""},
      {"", 8, ""},
  };
  // clang-format on
  for (const Row &r : rows) {
    char buffer[32];
    // The # filling shows any write at buffer[capacity].
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(command_escape(buffer, r.source, r.capacity), buffer);
    EXPECT_STREQ(buffer, r.expected) << r.source << " " << r.capacity;
    EXPECT_EQ(buffer[r.capacity], '#') << "wrote past the capacity";
  }
}

// Each text, a trailing backslash included, must come back from its escaped form placed between
// \L\s and \K1.
TEST(Command, EscapedTextReadsBackUnchanged) {
  const char *texts[] = {"C:\\Pictures\\rose.bmp", "\\\\", "no backslash", "end\\"};
  for (const char *text : texts) {
    char escaped[64], command[80], back[64];
    command_escape(escaped, text, sizeof escaped);
    snprintf(command, sizeof command, "\\L\\s%s\\K1", escaped);
    ASSERT_NE(command_find(command, 's', back), nullptr);
    EXPECT_STREQ(back, text);
  }
}

TEST(Command, ConditionsReadTermsLeftToRight) {
  struct Row {
    const char *argument;
    uint32_t flags;
    bool before, expected, mentions_g;
  };
  const Row rows[] = {
      {"F", GADGET_FOCUS, false, true, false},
      {"F", 0, true, false, false},  // a plain term replaces the condition
      {"!F", 0, false, true, false},
      {"+S", 0, true, true, false},  // OR keeps what was true
      {"-S", GADGET_SELECTED, false, false, false},
      {"F-S", GADGET_FOCUS | GADGET_SELECTED, false, true, false},
      {"F-S", GADGET_FOCUS, false, false, false},
      {"0+P", GADGET_PRESSED, true, true, false},
      {"+-P", 0, true, false, false},  // the last of + and - counts
      {"-+P", 0, true, true, false},
      {"M", 0xFFFFFFFF & ~GADGET_MARKED, true, false, false},
      {"G", GADGET_DISABLED, false, true, true},
      {"1G", 0, false, false, true},
      {"!G", GADGET_DISABLED, true, false, true},
      {"1x", 0, false, true, false},   // another letter repeats the term before
      {"x", 0, true, false, false},    // ... which is false for the first
      {"!!1", 0, false, true, false},  // two negations cancel
      {"", 0, true, true, false},
  };
  for (const Row &r : rows) {
    // Terms act on the earlier value: a plain term replaces it, + ORs, - ANDs and ! negates. The
    // digits 0 and 1 are constants, and another letter repeats the term before. So F-S with only
    // focus set is false, and the return says whether G was read.
    bool condition = r.before;
    bool g = command_condition(r.argument, r.flags, &condition);
    EXPECT_EQ(condition, r.expected) << r.argument;
    EXPECT_EQ(g, r.mentions_g) << r.argument;
  }
}

}  // namespace
