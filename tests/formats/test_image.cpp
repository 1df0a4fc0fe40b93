// Reading pictures of every format through the decode interface: the small
// fixtures of tests/data/decode (tests/formats/make_decode_fixtures.py made
// them, and ImageMagick decodes them to the same pixels), broken and hostile
// files, the size limit and refused memory. The same tests run natively
// (libpng, libjpeg-turbo, giflib) and under Wine (the Imaging Component).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/image.h"
#include "services/memblock.h"
#include "tests/formats/files.h"
#include "tests/support/support.h"

namespace {

std::string fixture(const char *name) {
  return std::string(ZARIR_TESTDATA_DIR) + "/decode/" + name;
}

// A picture read, its facts and the reader's answer.
struct Read {
  BitmapImage *image = nullptr;
  ImageFacts facts = {};
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
  const BitmapFrame &frame() const { return image->image.frame; }
  ~Read() { bitmap_free(&image); }
};

void read_path(const std::string &path, Read *r) {
  ASSERT_EQ(bitmap_new(&r->image), nullptr);
  ErrorBlock *e = image_read(path.c_str(), &r->image, &r->facts);
  if (e) r->error = e->text[0] ? e->text : "(error " + std::to_string(e->number) + ")";
}

void read_memory(const std::vector<uint8_t> &bytes, int64_t max_pixels, Read *r) {
  ASSERT_EQ(bitmap_new(&r->image), nullptr);
  ErrorBlock *e = image_read_memory(bytes.data(), bytes.size(), max_pixels, &r->image, &r->facts);
  if (e) r->error = e->text[0] ? e->text : "(error " + std::to_string(e->number) + ")";
}

// The pixel as 0xAARRGGBB: palette frames through their palette, 16-bit
// and 24-bit BMP frames widened; opaque when the frame has no alpha flag.
uint32_t pixel_argb(const BitmapFrame &f, int32_t x, int32_t y) {
  const uint8_t *row = frame_row(&f, y);
  uint32_t v;
  if (f.bits <= 8) {
    v = (uint32_t)f.palette[frame_pixel(x, y, &f)];
  } else if (f.bits == 32) {
    memcpy(&v, row + 4 * x, 4);
  } else if (f.bits == 24) {
    v = (uint32_t)(row[3 * x + 2] << 16 | row[3 * x + 1] << 8 | row[3 * x]);
  } else {
    uint32_t w = (uint32_t)(row[2 * x] | row[2 * x + 1] << 8);
    v = ((w >> 10) & 31) << 19 | ((w >> 5) & 31) << 11 | (w & 31) << 3;
  }
  return f.flags & FRAME_FLAG_ALPHA ? v : (v & 0xFFFFFF) | 0xFF000000u;
}

// FNV-1a over every pixel's alpha, red, green and blue bytes, row by row
// from the top, as make_decode_fixtures.py hashes the pixels it wrote.
uint32_t argb_hash(const BitmapFrame &f) {
  uint32_t h = 0x811C9DC5u;
  for (int32_t y = 0; y < f.height; y++)
    for (int32_t x = 0; x < f.width; x++) {
      uint32_t v = pixel_argb(f, x, y);
      for (int shift = 24; shift >= 0; shift -= 8) h = (h ^ ((v >> shift) & 0xFF)) * 0x01000193u;
    }
  return h;
}

// Every fixture gives exactly the pixels it was written from, on both
// platforms. Rows of one hash are one picture in several encodings (the
// rings: palette PNG with a short tRNS, RGBA PNG of 8 and 16 bits, plain and
// interlaced, GIF with a transparent index, BMP with an alpha mask).
TEST(ImageRead, EveryFormatAndDepthGivesItsPixels) {
  struct Row {
    const char *name;
    int32_t bits;           // of the frame
    int32_t palette_count;  // palette frames only
    int32_t alpha;          // FRAME_FLAG_ALPHA expected
    uint32_t hash;
  };
  // Printed by tests/formats/make_decode_fixtures.py.
  const Row rows[] = {
      {"bmp-zero-alpha.bmp", 32, 0, 0, 0x601CA89Au},
      {"gif-2colours.gif", 8, 2, 0, 0x7BC16E19u},
      {"gif-animated.gif", 8, 4, 0, 0x0DA6C83Au},
      {"gif-frame-inside.gif", 8, 4, 0, 0x0DA6C83Au},
      {"gif-local.gif", 8, 4, 0, 0x0DA6C83Au},
      {"png-ga16.png", 32, 0, 1, 0xA8A370E1u},
      {"png-ga8.png", 32, 0, 1, 0xF0988276u},
      {"png-grey1-interlaced.png", 1, 2, 0, 0x7BC16E19u},
      {"png-grey1.png", 1, 2, 0, 0x7BC16E19u},
      {"png-grey16-trns.png", 32, 0, 1, 0x00F2F986u},
      {"png-grey16.png", 32, 0, 0, 0x0D3D1729u},
      {"png-grey2.png", 2, 4, 0, 0x908B1BEBu},
      {"png-grey4.png", 4, 16, 0, 0xA59D33E3u},
      {"png-grey8-trns.png", 8, 256, 1, 0x81DACA03u},
      {"png-grey8.png", 8, 256, 0, 0x7C656463u},
      {"png-pal1.png", 1, 2, 0, 0xBE229B34u},
      {"png-pal2.png", 2, 4, 0, 0xADABB1B4u},
      {"png-pal4-interlaced.png", 4, 16, 0, 0xDC5129ACu},
      {"png-pal4.png", 4, 16, 0, 0xDC5129ACu},
      {"png-pal8.png", 8, 200, 0, 0xB64C918Cu},
      {"png-rgb16-trns.png", 32, 0, 1, 0xC009CC7Du},
      {"png-rgb16.png", 32, 0, 0, 0x6578A6ADu},
      {"png-rgb8-gamma.png", 32, 0, 0, 0x4CB08AB3u},
      {"png-rgb8-interlaced.png", 32, 0, 0, 0x4CB08AB3u},
      {"png-rgb8-trns.png", 32, 0, 1, 0x70AD0A74u},
      {"png-rgb8.png", 32, 0, 0, 0x4CB08AB3u},
      {"png-rgba16.png", 32, 0, 1, 0xF2B54BECu},
      {"png-rgba8-interlaced-3x2.png", 32, 0, 1, 0x87C59411u},
      {"png-rgba8-interlaced.png", 32, 0, 1, 0x2EB9904Fu},
      {"png-rgba8-opaque.png", 32, 0, 0, 0x4CB08AB3u},
      {"ring-8.bmp", 8, 3, 0, 0x601CA89Au},
      {"ring-alpha.bmp", 32, 0, 1, 0xB776A185u},
      {"ring-interlaced.gif", 8, 4, 1, 0xB776A185u},
      {"ring-opaque-pal8.png", 8, 3, 0, 0x601CA89Au},
      {"ring-opaque.gif", 8, 4, 0, 0x601CA89Au},
      {"ring-pal8.png", 8, 4, 1, 0xB776A185u},
      {"ring-rgba16-interlaced.png", 32, 0, 1, 0xB776A185u},
      {"ring-rgba16.png", 32, 0, 1, 0xB776A185u},
      {"ring-rgba8.png", 32, 0, 1, 0xB776A185u},
      {"ring.gif", 8, 4, 1, 0xB776A185u},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    Read r;
    read_path(fixture(row.name), &r);
    ASSERT_TRUE(r.ok()) << r.error;
    const BitmapFrame &f = r.frame();
    bool tiny = strstr(row.name, "3x2") != nullptr;
    EXPECT_EQ(f.width, tiny ? 3 : 13);
    EXPECT_EQ(f.height, tiny ? 2 : 11);
    EXPECT_EQ(f.bits, row.bits);
    if (row.bits <= 8) {
      EXPECT_EQ(f.palette_count, row.palette_count);
    }
    EXPECT_EQ((f.flags & FRAME_FLAG_ALPHA) != 0, row.alpha != 0);
    EXPECT_EQ(argb_hash(f), row.hash);
    // Without the flag the top bytes are 0, as the BMP reader stores them.
    if (!row.alpha && f.bits == 32) {
      uint32_t word;
      memcpy(&word, frame_row(&f, 1) + 4, 4);
      EXPECT_EQ(word >> 24, 0u);
    }
    if (!row.alpha && f.bits <= 8) {
      EXPECT_EQ((uint32_t)f.palette[0] >> 24, 0u);
    }
  }
}

// BMP alpha from the BMP suite's writers: an alpha mask in 124- and 56-byte
// headers, in the top byte or in the red one's place, gives the pixels
// ImageMagick gives; alpha bits without a mask are no alpha.
TEST(ImageRead, BmpAlphaComesFromTheAlphaMask) {
  struct Row {
    const char *name;
    int32_t alpha;
    uint32_t hash;  // ImageMagick's decoding, hashed as above (colours only where no alpha)
  };
  const Row rows[] = {
      {"q/rgba32-1.bmp", 1, 0x40EBA7BDu},
      {"q/rgba32-2.bmp", 1, 0x40EBA7BDu},
      {"q/rgba32h56.bmp", 1, 0x40EBA7BDu},
      {"q/rgb32fakealpha.bmp", 0, 0x4FBFECFFu},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    Read r;
    read_path(std::string(ZARIR_TESTDATA_DIR) + "/bmpsuite/" + row.name, &r);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ((r.frame().flags & FRAME_FLAG_ALPHA) != 0, row.alpha != 0);
    EXPECT_EQ(argb_hash(r.frame()), row.hash);
  }
}

// JPEG decoders may round differently, so the pixels are checked against
// the flat 8 x 8 blocks the files were made from, within a tolerance. In
// 4:2:0 the halved chroma is smoothed across block edges, and how differs
// between decoders (Wine's overshoots by up to 40 near an edge): there only
// the average colour of each block's middle 4 x 4 pixels is checked.
TEST(ImageRead, JpegPicturesLandNearTheirBlocks) {
  struct Row {
    const char *name;
    bool grey;
    bool averages;  // check each block's average, not each pixel
  };
  const Row rows[] = {
      {"jpeg-baseline.jpg", false, false},
      {"jpeg-progressive.jpg", false, false},
      {"jpeg-420.jpg", false, true},
      {"jpeg-grey.jpg", true, false},
  };
  const uint8_t blocks[4][3] = {{200, 30, 40}, {30, 180, 60}, {40, 50, 210}, {230, 220, 40}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    Read r;
    read_path(fixture(row.name), &r);
    ASSERT_TRUE(r.ok()) << r.error;
    const BitmapFrame &f = r.frame();
    EXPECT_STREQ(r.image->image.format_name, "JPEG");
    ASSERT_EQ(f.bits, 32);
    ASSERT_EQ(f.width, 16);
    ASSERT_EQ(f.height, 16);
    EXPECT_EQ(f.flags & FRAME_FLAG_ALPHA, 0);
    int worst = 0;
    int sums[4][3] = {};
    for (int32_t y = 0; y < 16; y++)
      for (int32_t x = 0; x < 16; x++) {
        int block = (x / 8 + 2 * (y / 8)) % 4;
        uint32_t v = pixel_argb(f, x, y);
        int got[3] = {(int)(v >> 16 & 0xFF), (int)(v >> 8 & 0xFF), (int)(v & 0xFF)};
        bool middle = x % 8 >= 2 && x % 8 < 6 && y % 8 >= 2 && y % 8 < 6;
        for (int k = 0; k < 3 && middle; k++) sums[block][k] += got[k];
        if (row.averages) continue;
        const uint8_t *c = blocks[block];
        int want[3] = {c[0], c[1], c[2]};
        // ImageMagick made the grey file with Rec. 709 luma.
        if (row.grey)
          want[0] = want[1] = want[2] = (c[0] * 2126 + c[1] * 7152 + c[2] * 722 + 5000) / 10000;
        for (int k = 0; k < 3; k++) worst = std::max(worst, std::abs(got[k] - want[k]));
      }
    EXPECT_LE(worst, 8);
    for (int b = 0; b < 4 && row.averages; b++) {
      for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(sums[b][k] / 16, blocks[b][k], 6) << "block " << b << " channel " << k;
      }
    }
  }
}

// Broken and hostile files: each refusal says what is wrong, and a picture
// too large is refused from its header (a 100000 x 100000 PNG of 69 bytes),
// before any pixel memory: taking it first would have failed with "Not
// enough memory" instead.
TEST(ImageRead, BrokenAndHostileFilesAreRefusedClearly) {
  struct Row {
    const char *name;
    const char *error;  // the start of the text
  };
  const Row rows[] = {
      {"png-truncated.png", "This PNG file cannot be read: the file ends early"},
      {"jpeg-truncated.jpg", "This JPEG file cannot be read: the file ends early"},
      {"gif-truncated.gif", "This GIF file cannot be read: the file ends early"},
      {"jpeg-cmyk.jpg", "This JPEG file cannot be read: CMYK pictures are not supported"},
      {"png-huge.png", "The picture is too large: 100000 x 100000 pixels"},
      {"jpeg-huge.jpg", "The picture is too large: 65000 x 65000 pixels"},
      {"gif-huge.gif", "The picture is too large: 60000 x 60000 pixels"},
  };
  int64_t live = memory_live_blocks();
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    Read r;
    read_path(fixture(row.name), &r);
    EXPECT_EQ(r.error.compare(0, strlen(row.error), row.error), 0) << r.error;
  }
  EXPECT_EQ(memory_live_blocks(), live);
}

// The size is checked against the limit given, from the headers, before a
// decoder starts; and each decoder checks it again from what it reads: a
// limit one pixel short refuses the picture, its size passes.
TEST(ImageRead, TheSizeLimitIsCheckedBeforeAndByEachDecoder) {
  const char *names[] = {"ring-rgba8.png", "ring-pal8.png", "ring.gif", "jpeg-baseline.jpg"};
  for (const char *name : names) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> bytes = load_file(fixture(name));
    ASSERT_FALSE(bytes.empty());
    int64_t pixels = name[0] == 'j' ? 16 * 16 : 13 * 11;
    Read refused, taken;
    read_memory(bytes, pixels - 1, &refused);
    EXPECT_EQ(refused.error.compare(0, 26, "The picture is too large: "), 0) << refused.error;
    EXPECT_EQ(refused.image->image_count, 0);
    read_memory(bytes, pixels, &taken);
    EXPECT_TRUE(taken.ok()) << taken.error;

    BitmapImage *image = nullptr;
    ASSERT_EQ(bitmap_new(&image), nullptr);
    ErrorBlock *e = image_decode(image_sniff(bytes.data(), bytes.size()), bytes.data(),
                                 bytes.size(), pixels - 1, &image);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(strncmp(e->text, "The picture is too large: ", 26), 0) << e->text;
    EXPECT_EQ(image->image_count, 0);
    bitmap_free(&image);
  }
}

// The first bytes decide, whatever the name says; bytes of no known format
// are refused as such.
TEST(ImageRead, TheFormatIsTakenFromTheFirstBytes) {
  TestFolder folder;
  std::vector<uint8_t> gif = load_file(fixture("ring.gif"));
  ASSERT_FALSE(gif.empty());
  std::string path = folder.write("ring.bmp", std::string(gif.begin(), gif.end()));
  Read r;
  read_path(path, &r);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_STREQ(r.image->image.format_name, "GIF");
  EXPECT_EQ(r.facts.format, IMAGE_FORMAT_GIF);
  EXPECT_EQ(argb_hash(r.frame()), 0xB776A185u);

  Read text;
  read_path(folder.write("notes.png", "Not a picture at all\n"), &text);
  EXPECT_EQ(text.error, "This file is not a picture Zarir can read (BMP, PNG, JPEG or GIF)");
  Read short_file;
  read_path(folder.write("short.gif", "GIF8"), &short_file);
  EXPECT_EQ(short_file.error, text.error);
}

// What the headers say, for Image Info and --info: the same on both
// platforms, since this module reads them, not the decoder.
TEST(ImageRead, FactsDescribeTheFile) {
  struct Row {
    const char *name;
    const char *description;
    int32_t x_dpi, y_dpi;
  };
  const Row rows[] = {
      {"png-grey1.png", "PNG, 1-bit grey", 0, 0},
      {"png-pal4.png", "PNG, 4-bit palette", 96, 150},
      {"png-ga16.png", "PNG, 16-bit grey with alpha", 0, 0},
      {"ring-rgba16-interlaced.png", "PNG, 16-bit RGB with alpha, interlaced", 0, 0},
      {"png-rgb8.png", "PNG, 8-bit RGB", 0, 0},
      {"jpeg-baseline.jpg", "JPEG, 8-bit colour", 150, 150},
      {"jpeg-progressive.jpg", "JPEG, 8-bit colour, progressive", 0, 0},
      {"jpeg-grey.jpg", "JPEG, 8-bit grey", 0, 0},
      {"ring-interlaced.gif", "GIF, 2-bit palette, interlaced", 0, 0},
      {"gif-2colours.gif", "GIF, 1-bit palette", 0, 0},
      {"ring-alpha.bmp", "BMP, 32 bits per pixel", 72, 72},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    Read r;
    read_path(fixture(row.name), &r);
    ASSERT_TRUE(r.ok()) << r.error;
    char text[80];
    image_describe(&r.facts, text, sizeof text);
    EXPECT_STREQ(text, row.description);
    EXPECT_EQ(r.frame().x_resolution, row.x_dpi);
    EXPECT_EQ(r.frame().y_resolution, row.y_dpi);
  }
  char tiny[8];
  ImageFacts facts = {IMAGE_FORMAT_PNG, 16, 4, 0, 1, 0, 0};
  image_describe(&facts, tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "PNG, 16");
}

// Memory refused at each request in turn: error 2 every time until the
// picture reads, and nothing of ours left allocated (the sanitized build
// checks the libraries' own blocks).
TEST(ImageRead, RefusedMemoryGivesErrorTwoAndLeaksNothing) {
  const char *names[] = {"ring-rgba16-interlaced.png", "png-pal4.png", "jpeg-progressive.jpg",
                         "ring-interlaced.gif"};
  for (const char *name : names) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> bytes = load_file(fixture(name));
    ASSERT_FALSE(bytes.empty());
    int64_t live = memory_live_blocks();
    for (int64_t n = 1;; n++) {
      BitmapImage *image = nullptr;
      memory_refuse_from(n);
      ErrorBlock *e = bitmap_new(&image);
      if (!e) e = image_read_memory(bytes.data(), bytes.size(), IMAGE_MAX_PIXELS, &image, nullptr);
      memory_refuse_from(0);
      bitmap_free(&image);
      EXPECT_EQ(memory_live_blocks(), live);
      if (!e) break;
      EXPECT_EQ(e->number, ERR_MEMORY) << "request " << n << ": " << e->text;
      ASSERT_LT(n, 10);
    }
  }
}

}  // namespace
