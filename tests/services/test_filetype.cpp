/*
 * Checks the file-type tables and the path helpers. Type lookups search the registered tables
 * newest first. The fixture resets the tables and registers the test-support rows in SetUp, then
 * resets again in TearDown, so no table outlives a test. The Paths tests use no tables: they join,
 * split and change backslash-separated paths in fixed-size buffers, and give error 30 when a
 * result would not fit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "services/filetype.h"
#include "tests/support/support.h"

namespace {

// A table like the tracer's registered alone, as at start-up.
class FileTypes : public testing::Test {
 protected:
  void SetUp() override {
    filetype_reset();
    filetype_register(testsupport_filetype_rows, &link_);
  }
  void TearDown() override { filetype_reset(); }
  // The link handed to filetype_register is a fixture member, so it exists for the whole test.
  FileTypeLink link_;
};

TEST_F(FileTypes, TypeOfAPath) {
  // Only the leaf decides the type, by the extension after its dot or a comma suffix as in
  // "pic,bmp", and letter case does not matter. In "a,bmp\\b" and "dir.bmp\\x" the suffix belongs
  // to a folder, so they give 0xFFD. A leaf with no extension, an unlisted one or an empty path
  // also gives 0xFFD, while "x.dat" gives -2.
  const struct {
    const char *path;
    int32_t type;
  } cases[] = {
      {"a\\b.BMP", 0x69C},   {"a\\b.txt", 0xFFD},    {"a\\b", 0xFFD}, {"a\\pic,bmp", 0x69C},
      {"a,bmp\\b", 0xFFD},   {"x.emf", 257},         {"x.wmf", 256},  {"x.dat", -2},
      {"dir.bmp\\x", 0xFFD}, {"my pic.b mp", 0xFFD}, {"", 0xFFD},
  };
  for (const auto &c : cases) EXPECT_EQ(fs_file_type(c.path), c.type) << c.path;
}

TEST_F(FileTypes, ExtensionsAndDescriptions) {
  char ext[8] = "junk";
  int found = -1;
  // The fourth argument picks which matching row to use, counting from 0. found reports whether
  // that row exists.
  filetype_extension(258, ext, sizeof ext, 0, &found);
  EXPECT_STREQ(ext, "wmf");
  EXPECT_EQ(found, 1);
  // A type with no row falls back to "dat" with found 0, and its description is the data one.
  filetype_extension(999, ext, sizeof ext, 0, &found);
  EXPECT_STREQ(ext, "dat");
  EXPECT_EQ(found, 0);
  filetype_extension(0x69C, ext, sizeof ext, 1, &found);  // only one bmp row
  EXPECT_EQ(found, 0);
  EXPECT_STREQ(filetype_description(999), "Data (*.dat)");
  EXPECT_STREQ(filetype_description(257), "Enhanced metafile (*.emf)");
  // Extension lookup ignores case. An unlisted extension gives 0xFFD while tables exist, but -1
  // once filetype_reset has removed them all.
  EXPECT_EQ(filetype_of_extension("WMF"), 256);
  EXPECT_EQ(filetype_of_extension("png"), 0xFFD);

  // A newer table is searched first; without any table there is nothing.
  static const FileTypeRow newer[] = {{0x69C, "dib", "Device-independent bitmap"},
                                      {FILETYPE_END, nullptr, nullptr}};
  FileTypeLink newer_link;
  filetype_register(newer, &newer_link);
  // Because the newer table is searched first, row 0 for 0x69C is now "dib" and row 1 is the older
  // "bmp".
  filetype_extension(0x69C, ext, sizeof ext, 1, &found);
  EXPECT_STREQ(ext, "bmp");
  EXPECT_EQ(filetype_of_extension("dib"), 0x69C);
  filetype_reset();
  filetype_extension(0x69C, ext, sizeof ext, 0, &found);
  EXPECT_STREQ(ext, "");
  EXPECT_EQ(filetype_description(0x69C), nullptr);
  EXPECT_EQ(filetype_of_extension("bmp"), -1);
  char description[4] = "xx";
  // With no tables, the copy overwrites "xx" with an empty string.
  filetype_description_copy(1, description, sizeof description);
  EXPECT_STREQ(description, "");
}

TEST(Paths, Concatenation) {
  const struct {
    const char *start;
    int size;
    const char *leaf;
    const char *expected;
    int error;
  } cases[] = {
      {"C:\\dir\\", 260, "x", "C:\\dir\\x", 0},
      {"C:\\dir", 260, "x", "C:\\dir\\x", 0},
      {"", 260, "x", "\\x", 0},
      {"1234567", 8, "x", "1234567", 30},  // no room for the backslash: unchanged
      {"12345", 8, "xyz", "12345\\x", 30},
      {"123456\\", 8, "x", "123456\\", 30},
  };
  // fs_strcat adds a backslash only when the start lacks one, and everything must fit in size
  // bytes with the terminator. "1234567" in 8 bytes has no room for the separator, so it is left
  // unchanged. "12345" + "xyz" keeps what fits, "12345\\x" (7 characters plus the terminator), and
  // still reports error 30.
  for (const auto &c : cases) {
    char buffer[260];
    strcpy(buffer, c.start);
    ErrorBlock *e = fs_strcat(buffer, c.size, c.leaf);
    EXPECT_STREQ(buffer, c.expected) << c.start << " + " << c.leaf;
    EXPECT_EQ(e ? e->number : 0, c.error) << c.start << " + " << c.leaf;
  }
  char buffer[10];
  // "C:\\a\\b.c" is 8 characters and fits in 10 bytes. "C:\\abcdefghij" is already 13 characters,
  // so the join fails with error 30.
  EXPECT_EQ(fs_join(buffer, sizeof buffer, "C:\\a", "b.c"), nullptr);
  EXPECT_STREQ(buffer, "C:\\a\\b.c");
  ErrorBlock *e = fs_join(buffer, sizeof buffer, "C:\\abcdefghij", "b");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 30);
}

TEST(Paths, LeafAndExtension) {
  // The leaf starts after the last backslash or colon. A slash splits only a path that has
  // neither, so "C:\\a/b" keeps "a/b".
  EXPECT_STREQ(fs_leaf("C:\\a/b"), "a/b");
  EXPECT_STREQ(fs_leaf("C:file"), "file");
  EXPECT_STREQ(fs_leaf("x/y"), "y");
  EXPECT_STREQ(fs_leaf("plain"), "plain");
  // The extension is taken from the leaf only, after its last dot, so "a.b\\c" has none.
  EXPECT_STREQ(fs_extension("a.b\\c.d.e"), "e");
  EXPECT_STREQ(fs_extension("a.b\\c"), "");
  // A leaf with no extension gives 1, an extension matching in any case gives 0, and a different
  // extension gives nonzero.
  EXPECT_EQ(fs_ext_differs("pic", "bmp"), 1);
  EXPECT_EQ(fs_ext_differs("pic.BMP", "bmp"), 0);
  EXPECT_NE(fs_ext_differs("pic.emf", "bmp"), 0);
}

TEST(Paths, SettingAndInsertingBeforeTheExtension) {
  const struct {
    const char *path;
    const char *ext;
    const char *expected;
  } set_cases[] = {{"pic.BMP", "bmp", "pic.BMP"},
                   {"pic", "bmp", "pic.bmp"},
                   {"pic.emf", "bmp", "pic.bmp"},
                   {"pic.", "bmp", "pic.bmp"},
                   {"a.b\\pic", "emf", "a.b\\pic.emf"}};
  // A matching extension is kept as written, a different one is replaced, and a bare trailing dot
  // gets the extension. A dot in a folder name does not count.
  for (const auto &c : set_cases) {
    char buffer[32];
    strcpy(buffer, c.path);
    EXPECT_EQ(fs_set_ext(buffer, sizeof buffer, c.ext), nullptr);
    EXPECT_STREQ(buffer, c.expected) << c.path;
  }
  char small[8] = "pic";
  // "pic.tiff" needs 9 bytes with its terminator, one more than small holds, so the call fails
  // with error 30 and leaves "pic".
  ErrorBlock *e = fs_set_ext(small, sizeof small, "tiff");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 30);
  EXPECT_STREQ(small, "pic");

  char buffer[16] = "Sprites.spr";
  // The text goes in before the last dot, or at the end when there is none.
  EXPECT_EQ(fs_insert_before_ext(buffer, sizeof buffer, "22"), nullptr);
  EXPECT_STREQ(buffer, "Sprites22.spr");
  strcpy(buffer, "Sprites");
  EXPECT_EQ(fs_insert_before_ext(buffer, sizeof buffer, "22"), nullptr);
  EXPECT_STREQ(buffer, "Sprites22");
  // "Sprites2222" needs 12 bytes, more than the 11 allowed, so the buffer keeps "Sprites22".
  e = fs_insert_before_ext(buffer, 11, "22");
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(buffer, "Sprites22");
}

}  // namespace
