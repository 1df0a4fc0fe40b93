// The BMP reader against the BMP suite (good, questionable and bad sets) and
// small hand-made files for the cases the suite does not pin down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/bmp.h"
#include "services/memblock.h"
#include "tests/formats/files.h"
#include "tests/support/support.h"

namespace {

std::string suite(const char *name) {
  return std::string(ZARIR_TESTDATA_DIR) + "/bmpsuite/" + name;
}

// A decoded picture and the reader's answer.
struct Read {
  BitmapImage *image = nullptr;
  std::string error;  // empty on success; "#3" for error 3, whose text is a token
  bool ok() const { return error.empty(); }
  const BitmapFrame &frame() const { return image->image.frame; }
  ~Read() { bitmap_free(&image); }
};

void read_bytes(const std::vector<uint8_t> &bytes, Read *r) {
  ASSERT_EQ(bitmap_new(&r->image), nullptr);
  ErrorBlock *e = bmp_read_memory(bytes.data(), bytes.size(), &r->image);
  if (e) r->error = e->number == ERR_READ ? "#3" : e->text[0] ? e->text : "(empty error text)";
}

void read_suite_file(const char *name, Read *r) {
  std::vector<uint8_t> bytes = load_file(suite(name));
  if (bytes.empty())
    r->error = "cannot read the test file " + suite(name);
  else
    read_bytes(bytes, r);
}

// Red, green and blue of a pixel; 16-bit pixels give their 5-bit channels.
void pixel_rgb(const BitmapFrame &f, int32_t x, int32_t row, uint8_t out[3]) {
  const uint8_t *p = frame_row(&f, row);
  uint32_t v;
  switch (f.bits) {
    case 16:
      v = (uint32_t)(p[2 * x] | p[2 * x + 1] << 8);
      out[0] = (v >> 10) & 31, out[1] = (v >> 5) & 31, out[2] = v & 31;
      return;
    case 24:
      out[0] = p[3 * x + 2], out[1] = p[3 * x + 1], out[2] = p[3 * x];
      return;
    case 32:
      memcpy(&v, p + 4 * x, 4);
      break;
    default:
      v = (uint32_t)f.palette[frame_pixel(x, row, &f)];
  }
  out[0] = (uint8_t)(v >> 16), out[1] = (uint8_t)(v >> 8), out[2] = (uint8_t)v;
}

uint32_t picture_hash(const BitmapFrame &f) {
  uint32_t h = 0x811C9DC5u;
  for (int32_t row = 0; row < f.height; row++)
    for (int32_t x = 0; x < f.width; x++) {
      uint8_t rgb[3];
      pixel_rgb(f, x, row, rgb);
      for (uint8_t b : rgb) h = (h ^ b) * 0x01000193u;
    }
  return h;
}

// The good set: every file reads, and its pixels hash to what ImageMagick
// decodes (tests/formats/bmpsuite_references.py made these rows).
TEST(BmpSuite, GoodFilesReadAsImageMagickDecodesThem) {
  struct Row {
    const char *name;
    int32_t width, height, sixteen;
    uint32_t hash;
  };
  const Row rows[] = {
      {"g/pal1.bmp", 127, 64, 0, 0xA607942Du},
      {"g/pal1bg.bmp", 127, 64, 0, 0xA4B8E905u},
      {"g/pal1wb.bmp", 127, 64, 0, 0xA607942Du},
      {"g/pal4.bmp", 127, 64, 0, 0xA4439DA9u},
      {"g/pal4gs.bmp", 127, 64, 0, 0x98867094u},
      {"g/pal4rle.bmp", 127, 64, 0, 0xA4439DA9u},
      {"g/pal8-0.bmp", 127, 64, 0, 0x510C2814u},
      {"g/pal8.bmp", 127, 64, 0, 0x510C2814u},
      {"g/pal8gs.bmp", 127, 64, 0, 0xD11D8DAFu},
      {"g/pal8nonsquare.bmp", 127, 32, 0, 0x4111034Cu},
      {"g/pal8os2.bmp", 127, 64, 0, 0x510C2814u},
      {"g/pal8rle.bmp", 127, 64, 0, 0x510C2814u},
      {"g/pal8topdown.bmp", 127, 64, 0, 0x510C2814u},
      {"g/pal8v4.bmp", 127, 64, 0, 0x510C2814u},
      {"g/pal8v5.bmp", 127, 64, 0, 0x510C2814u},
      {"g/pal8w124.bmp", 124, 61, 0, 0x22674BFDu},
      {"g/pal8w125.bmp", 125, 62, 0, 0x939742D3u},
      {"g/pal8w126.bmp", 126, 63, 0, 0x167F840Du},
      {"g/rgb16-565.bmp", 127, 64, 1, 0xF7EEF8A5u},
      {"g/rgb16-565pal.bmp", 127, 64, 1, 0xF7EEF8A5u},
      {"g/rgb16.bmp", 127, 64, 1, 0x9691F0D7u},
      {"g/rgb16bfdef.bmp", 127, 64, 1, 0x9691F0D7u},
      {"g/rgb24.bmp", 127, 64, 0, 0x03B3E94Fu},
      {"g/rgb24pal.bmp", 127, 64, 0, 0x03B3E94Fu},
      {"g/rgb32.bmp", 127, 64, 0, 0x03B3E94Fu},
      {"g/rgb32bf.bmp", 127, 64, 0, 0x03B3E94Fu},
      {"g/rgb32bfdef.bmp", 127, 64, 0, 0x03B3E94Fu},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    Read r;
    read_suite_file(row.name, &r);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.frame().width, row.width);
    EXPECT_EQ(r.frame().height, row.height);
    EXPECT_EQ(r.frame().bits == 16, row.sixteen != 0);
    EXPECT_EQ(picture_hash(r.frame()), row.hash);
  }
}

// The questionable and bad sets: each file reads, or is refused with a text
// naming the reason. Reading them under the sanitizers shows they are safe.
TEST(BmpSuite, QuestionableAndBadFilesReadOrAreRefusedClearly) {
  struct Row {
    const char *name;
    const char *refusal;  // a part of the error text, or null: reads
  };
  const Row rows[] = {
      {"q/pal1huffmsb.bmp", "bit fields need 16 or 32"},  // OS/2 Huffman coding
      {"q/pal1p1.bmp", nullptr},
      {"q/pal2.bmp", nullptr},
      {"q/pal2color.bmp", nullptr},
      {"q/pal4rlecut.bmp", nullptr},
      {"q/pal4rletrns.bmp", nullptr},
      {"q/pal8offs.bmp", nullptr},
      {"q/pal8os2-hs.bmp", nullptr},
      {"q/pal8os2-sz.bmp", nullptr},
      {"q/pal8os2sp.bmp", nullptr},
      {"q/pal8os2v2-16.bmp", "header size (16)"},
      {"q/pal8os2v2-40sz.bmp", nullptr},
      {"q/pal8os2v2-sz.bmp", nullptr},
      {"q/pal8os2v2.bmp", nullptr},
      {"q/pal8oversizepal.bmp", "more colours than the bit count allows (300)"},
      {"q/pal8rlecut.bmp", nullptr},
      {"q/pal8rletrns.bmp", nullptr},
      {"q/rgb16-231.bmp", nullptr},
      {"q/rgb16-3103.bmp", nullptr},
      {"q/rgb16faketrns.bmp", nullptr},
      {"q/rgb24jpeg.bmp", "bits per pixel (0)"},  // embedded JPEG
      {"q/rgb24largepal.bmp", "more than 256 colours"},
      {"q/rgb24lprof.bmp", nullptr},
      {"q/rgb24png.bmp", "bits per pixel (0)"},  // embedded PNG
      {"q/rgb24rle24.bmp", "compression (4)"},
      {"q/rgb32-111110.bmp", nullptr},
      {"q/rgb32-7187.bmp", nullptr},
      {"q/rgb32-xbgr.bmp", nullptr},
      {"q/rgb32fakealpha.bmp", nullptr},
      {"q/rgb32h52.bmp", nullptr},
      {"q/rgba16-1924.bmp", nullptr},
      {"q/rgba16-4444.bmp", nullptr},
      {"q/rgba16-5551.bmp", nullptr},
      {"q/rgba32-1.bmp", nullptr},
      {"q/rgba32-1010102.bmp", nullptr},
      {"q/rgba32-2.bmp", nullptr},
      {"q/rgba32-61754.bmp", nullptr},
      {"q/rgba32-81284.bmp", nullptr},
      {"q/rgba32abf.bmp", "compression (6)"},
      {"q/rgba32h56.bmp", nullptr},
      {"q/rgba64.bmp", "bits per pixel (64)"},
      {"b/badbitcount.bmp", "bits per pixel (30000)"},
      {"b/badbitssize.bmp", nullptr},
      {"b/baddens1.bmp", nullptr},
      {"b/baddens2.bmp", nullptr},
      {"b/badfilesize.bmp", nullptr},
      {"b/badheadersize.bmp", nullptr},
      {"b/badpalettesize.bmp", "more colours than the bit count allows"},
      {"b/badplanes.bmp", nullptr},
      {"b/badrle.bmp", nullptr},
      {"b/badrle4.bmp", nullptr},
      {"b/badrle4bis.bmp", nullptr},
      {"b/badrle4ter.bmp", nullptr},
      {"b/badrlebis.bmp", nullptr},
      {"b/badrleter.bmp", nullptr},
      {"b/badwidth.bmp", "bad width (-127)"},
      {"b/pal8badindex.bmp", nullptr},
      {"b/reallybig.bmp", "too large"},
      {"b/rgb16-880.bmp", nullptr},
      {"b/rletopdown.bmp", nullptr},
      {"b/shortfile.bmp", "#3"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    Read r;
    read_suite_file(row.name, &r);
    if (row.refusal)
      EXPECT_NE(r.error.find(row.refusal), std::string::npos) << r.error;
    else
      EXPECT_TRUE(r.ok()) << r.error;
  }
}

// Builds small BMP files by hand.
struct Bmp {
  std::vector<uint8_t> b;
  void u8(uint32_t v) { b.push_back((uint8_t)v); }
  void u16(uint32_t v) { u8(v), u8(v >> 8); }
  void u32(uint32_t v) { u16(v), u16(v >> 16); }
  // File header and a 40-byte information header; the offset is patched by
  // pixels().
  void info(int32_t w, int32_t h, int bits, int compression, int colours_used, int32_t ppm = 0) {
    u8('B'), u8('M'), u32(0), u32(0), u32(0), u32(40);
    u32((uint32_t)w), u32((uint32_t)h), u16(1), u16((uint32_t)bits), u32((uint32_t)compression);
    u32(0), u32((uint32_t)ppm), u32((uint32_t)ppm), u32((uint32_t)colours_used), u32(0);
  }
  void grey_palette(int n) {
    for (int i = 0; i < n; i++) u8(i), u8(i), u8(i), u8(0);
  }
  void pixels() {
    uint32_t at = (uint32_t)b.size();
    memcpy(&b[10], &at, 4);
  }
  void bytes(std::initializer_list<int> list) {
    for (int v : list) u8((uint32_t)v);
  }
};

std::vector<int> row_values(const BitmapFrame &f, int32_t row) {
  std::vector<int> v;
  for (int32_t x = 0; x < f.width; x++) v.push_back(frame_pixel(x, row, &f));
  return v;
}

TEST(BmpReader, RefusesWhatItCannotReadWithAClearError) {
  struct Row {
    const char *what;
    int32_t width, height;
    int bits, compression, colours_used;
    const char *refusal;
  };
  const Row info_rows[] = {
      {"3 bits", 4, 4, 3, 0, 0, "bits per pixel (3)"},
      {"height 0", 4, 0, 8, 0, 0, "bad height (0)"},
      {"width 0", 0, 4, 8, 0, 0, "bad width (0)"},
      {"RLE8 at 4 bits", 4, 4, 4, 1, 0, "needs 8 bits"},
      {"17 colours at 4 bits", 4, 4, 4, 0, 17, "(17)"},
      {"19.6 GB of pixels", 70000, 70000, 32, 0, 0, "too large"},
  };
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  std::vector<const char *> refusals;
  for (const Row &row : info_rows) {
    Bmp f;
    f.info(row.width, row.height, row.bits, row.compression, row.colours_used);
    f.pixels();
    files.push_back({row.what, f.b});
    refusals.push_back(row.refusal);
  }
  Bmp not_bmp;
  not_bmp.bytes({'B', 'A', 0, 0});
  files.push_back({"not BM", not_bmp.b});
  refusals.push_back("This is not a BMP file");
  Bmp core;  // a core header with a negative height
  core.bytes({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0, 12, 0, 0, 0});
  core.u16(4), core.u16((uint32_t)-4), core.u16(1), core.u16(24);
  files.push_back({"core, negative height", core.b});
  refusals.push_back("negative height");

  for (size_t i = 0; i < files.size(); i++) {
    SCOPED_TRACE(files[i].first);
    Read r;
    read_bytes(files[i].second, &r);
    EXPECT_NE(r.error.find(refusals[i]), std::string::npos) << r.error;
  }
}

TEST(BmpReader, PaletteSizesAndSkippedBytes) {
  // 1 bit with colours used 0: two entries.
  Bmp one;
  one.info(1, 1, 1, 0, 0, 11811);  // 11811 pixels per metre is 300 dpi
  one.grey_palette(2);
  one.pixels();
  one.u32(0x80);
  Read r1;
  read_bytes(one.b, &r1);
  ASSERT_TRUE(r1.ok()) << r1.error;
  EXPECT_EQ(r1.frame().palette_count, 2);
  EXPECT_EQ(r1.frame().x_resolution, 300);
  EXPECT_EQ(frame_pixel(0, 0, &r1.frame()), 1);

  // 8 bits with 16 colours, then 5 junk bytes before the pixel data.
  Bmp eight;
  eight.info(2, 1, 8, 0, 16);
  eight.grey_palette(16);
  eight.bytes({9, 9, 9, 9, 9});
  eight.pixels();
  eight.bytes({3, 15, 0, 0});
  Read r8;
  read_bytes(eight.b, &r8);
  ASSERT_TRUE(r8.ok()) << r8.error;
  EXPECT_EQ(r8.frame().palette_count, 16);
  EXPECT_EQ(r8.frame().palette[15], 0x0F0F0F);
  EXPECT_EQ(row_values(r8.frame(), 0), (std::vector<int>{3, 15}));
}

TEST(BmpReader, RowOrderFollowsTheHeightSign) {
  for (int32_t sign : {1, -1}) {
    Bmp f;
    f.info(1, 2 * sign, 8, 0, 2);
    f.grey_palette(2);
    f.pixels();
    f.bytes({1, 0, 0, 0, 0, 0, 0, 0});  // file row 0 holds 1, file row 1 holds 0
    Read r;
    read_bytes(f.b, &r);
    ASSERT_TRUE(r.ok()) << r.error;
    // Top-down files keep file row 0 as memory row 0; bottom-up ones end there.
    EXPECT_EQ(frame_pixel(0, sign > 0 ? 1 : 0, &r.frame()), 1) << "sign " << sign;
  }
}

TEST(BmpReader, BitFieldsKeepTheTopBitsOfEachMask) {
  struct Row {
    int bits;
    uint32_t mask;
    int32_t shift;
  };
  const Row rows[] = {
      {16, 0xF800, 11},   {16, 0x07E0, 6},      {16, 0x001F, 0}, {16, 0x0F00, 8},       {16, 0, 0},
      {32, 0xFF0000, 16}, {32, 0x3FF00000, 22}, {32, 0x0F, 0},   {32, 0xFF000000u, 24},
  };
  for (const Row &row : rows)
    EXPECT_EQ(bitfield_shift(row.bits, row.mask), row.shift) << std::hex << row.mask;

  // A 5-6-5 pixel is kept as 5-5-5: green loses its lowest bit.
  Bmp f;
  f.info(2, 1, 16, 3, 0);
  f.u32(0xF800), f.u32(0x07E0), f.u32(0x001F);
  f.pixels();
  f.u16(0xFFFF), f.u16(0x07C1);  // white; green 62 and blue 1
  Read r;
  read_bytes(f.b, &r);
  ASSERT_TRUE(r.ok()) << r.error;
  const uint8_t *p = frame_row(&r.frame(), 0);
  EXPECT_EQ(p[0] | p[1] << 8, 0x7FFF);
  EXPECT_EQ(p[2] | p[3] << 8, (31 << 5) | 1);
}

TEST(BmpReader, RunLengthEightStaysInsideThePicture) {
  // 4 x 2 picture, rows filled from the bottom: a run of 6 is cut at the
  // row's end, a delta beyond the right edge writes nothing more, and the
  // data stops before the second row is finished.
  Bmp f;
  f.info(4, 2, 8, 1, 4);
  f.grey_palette(4);
  f.pixels();
  f.bytes({
      6, 2,           // run of six 2s: four fit
      0, 0,           // end of row
      1, 3,           // one 3
      0, 2, 200, 0,   // delta far past the right edge
      2, 1,           // nothing written
      0, 3, 1, 2, 3,  // absolute run of three, padded (file cut here)
  });
  Read r;
  read_bytes(f.b, &r);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(row_values(r.frame(), 1), (std::vector<int>{2, 2, 2, 2}));
  EXPECT_EQ(row_values(r.frame(), 0), (std::vector<int>{3, 0, 0, 0}));

  // A delta below the last row ends the decoding.
  Bmp g;
  g.info(2, 2, 8, 1, 4);
  g.grey_palette(4);
  g.pixels();
  g.bytes({0, 2, 0, 5, 1, 3, 0, 1});
  Read rg;
  read_bytes(g.b, &rg);
  ASSERT_TRUE(rg.ok()) << rg.error;
  EXPECT_EQ(row_values(rg.frame(), 1), (std::vector<int>{0, 0}));
}

TEST(BmpReader, RunLengthFourAbsoluteRunsAndPadding) {
  // Row 1 (bottom): absolute run of 3 pixels in 2 bytes, no pad; then an
  // absolute run of 5 in 3 bytes with one pad byte. Row 0: an encoded run
  // of 5 alternating the value's two nibbles.
  Bmp f;
  f.info(8, 2, 4, 2, 16);
  f.grey_palette(16);
  f.pixels();
  f.bytes({0, 3, 0x12, 0x30,           // 1 2 3
           0, 5, 0x45, 0x67, 0x80, 0,  // 4 5 6 7 8, pad
           0, 0,                       // end of row (x = 8)
           5, 0xAB, 0, 1});            // A B A B A, end of bitmap
  Read r;
  read_bytes(f.b, &r);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(row_values(r.frame(), 1), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(row_values(r.frame(), 0), (std::vector<int>{10, 11, 10, 11, 10, 0, 0, 0}));
}

TEST(BmpReader, TruncatedRowsAreAReadError) {
  Bmp f;
  f.info(4, 4, 8, 0, 2);
  f.grey_palette(2);
  f.pixels();
  f.bytes({1, 1, 1, 1, 1});
  Read r;
  read_bytes(f.b, &r);
  EXPECT_EQ(r.error, "#3");
}

// The same bytes as a source whose size cannot be known, as a pipe's.
struct UnsizedSource {
  const std::vector<uint8_t> *bytes;
  size_t position = 0;
  static ErrorBlock *get_byte(void *c, int32_t *value) {
    UnsizedSource *s = (UnsizedSource *)c;
    *value = s->position < s->bytes->size() ? (*s->bytes)[s->position++] : -1;
    return nullptr;
  }
  static ErrorBlock *read_exact(void *c, void *to, int32_t count) {
    UnsizedSource *s = (UnsizedSource *)c;
    if (s->bytes->size() - s->position < (size_t)count) {
      s->position = s->bytes->size();
      return error_raise(ERR_READ);
    }
    memcpy(to, s->bytes->data() + s->position, (size_t)count);
    s->position += (size_t)count;
    return nullptr;
  }
  static ErrorBlock *tell(void *c, int32_t *position) {
    *position = (int32_t)((UnsizedSource *)c)->position;
    return nullptr;
  }
};

ErrorBlock *read_unsized(const std::vector<uint8_t> &bytes, BitmapImage **image) {
  UnsizedSource context{&bytes};
  BmpSource source = {&context, UnsizedSource::get_byte, UnsizedSource::read_exact,
                      UnsizedSource::tell, nullptr};
  return bmp_read_source(&source, image);
}

// A header may promise any picture; the reader believes only what the
// file's bytes can hold, and allocates nothing larger, whether it knows the
// file's size (a file, memory) or not (a pipe: what arrives is all there is).
TEST(BmpReader, AllocatesNoMoreThanTheFileCanHold) {
  struct Row {
    const char *what;
    int32_t width, height;
    int bits, compression;
    size_t data_bytes;    // after the colour table, each 0x01 0x00 (a run of one)
    const char *refusal;  // part of the error text, or null: reads
  };
  const Row rows[] = {
      {"RLE8, 46000 x 46000 in no bytes", 46000, 46000, 8, 1, 0,
       "0 bytes of run-length data cannot describe 46000 x 46000 pixels"},
      {"RLE4, 92000 x 46000 in 2 bytes", 92000, 46000, 4, 2, 2, "cannot describe"},
      {"RLE8, 16M pixels need no bytes", 4096, 4096, 8, 1, 0, nullptr},
      {"RLE8, one row more", 4096, 4097, 8, 1, 0, "cannot describe 4096 x 4097"},
      {"RLE8, 256 pixels a byte", 4096, 4097, 8, 1, 4096 * 4097 / 256, nullptr},
      {"RLE4, a byte short of that", 4096, 4097, 4, 2, 4096 * 4097 / 256 - 2, "cannot describe"},
      {"rows cut short", 40000, 40000, 8, 0, 4000, "The file ends early: its 40000 rows"},
  };
  for (const Row &row : rows) {
    Bmp f;
    f.info(row.width, row.height, row.bits, row.compression, 2);
    f.grey_palette(2);
    f.pixels();
    for (size_t i = 0; i < row.data_bytes; i += 2) f.bytes({1, 0});
    for (bool sized : {true, false}) {
      SCOPED_TRACE(std::string(row.what) + (sized ? "" : ", size unknown"));
      BitmapImage *image = nullptr;
      ASSERT_EQ(bitmap_new(&image), nullptr);
      memory_refuse_from(0);
      ErrorBlock *e =
          sized ? bmp_read_memory(f.b.data(), f.b.size(), &image) : read_unsized(f.b, &image);
      int64_t largest = memory_largest_request();
      if (row.refusal) {
        ASSERT_NE(e, nullptr);
        EXPECT_NE(strstr(e->text, row.refusal), nullptr) << e->text;
        EXPECT_LT(largest, 1 << 20);
      } else {
        EXPECT_EQ(e, nullptr) << e->text;
        EXPECT_NE(image->image.frame.pixels, nullptr);
      }
      bitmap_free(&image);
    }
  }
}

// What cannot be known in advance: a file that ends early says where.
TEST(BmpReader, AFileCutShortSaysWhere) {
  Bmp f;
  f.info(4, 4, 8, 0, 2);
  f.grey_palette(2);
  f.pixels();
  f.bytes({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  struct Row {
    size_t keep;  // bytes of the file kept
    const char *where;
  };
  const Row rows[] = {
      {10, "The file ends early, in its file header."},
      {30, "The file ends early, in its information header."},
      {58, "The file ends early, in its colour table."},
  };
  for (const Row &row : rows) {
    std::vector<uint8_t> cut(f.b.begin(), f.b.begin() + row.keep);
    BitmapImage *image = nullptr;
    ASSERT_EQ(bitmap_new(&image), nullptr);
    ErrorBlock *e = bmp_read_memory(cut.data(), cut.size(), &image);
    ASSERT_NE(e, nullptr) << row.keep;
    EXPECT_EQ(e->number, ERR_READ);
    EXPECT_STREQ(e->text, row.where);
    bitmap_free(&image);
  }
}

// --info's reading: the header and colour table alone, no pixel block,
// whatever size the header claims.
TEST(BmpReader, TheHeaderAloneCostsNothing) {
  Bmp f;
  f.info(46000, 46000, 8, 1, 16, 3780);  // 96 dpi
  f.grey_palette(16);
  f.pixels();
  std::string path = testing::TempDir() + "bmp-header-only.bmp";
  FILE *file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  fwrite(f.b.data(), 1, f.b.size(), file);
  fclose(file);
  BitmapImage *image = nullptr;
  ASSERT_EQ(bitmap_new(&image), nullptr);
  memory_refuse_from(0);
  ErrorBlock *e = bmp_read_header_as_given(path.c_str(), &image);
  ASSERT_EQ(e, nullptr) << e->text;
  EXPECT_LT(memory_largest_request(), 1 << 20);
  const BitmapFrame &frame = image->image.frame;
  EXPECT_EQ(frame.width, 46000);
  EXPECT_EQ(frame.height, 46000);
  EXPECT_EQ(frame.row_stride, 46000);
  EXPECT_EQ(frame.x_resolution, 96);
  EXPECT_EQ(frame.palette_count, 16);
  EXPECT_EQ(frame.palette[15], 0x0F0F0F);
  EXPECT_EQ(frame.pixels, nullptr);
  bitmap_free(&image);
  remove(path.c_str());
}

TEST(BmpReader, RefusedMemoryGivesErrorTwoAndLeaksNothing) {
  std::vector<uint8_t> bytes = load_file(suite("g/pal8rle.bmp"));
  ASSERT_FALSE(bytes.empty());
  int64_t live = memory_live_blocks();
  for (int64_t n = 1;; n++) {
    BitmapImage *image = nullptr;
    memory_refuse_from(n);
    ErrorBlock *e = bitmap_new(&image);
    if (!e) e = bmp_read_memory(bytes.data(), bytes.size(), &image);
    memory_refuse_from(0);
    bitmap_free(&image);
    EXPECT_EQ(memory_live_blocks(), live);
    if (!e) break;
    EXPECT_EQ(e->number, ERR_MEMORY) << "request " << n;
    ASSERT_LT(n, 10);
  }
  // Through a source of unknown size, whose data is gathered in memory
  // first, and which then decodes the same picture.
  for (int64_t n = 1;; n++) {
    BitmapImage *image = nullptr;
    memory_refuse_from(n);
    ErrorBlock *e = bitmap_new(&image);
    if (!e) e = read_unsized(bytes, &image);
    memory_refuse_from(0);
    if (!e) {
      EXPECT_EQ(picture_hash(image->image.frame), 0x510C2814u);
    }
    bitmap_free(&image);
    EXPECT_EQ(memory_live_blocks(), live);
    if (!e) break;
    EXPECT_EQ(e->number, ERR_MEMORY) << "request " << n;
    ASSERT_LT(n, 10);
  }
}

// A 32-bit picture keeps the alpha its header's mask gives, in the top byte
// with FRAME_FLAG_ALPHA; one without an alpha mask, or whose alphas are all
// 0 (a mask declared but never filled), is opaque: no flag.
TEST(BmpReader, AlphaMaskGivesTheTopByte) {
  const struct {
    const char *file;
    bool alpha;
  } rows[] = {
      {"q/rgba32-1.bmp", true},
      {"q/rgba32h56.bmp", true},
      {"g/rgb32bf.bmp", false},
      {"q/rgb32fakealpha.bmp", false},
  };
  for (const auto &row : rows) {
    BitmapImage *image = nullptr;
    ASSERT_EQ(bitmap_new(&image), nullptr);
    ErrorBlock *e = bmp_read(suite(row.file).c_str(), &image);
    ASSERT_EQ(e, nullptr) << row.file << ": " << e->text;
    const BitmapFrame &f = image->image.frame;
    EXPECT_EQ((f.flags & FRAME_FLAG_ALPHA) != 0, row.alpha) << row.file;
    uint32_t lowest = 255, highest = 0;
    for (int32_t y = 0; y < f.height; y++)
      for (int32_t x = 0; x < f.width; x++) {
        uint32_t v;
        memcpy(&v, frame_row(&f, y) + 4 * x, 4);
        lowest = std::min(lowest, v >> 24);
        highest = std::max(highest, v >> 24);
      }
    if (row.alpha) {
      EXPECT_LT(lowest, 128u) << row.file;
      EXPECT_EQ(highest, 255u) << row.file;
    }
    bitmap_free(&image);
  }
}

TEST(BmpReader, ReadsFilesThroughTheStream) {
  BitmapImage *image = nullptr;
  ASSERT_EQ(bitmap_new(&image), nullptr);
  ErrorBlock *e = bmp_read(suite("g/pal4rle.bmp").c_str(), &image);
  EXPECT_EQ(e, nullptr) << (e ? e->text : "");
  EXPECT_EQ(image->image.frame.width, 127);
  EXPECT_STREQ(image->image.format_name, "BMP");
  bitmap_free(&image);

  ASSERT_EQ(bitmap_new(&image), nullptr);
  e = bmp_read(suite("g/no such file.bmp").c_str(), &image);
  EXPECT_NE(e, nullptr);
  bitmap_free(&image);
}

}  // namespace

namespace {

TEST(BmpReader, ReadsFilesByTheirExactName) {
  BitmapImage *image = nullptr;
  ASSERT_EQ(bitmap_new(&image), nullptr);
  ErrorBlock *e = bmp_read_as_given(suite("g/pal8.bmp").c_str(), &image);
  ASSERT_EQ(e, nullptr) << e->text;
  EXPECT_EQ(picture_hash(image->image.frame), 0x510C2814u);
  bitmap_free(&image);

  ASSERT_EQ(bitmap_new(&image), nullptr);
  e = bmp_read_as_given(suite("g/<no such file>.bmp").c_str(), &image);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(strstr(e->text, SYS_TERMS("(CreateFile)", "(open)")), nullptr) << e->text;
  bitmap_free(&image);
}

}  // namespace
