/*
 * Checks the error service. Raising a number fills one shared block from the registered tables,
 * error_make builds a block from its own format, and the system block is a separate one. Tests
 * here register or clear tables, so TearDown calls testsupport_register_tables to put the
 * program's tables back before the next test runs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "services/error.h"
#include "tests/support/support.h"

namespace {

class ErrorTest : public testing::Test {
 protected:
  // Without this, a test that cleared the tables would leave every later raise reading {ENOE}.
  void TearDown() override { testsupport_register_tables(); }
};

TEST_F(ErrorTest, NumberZeroIsSuccessAndLeavesTheBlockAlone) {
  ErrorBlock *before = error_raise(2);
  std::string text = before->text;
  // Number 0 means success: no block is returned, and the block filled by raising 2 keeps its
  // number and text.
  EXPECT_EQ(error_raise(0), nullptr);
  EXPECT_EQ(before->number, 2);
  EXPECT_EQ(text, before->text);
}

TEST_F(ErrorTest, MakeWithNumberZeroIsStillAnError) {
  ErrorBlock *e = error_make(0, "This is not a BMP file");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 0);
  EXPECT_STREQ(e->text, "This is not a BMP file");
}

TEST_F(ErrorTest, TokenWithoutMessageShowsItsBareName) {
  ErrorBlock *e = error_raise(28);
  EXPECT_EQ(e->number, 28);
  EXPECT_STREQ(e->text, "ENOTFOUND");
}

TEST_F(ErrorTest, RaisedTextIsNotAFormat) {
  // A table ends at a row whose number is 0 and whose text is null.
  static const ErrorTableRow rows[] = {{700, "keep %s and %d"}, {0, nullptr}};
  static ErrorTableLink link;
  error_table_register(rows, &link);
  // error_raise copies the row text as it stands, so its % sequences survive. error_raisef uses
  // the same text as the format for its arguments.
  EXPECT_STREQ(error_raise(700)->text, "keep %s and %d");
  EXPECT_STREQ(error_raisef(700, "this", 7)->text, "keep this and 7");
}

TEST_F(ErrorTest, FormattedTextIsCutAt251Characters) {
  static const ErrorTableRow rows[] = {{701, "%s"}, {0, nullptr}};
  static ErrorTableLink link;
  error_table_register(rows, &link);
  std::string longer(300, 'x');
  // Index 250 holds the 251st character, the last one kept, so finding 'y' there shows the cut
  // falls right after it.
  longer[250] = 'y';
  ErrorBlock *e = error_raisef(701, longer.c_str());
  EXPECT_EQ(strlen(e->text), 251u);
  EXPECT_EQ(e->text[250], 'y');
  // error_make formats as well: "%s!" on 300 x's would give 301 characters, and these are cut to
  // the same 251.
  e = error_make(5, "%s!", longer.c_str());
  EXPECT_EQ(strlen(e->text), 251u);
}

TEST_F(ErrorTest, NewestTableWins) {
  static const ErrorTableRow older[] = {{702, "older"}, {703, "only older"}, {0, nullptr}};
  static const ErrorTableRow newer[] = {{702, "newer"}, {0, nullptr}};
  static ErrorTableLink older_link, newer_link;
  error_table_register(older, &older_link);
  error_table_register(newer, &newer_link);
  // Lookup falls through to the older table for 703, which only that table has. No registered
  // table has 99.
  EXPECT_STREQ(error_token(702), "newer");
  EXPECT_STREQ(error_token(703), "only older");
  EXPECT_STREQ(error_token(99), "{ENOE}");
}

TEST_F(ErrorTest, ResetForgetsEveryTable) {
  error_tables_reset();
  EXPECT_STREQ(error_token(2), "{ENOE}");
  EXPECT_STREQ(error_token(512), "{ENOE}");
}

TEST_F(ErrorTest, ANewerErrorOverwritesTheSameBlock) {
  ErrorBlock *first = error_raise(3);
  ErrorBlock *second = error_raise(2);
  // A pointer kept from an earlier raise therefore shows the latest error.
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->number, 2);
}

TEST_F(ErrorTest, SystemBlockIsSeparate) {
  ErrorBlock *sys = error_system_block();
  ErrorBlock *tk = error_raise(3);
  EXPECT_NE(sys, tk);
}

TEST_F(ErrorTest, EveryNumberTheCodeRaisesHasARow) {
  const int numbers[] = {ERR_MEMORY,         ERR_READ,           ERR_WRITE,
                         ERR_CORRUPT_MEMORY, ERR_EVENT,          ERR_TEMPLATE_TAG,
                         ERR_REPORT_SILENT,  ERR_SAVE_CANCELLED, ERR_LOAD_CANCELLED,
                         ERR_NOT_FOUND,      ERR_MAX_STRING};
  // Streaming n names the number that has no row when a check fails.
  for (int n : numbers) EXPECT_STRNE(error_token(n), "{ENOE}") << n;
  EXPECT_STREQ(error_token(ERR_GRAPHICS), "{ENOE}");  // 25 lives in the system block only
}

}  // namespace
