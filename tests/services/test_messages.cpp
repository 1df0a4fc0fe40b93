#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "services/memblock.h"
#include "services/messages.h"
#include "services/stream.h"
#include "tests/support/support.h"

namespace {

// Tests that load their own files start from an empty store and leave the
// program's messages behind them.
class Messages : public testing::Test {
 protected:
  void TearDown() override { testsupport_load_messages(); }
  // Loads these bytes as a messages file into an empty store.
  ErrorBlock *load_only(const std::string &bytes) {
    messages_init();
    folder_.write("m.txt", bytes);
    return messages_load(folder_.path().c_str(), "m.txt");
  }
  std::string expand(const std::string &text, int capacity) {
    char buffer[300];
    strcpy(buffer, text.c_str());
    EXPECT_EQ(messages_expand(buffer, capacity), nullptr);
    return buffer;
  }
  TestFolder folder_;
};

TEST_F(Messages, TheProgramsMessagesAreLoaded) {
  const struct {
    const char *token, *text;
  } cases[] = {
      {"NAME", "Zarir"},
      {"ABOUT", "About Zarir"},
      {"EREPDEC", "Repeated decimal point"},  // first line of the file
      {"EINT", "Bad integer."},
      {"ENOE", "Error not found."},  // first line after the change to CR LF
      {"M16", "16 million"},         // last line
      {"name", "name"},              // letter case matters
      {"NOSUCH", "NOSUCH"},
  };
  for (const auto &c : cases) EXPECT_STREQ(messages_lookup(c.token), c.text) << c.token;
}

TEST_F(Messages, ErrorsReadAsTheirMessages) {
  EXPECT_STREQ(error_raise(99)->text, "Error not found.");
  EXPECT_EQ(error_raise(99)->number, 99);
  EXPECT_STREQ(error_raise(28)->text, "ENOTFOUND");
  EXPECT_STREQ(error_raise(2)->text, "Not enough memory.");
  EXPECT_STREQ(error_raisef(21, 7)->text, "Bad template tag 7.");
  EXPECT_STREQ(error_raisef(7, "{NAME}")->text, "Template Zarir not found.");
  static const ErrorTableRow tracer_rows[] = {{512, "{EBADBITS}"}, {0, nullptr}};
  static ErrorTableLink link;
  error_table_register(tracer_rows, &link);
  EXPECT_STREQ(error_raise(512)->text,
               "Image has too many colours to trace. Only images with 256 colours or less can be "
               "traced.");
  testsupport_register_tables();
}

TEST_F(Messages, Expansion) {
  const struct {
    const char *text;
    int capacity;
    const char *expected;
  } cases[] = {
      {"{NAME}", 252, "Zarir"},
      {"x{ABOUT}y", 252, "xAbout Zariry"},
      {"{{NAME}", 252, "{NAME}"},
      {"{{{NAME}", 252, "{{NAME}"},  // the brace after the pair is not looked at
      {"{NAME", 252, "{NAME"},
      {"a{", 252, "a{"},
      {"{}", 252, ""},
      {"{ENOTFOUND}", 252, "ENOTFOUND"},
      {"{1234567890123456789012345678901}", 252, "{1234567890123456789012345678901}"},
      {"{123456789012345678901234567890}", 252, "123456789012345678901234567890"},
      {"{ABOUT}", 12, "About Zarir"},         // 11 characters fit below 12
      {"{ABOUT}", 11, "{ABOUT}"},             // reaching the capacity is refused
      {"{ABOUT}{NAME}", 13, "{ABOUT}Zarir"},  // a later, shorter one still expands
      {"{{ABOUT}{NAME}", 252, "{ABOUT}Zarir"},
  };
  for (const auto &c : cases) EXPECT_EQ(expand(c.text, c.capacity), c.expected) << c.text;
}

TEST_F(Messages, FilesFollowTheLineRules) {
  const struct {
    const char *what;
    std::string bytes;
    const char *token, *text;
  } cases[] = {
      {"CR LF", "A:one\r\nB:two\r\n", "B", "two"},
      {"LF CR and blank lines", "\n\nA:one\n\r\n\nB:two", "B", "two"},
      {"no line end at the end", "A:one\nB:two", "B", "two"},
      {"comment", "// C:hidden\nA:one\n", "C", "C"},
      {"comment after spaces is text", "  // C:shown\n", "  // C", "shown"},
      {"colon in the text", "A:b:c\n", "A", "b:c"},
      {"byte 31 is text", "A:x\x1Fy\n", "A", "x\x1Fy"},
      {"tab ends the text", "A:x\ty\n", "A", "x"},
      {"a line without a colon joins the next", "junk\nA:one\n", "A", "A"},
      {"empty text in the middle stays", "A:\nB:two\n", "A", ""},
      {"empty text at the end goes", "A:one\nB:\n", "B", "B"},
      {"last token without a colon", "A:one\nB", "A", "one"},
      {"the first definition wins", "A:one\nA:two\n", "A", "one"},
      {"empty token", ":x\nA:one\n", "", ""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(load_only(c.bytes), nullptr) << c.what;
    EXPECT_STREQ(messages_lookup(c.token), c.text) << c.what;
  }
  EXPECT_EQ(load_only("// only\n\n// comments\r\n\r\n"), nullptr);
  EXPECT_STREQ(messages_lookup("only"), "only");
}

TEST_F(Messages, LaterFilesAddBehind) {
  ASSERT_EQ(load_only("A:one\n"), nullptr);
  folder_.write("n.txt", "A:two\nB:three\n");
  ASSERT_EQ(messages_load(folder_.path().c_str(), "n.txt"), nullptr);
  EXPECT_STREQ(messages_lookup("A"), "one");
  EXPECT_STREQ(messages_lookup("B"), "three");
  // A missing file now names the path.
  ErrorBlock *e = messages_load(folder_.path().c_str(), "none.txt");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 28);
  EXPECT_EQ(std::string(e->text), "ENOTFOUND");  // the message has no %s to show it
  EXPECT_STREQ(messages_lookup("B"), "three");
}

TEST_F(Messages, MissingOrUnreadableFiles) {
  messages_init();
  ErrorBlock *e = messages_load(folder_.path().c_str(), "none.txt");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 28);
  EXPECT_STREQ(e->text, "Messages file not found.");
  // A folder where the file should be is not a messages file either.
  e = messages_load(testsupport_resources_dir().c_str(), "..");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 28);
  // A path too long for 259 characters.
  e = messages_load(std::string(250, 'd').c_str(), "Messages.txt");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 30);
  // No memory to grow the store: it keeps what it had.
  ASSERT_EQ(load_only("A:one\n"), nullptr);
  folder_.write("n.txt", "B:two\n");
  memory_refuse_from(1);
  e = messages_load(folder_.path().c_str(), "n.txt");
  memory_refuse_from(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 2);
  EXPECT_STREQ(messages_lookup("A"), "one");
  EXPECT_STREQ(messages_lookup("B"), "B");
  // A file that is there but cannot be read: the read's error, and the
  // store keeps what it had.
  fs_limit_transfers(0);
  e = messages_load(folder_.path().c_str(), "n.txt");
  fs_limit_transfers(-1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 3);
  EXPECT_STREQ(messages_lookup("A"), "one");
  EXPECT_STREQ(messages_lookup("B"), "B");
  EXPECT_EQ(messages_load(folder_.path().c_str(), "n.txt"), nullptr);
  EXPECT_STREQ(messages_lookup("B"), "two");
}

TEST_F(Messages, SelfReferenceEnds) {
  ASSERT_EQ(load_only("SELF:<{SELF}>\nA:{B}\nB:{A}\nC:{D}{D}\nD:d\n"), nullptr);
  EXPECT_EQ(expand("{SELF}", 252), "<{SELF}>");
  EXPECT_EQ(expand("{A}", 252), "{A}");
  EXPECT_EQ(expand("{C}{C}", 252), "dddd");  // a token may appear twice side by side
}

TEST_F(Messages, FormattingWithTokens) {
  char out[32];
  EXPECT_EQ(messages_sprintf(sizeof out, out, "{ETEMPX}", 9), nullptr);
  EXPECT_STREQ(out, "Bad template tag 9.");
  EXPECT_EQ(messages_sprintf(sizeof out, out, "%s!", "{NAME}"), nullptr);
  EXPECT_STREQ(out, "Zarir!");
  EXPECT_EQ(messages_sprintf(8, out, "%s", "abcdefghij"), nullptr);
  EXPECT_STREQ(out, "abcdefg");
  std::string long_format = "{NAME}" + std::string(1100, 'x');
  char big[2000];
  ErrorBlock *e = messages_sprintf(sizeof big, big, long_format.c_str());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 30);
  EXPECT_EQ(std::string(big, 6), "{NAME}") << "a cut format stays unexpanded";
  EXPECT_EQ(strlen(big), 1023u);
}

}  // namespace
