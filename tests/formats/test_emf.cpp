// The metafile and SVG writers: the records written for a small path list,
// the header, and what happens to an earlier file when a save fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/emf.h"
#include "formats/svg.h"
#include "services/memblock.h"
#include "tests/formats/files.h"

namespace {

bool exists(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (f) fclose(f);
  return f != nullptr;
}

std::string temp_path(const char *leaf) { return testing::TempDir() + "zarir-formats-" + leaf; }

struct WriterFixture : testing::Test {
  PathList *list = nullptr;
  void SetUp() override {
    ASSERT_EQ(pl_start(&list), nullptr);
    // Two regions in a box of 4 x 2 pixels.
    pl_box_add(0, 0, list);
    pl_box_add(1024, 512, list);
    pl_colour(0x0000FF00, 0, list);  // red
    pl_path_start(list);
    pl_move(0, 0, list);
    pl_line(1024, 0, list);
    pl_curve(1024, 256, 512, 512, 0, 512, list);
    pl_path_fill(list);
    pl_colour(0xFF000000, 0, list);  // blue
    pl_path_start(list);
    pl_move(0, 512, list);
    pl_line(512, 0, list);
    pl_path_fill(list);
    pl_end(list);
  }
  void TearDown() override { pl_discard(&list); }
};

const uint32_t STOCK = 0x80000000u;
const uint32_t EMPTY = 0xFFFFFFFFu;  // -1

TEST_F(WriterFixture, RecordsFollowTheRendererInOrder) {
  std::string path = temp_path("order.emf");
  ASSERT_EQ(save_vector_emf(path.c_str(), list, 180, 90, &emf_model_display, 0), nullptr);
  std::vector<uint8_t> b = load_file(path);
  std::vector<EmfRecord> r = emf_records(b);

  // Picture 180 x 90 units: x = 0..180, y from 90 (box bottom) to 0. The
  // units are mapped onto the display pixels of the picture's frame, one
  // inch by half an inch: 2541 hundredths of a mm (the frame's corners
  // inside) at 1920 pixels per 50800, for 180 units, reduced to 1694 / 3175;
  // 1271 at 1440 per 38100 for 90, 5084 / 9525.
  const std::vector<EmfRecord> expected = {
      {EMFREC_SETMAPMODE, {8}},
      {EMFREC_SETWINDOWEXTEX, {3175, 9525}},
      {EMFREC_SETVIEWPORTEXTEX, {1694, 5084}},
      {EMFREC_MOVETOEX, {0, 0}},
      {EMFREC_SETTEXTALIGN, {0}},
      {EMFREC_SETROP2, {13}},  // black, before anything else
      {EMFREC_CREATEBRUSHINDIRECT, {1, 0, 0, 0}},
      {EMFREC_SELECTOBJECT, {1}},
      {EMFREC_CREATEPEN, {2, 0, 0, 0, 0}},
      {EMFREC_SELECTOBJECT, {2}},
      {EMFREC_SETPOLYFILLMODE, {2}},
      {EMFREC_SETROP2, {13}},  // red: new objects first, then the old ones go
      {EMFREC_CREATEBRUSHINDIRECT, {3, 0, 0xFF, 0}},
      {EMFREC_SELECTOBJECT, {3}},
      {EMFREC_DELETEOBJECT, {1}},
      {EMFREC_CREATEPEN, {1, 0, 0, 0, 0xFF}},
      {EMFREC_SELECTOBJECT, {1}},
      {EMFREC_DELETEOBJECT, {2}},
      {EMFREC_BEGINPATH, {}},
      {EMFREC_MOVETOEX, {0, 90}},
      {EMFREC_LINETO, {180, 90}},
      {EMFREC_SETPIXELV, {180, 90, 0xFF}},
      {EMFREC_POLYBEZIERTO16, {0, 0, EMPTY, EMPTY, 3, 180 | 45u << 16, 90, 0}},
      {EMFREC_CLOSEFIGURE, {}},
      {EMFREC_ENDPATH, {}},
      {EMFREC_STROKEANDFILLPATH, {0, 0, 96, 48}},  // display pixels
      {EMFREC_SETROP2, {13}},                      // blue
      {EMFREC_CREATEBRUSHINDIRECT, {2, 0, 0xFF0000, 0}},
      {EMFREC_SELECTOBJECT, {2}},
      {EMFREC_DELETEOBJECT, {3}},
      {EMFREC_CREATEPEN, {3, 0, 0, 0, 0xFF0000}},
      {EMFREC_SELECTOBJECT, {3}},
      {EMFREC_DELETEOBJECT, {1}},
      {EMFREC_BEGINPATH, {}},
      {EMFREC_MOVETOEX, {0, 0}},
      {EMFREC_LINETO, {90, 90}},
      {EMFREC_SETPIXELV, {90, 90, 0xFF0000}},
      {EMFREC_CLOSEFIGURE, {}},
      {EMFREC_ENDPATH, {}},
      {EMFREC_STROKEANDFILLPATH, {0, 0, 48, 48}},
      {EMFREC_SELECTOBJECT, {STOCK | 0}},  // WHITE_BRUSH back
      {EMFREC_DELETEOBJECT, {2}},
      {EMFREC_SELECTOBJECT, {STOCK | 7}},  // BLACK_PEN back
      {EMFREC_DELETEOBJECT, {3}},
      {EMFREC_EOF, {0, 16, 20}},
  };
  ASSERT_EQ(r.size(), expected.size() + 1);
  EXPECT_EQ(r[0].type, (uint32_t)EMFREC_HEADER);
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(r[i + 1].type, expected[i].type) << "record " << i + 1;
    EXPECT_EQ(r[i + 1].params, expected[i].params) << "record " << i + 1;
  }

  // Header: bounds of what was drawn in display pixels, the frame of 180 x
  // 90 units (1 x 1/2 inch) in 0.01 mm, sizes, counts and "Zarir\0\0" as
  // UTF-16.
  EXPECT_EQ(le32_at(b, 4), 124u);
  EXPECT_EQ(le32_at(b, 8), 0u);
  EXPECT_EQ(le32_at(b, 16), 96u);
  EXPECT_EQ(le32_at(b, 20), 48u);
  EXPECT_EQ(le32_at(b, 32), 2540u);
  EXPECT_EQ(le32_at(b, 36), 1270u);
  EXPECT_EQ(le32_at(b, 40), 0x464D4520u);
  EXPECT_EQ(le32_at(b, 44), 0x10000u);
  EXPECT_EQ(le32_at(b, 48), (uint32_t)b.size());
  EXPECT_EQ(le32_at(b, 52), (uint32_t)r.size());
  EXPECT_EQ(le32_at(b, 56), 4u);  // handles: the metafile and at most three objects
  EXPECT_EQ(le32_at(b, 60), 8u);
  EXPECT_EQ(le32_at(b, 64), 108u);
  EXPECT_EQ(le32_at(b, 72), 1920u);
  EXPECT_EQ(le32_at(b, 76), 1440u);
  EXPECT_EQ(le32_at(b, 80), 508u);
  EXPECT_EQ(le32_at(b, 84), 381u);
  EXPECT_EQ(le32_at(b, 100), 508000u);
  const char16_t text[] = u"Zarir\0\0\0";
  EXPECT_EQ(memcmp(b.data() + 108, text, 16), 0);
  remove(path.c_str());
}

// The object table has room for 15 objects, and an object that found no
// room once took index 0, the metafile's own. Each colour deletes the pair
// made before it, so however many regions a picture has, three objects are
// the most ever alive: the brush and pen in use and the one being made.
TEST(EmfObjects, ManyColoursNeverHoldMoreThanThreeObjects) {
  PathList *list = nullptr;
  ASSERT_EQ(pl_start(&list), nullptr);
  pl_box_add(0, 0, list);
  pl_box_add(40 * 256, 256, list);
  for (int32_t i = 0; i < 40; i++) {
    pl_colour((uint32_t)(i + 1) << 8, 0, list);
    pl_path_start(list);
    pl_move(i * 256, 0, list);
    pl_line(i * 256 + 256, 0, list);
    pl_line(i * 256 + 256, 256, list);
    pl_path_fill(list);
  }
  pl_end(list);
  for (bool exact : {false, true}) {
    std::string path = temp_path("colours.emf");
    ErrorBlock *e =
        exact ? save_vector_emf_exact(path.c_str(), list, 40, 1, 40, 1, &emf_model_display, 0)
              : save_vector_emf(path.c_str(), list, 40, 1, &emf_model_display, 0);
    ASSERT_EQ(e, nullptr) << e->text;
    std::vector<uint8_t> b = load_file(path);
    EXPECT_EQ(le32_at(b, 56), 4u) << "exact " << exact;  // nHandles, the metafile included
    int objects = 0;
    for (const EmfRecord &r : emf_records(b)) {
      bool names_object = r.type == EMFREC_CREATEBRUSHINDIRECT || r.type == EMFREC_CREATEPEN ||
                          r.type == EMFREC_DELETEOBJECT ||
                          (r.type == EMFREC_SELECTOBJECT && !(r.params[0] & STOCK));
      if (!names_object) continue;
      objects++;
      EXPECT_GE(r.params[0], 1u) << "exact " << exact << " record type " << r.type;
      EXPECT_LE(r.params[0], 3u) << "exact " << exact << " record type " << r.type;
    }
    EXPECT_GT(objects, 40 * 6) << "exact " << exact;
    remove(path.c_str());
  }
  pl_discard(&list);
}

TEST_F(WriterFixture, TheCommandLineFormLeavesOutEndPixels) {
  std::string path = temp_path("nopixels.emf");
  ASSERT_EQ(save_vector_emf(path.c_str(), list, 180, 90, &emf_model_display, EMF_SKIP_END_PIXELS),
            nullptr);
  for (const EmfRecord &r : emf_records(load_file(path)))
    EXPECT_NE(r.type, (uint32_t)EMFREC_SETPIXELV);
  remove(path.c_str());
}

TEST(EmfPictureSize, ComesFromTheResolutionOrTheDisplays) {
  int32_t w, h;
  emf_picture_size(300, 150, 300, 300, &emf_model_display, &w, &h);
  EXPECT_EQ(w, 180);
  EXPECT_EQ(h, 90);
  emf_picture_size(300, 150, 0, -5, &emf_model_display, &w, &h);
  EXPECT_EQ(w, 562);
  EXPECT_EQ(h, 281);
}

// The picture keeps its own size whatever display it is recorded for: W
// units are W / 180 inch, and the logical units fill the display pixels of
// that frame.
TEST_F(WriterFixture, TheFrameIsThePicturesOwnSize) {
  const EmfDisplay screen = {1280, 1024, 339, 271, 96, 96};  // Wine's virtual screen
  const struct {
    int32_t pixels, dpi;
    const EmfDisplay *display;
    uint32_t frame;  // 1/100 mm
    int32_t device;  // display pixels the picture spans
  } cases[] = {
      {300, 300, &emf_model_display, 2540, 96},   // one inch
      {400, 96, &emf_model_display, 10583, 400},  // 4 1/6 inch, 400 pixels at 96 dpi
      {400, 0, &screen, 10583, 399},              // the screen's 3.776 pixels per mm
  };
  std::string path = temp_path("frame.emf");
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.pixels) + " pixels at " + std::to_string(c.dpi) + " dpi");
    int32_t w, h;
    emf_picture_size(c.pixels, c.pixels, c.dpi, c.dpi, c.display, &w, &h);
    ASSERT_EQ(save_vector_emf(path.c_str(), list, w, h, c.display, 0), nullptr);
    std::vector<uint8_t> b = load_file(path);
    EXPECT_EQ(le32_at(b, 32), c.frame);
    EXPECT_EQ(le32_at(b, 36), c.frame);
    std::vector<EmfRecord> r = emf_records(b);
    ASSERT_GT(r.size(), 4u);
    ASSERT_EQ(r[2].type, (uint32_t)EMFREC_SETWINDOWEXTEX);
    ASSERT_EQ(r[3].type, (uint32_t)EMFREC_SETVIEWPORTEXTEX);
    EXPECT_EQ((int64_t)w * r[3].params[0] / r[2].params[0], c.device);
    EXPECT_EQ((int64_t)h * r[3].params[1] / r[2].params[1], c.device);
  }
  remove(path.c_str());
}

TEST_F(WriterFixture, AFailedSaveKeepsTheEarlierFile) {
  std::string path = temp_path("keep.emf");
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("earlier", f);
  fclose(f);

  // No memory for the records: the earlier file stays as it was.
  int64_t live = memory_live_blocks();
  memory_refuse_from(3);
  ErrorBlock *e = save_vector_emf(path.c_str(), list, 180, 90, &emf_model_display, 0);
  memory_refuse_from(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, ERR_MEMORY);
  EXPECT_EQ(memory_live_blocks(), live);
  EXPECT_EQ(load_file(path).size(), 7u);
  EXPECT_FALSE(exists(path + ".tmp"));

  // A folder that does not exist: an error naming the path, nothing written.
  std::string missing = temp_path("no-such-folder/x.emf");
  e = save_vector_emf(missing.c_str(), list, 180, 90, &emf_model_display, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(std::string(e->text).find("no-such-folder"), std::string::npos) << e->text;

  // A good save replaces it.
  ASSERT_EQ(save_vector_emf(path.c_str(), list, 180, 90, &emf_model_display, 0), nullptr);
  EXPECT_GT(load_file(path).size(), 124u);
  EXPECT_FALSE(exists(path + ".tmp"));
  remove(path.c_str());
}

TEST_F(WriterFixture, ExactMetafileScalesThePictureOntoItsFrame) {
  // 4 x 2 pixels onto a picture of 7 x 3 units: frame 98 x 42 hundredths of
  // a mm (7 / 180 and 3 / 180 inch, rounded down), both corners inside, so
  // 99 x 43 of them wide: 99 * 1920 / 50800 display pixels for the 1024
  // units of the list, and 43 * 1440 / 38100 for 512.
  std::string path = temp_path("exact.emf");
  ASSERT_EQ(save_vector_emf_exact(path.c_str(), list, 4, 2, 7, 3, &emf_model_display,
                                  EMF_SKIP_END_PIXELS),
            nullptr);
  std::vector<uint8_t> b = load_file(path);
  std::vector<EmfRecord> r = emf_records(b);
  auto find = [&](uint32_t type, size_t from = 0) {
    for (size_t i = from; i < r.size(); i++)
      if (r[i].type == type) return i;
    return r.size();
  };
  size_t mode = find(EMFREC_SETMAPMODE);
  ASSERT_LT(mode, r.size());
  EXPECT_EQ(r[mode].params, std::vector<uint32_t>({8}));  // MM_ANISOTROPIC
  size_t window = find(EMFREC_SETWINDOWEXTEX, mode);
  size_t viewport = find(EMFREC_SETVIEWPORTEXTEX, mode);
  ASSERT_LT(window, r.size());
  ASSERT_LT(viewport, r.size());
  const std::vector<uint32_t> &we = r[window].params, &ve = r[viewport].params;
  // The ratios, cross-multiplied: viewport / window = (99 * 1920) / (1024 * 50800).
  EXPECT_EQ((uint64_t)ve[0] * 1024 * 50800, (uint64_t)we[0] * 99 * 1920);
  EXPECT_EQ((uint64_t)ve[1] * 512 * 38100, (uint64_t)we[1] * 43 * 1440);
  // Points as in the list, y flipped within the picture's 512 units.
  size_t move = find(EMFREC_MOVETOEX, find(EMFREC_BEGINPATH, viewport));
  ASSERT_LT(move, r.size());
  EXPECT_EQ(r[move].params, std::vector<uint32_t>({0, 512}));
  // A run of lines is one polyline, here of one point.
  size_t line = find(EMFREC_POLYLINETO16, move);
  ASSERT_EQ(line, move + 1);
  EXPECT_EQ(r[line].params, std::vector<uint32_t>({0, 0, EMPTY, EMPTY, 1, 1024 | 512u << 16}));
  EXPECT_EQ(find(EMFREC_LINETO), r.size());
  // Filled only, no outline, and no end pixels.
  EXPECT_EQ(find(EMFREC_STROKEANDFILLPATH), r.size());
  EXPECT_EQ(find(EMFREC_SETPIXELV), r.size());
  EXPECT_LT(find(EMFREC_FILLPATH), r.size());
  // The header: bounds are the whole picture in display pixels, the frame
  // that of the ordinary metafile.
  EXPECT_EQ(le32_at(b, 8), 0u);
  EXPECT_EQ(le32_at(b, 16), 3u);
  EXPECT_EQ(le32_at(b, 20), 1u);
  EXPECT_EQ(le32_at(b, 32), 98u);
  EXPECT_EQ(le32_at(b, 36), 42u);
  remove(path.c_str());
}

TEST_F(WriterFixture, SvgHoldsThePathsInPixelsExactly) {
  // The list's box is not used: x / 256 and (512 - y) / 256, in pixels, the
  // first point absolute and the rest relative, a letter only for a new
  // command, colours in short form where they have one.
  pl_box_add(-2560, 5120, list);
  std::string path = temp_path("same.svg");
  ASSERT_EQ(save_vector_svg(path.c_str(), list, 4, 2, 0, SVG_DECIMALS_EXACT), nullptr);
  std::vector<uint8_t> b = load_file(path);
  std::string text(b.begin(), b.end());
  EXPECT_NE(text.find("width=\"4\" height=\"2\" viewBox=\"0 0 4 2\""), std::string::npos);
  EXPECT_NE(text.find("<style>path{vector-effect:non-scaling-stroke}</style>"), std::string::npos);
  EXPECT_NE(text.find("<path fill=\"#f00\" stroke=\"#f00\" d=\"M0 2h4c0-1-2-2-4-2z\"/>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<path fill=\"#00f\" stroke=\"#00f\" d=\"M0 0l2 2z\"/>"), std::string::npos)
      << text;

  // Without the outline: fill only.
  ASSERT_EQ(save_vector_svg(path.c_str(), list, 4, 2, SVG_NO_OUTLINE, SVG_DECIMALS_EXACT), nullptr);
  b = load_file(path);
  text.assign(b.begin(), b.end());
  EXPECT_EQ(text.find("stroke"), std::string::npos) << text;
  EXPECT_NE(text.find("<path fill=\"#00f\" d=\"M0 0l2 2z\"/>"), std::string::npos) << text;

  // The wide outline: the same paths, outlined two picture pixels wide (no
  // non-scaling effect, so it grows with the zoom).
  ASSERT_EQ(save_vector_svg(path.c_str(), list, 4, 2, SVG_WIDE_OUTLINE, SVG_DECIMALS_EXACT),
            nullptr);
  b = load_file(path);
  text.assign(b.begin(), b.end());
  EXPECT_NE(text.find("<style>path{stroke-width:2}</style>"), std::string::npos) << text;
  EXPECT_EQ(text.find("non-scaling"), std::string::npos) << text;
  EXPECT_NE(text.find("<path fill=\"#00f\" stroke=\"#00f\" d=\"M0 0l2 2z\"/>"), std::string::npos)
      << text;
  remove(path.c_str());
}

// Each point is rounded to the grid of the decimals first and the relative
// steps taken between rounded points, so rounding never drifts along a path;
// a step that rounds to nothing is left out.
TEST(SvgPrecision, StepsGoBetweenRoundedPoints) {
  PathList *list = nullptr;
  ASSERT_EQ(pl_start(&list), nullptr);
  pl_colour(0x12345600, 0, list);
  pl_path_start(list);
  pl_move(0, 0, list);
  for (int32_t x = 77; x <= 5 * 77; x += 77) pl_line(x, 0, list);  // 0.30078125 each
  pl_line(5 * 77, 128, list);                                      // up half a pixel
  pl_path_fill(list);
  pl_end(list);
  const struct {
    int32_t decimals;
    const char *data;
  } rows[] = {
      {8, "M0 1h.30078125 .30078125 .30078125 .30078125 .30078125v-.5z"},
      {3, "M0 1h.301 .301 .3 .301 .301v-.5z"},
      {1, "M0 1h.3 .3 .3 .3 .3v-.5z"},
      {0, "M0 1h1 1z"},
  };
  std::string path = temp_path("precision.svg");
  for (const auto &row : rows) {
    ASSERT_EQ(save_vector_svg(path.c_str(), list, 2, 1, SVG_NO_OUTLINE, row.decimals), nullptr);
    std::vector<uint8_t> b = load_file(path);
    std::string text(b.begin(), b.end());
    EXPECT_NE(text.find(std::string("<path fill=\"#563412\" d=\"") + row.data + "\"/>"),
              std::string::npos)
        << row.decimals << ": " << text;
  }
  remove(path.c_str());
  pl_discard(&list);
}

// A path's later figure is a hole: the figure before it is closed first,
// so its outline has no gap where it began, and the hole is a new
// absolute move.
TEST(SvgHoles, EachFigureOfAPathIsClosedBeforeTheNext) {
  PathList *list = nullptr;
  ASSERT_EQ(pl_start(&list), nullptr);
  pl_colour(0x0000FF00, 0, list);
  pl_path_start(list);
  pl_move(0, 0, list);
  pl_line(0, 1024, list);
  pl_line(1024, 1024, list);
  pl_line(1024, 0, list);
  pl_line(0, 0, list);
  pl_move(256, 256, list);
  pl_line(768, 256, list);
  pl_line(768, 768, list);
  pl_line(256, 256, list);
  pl_path_fill(list);
  pl_end(list);
  OutBuffer out = {};
  ASSERT_EQ(svg_record(&out, list, 4, 4, SVG_NO_OUTLINE, 0), nullptr);
  std::string text((const char *)out.bytes, (size_t)out.used);
  EXPECT_NE(text.find("<path fill=\"#f00\" d=\"M0 4v-4h4v4h-4zM1 3h2v-2l-2 2z\"/>"),
            std::string::npos)
      << text;
  outbuf_free(&out);
  pl_discard(&list);
}

TEST(SvgNumbers, ShortestExactDecimalOfTheUnits) {
  const struct {
    int64_t units;
    const char *text;
  } cases[] = {
      {0, "0"},
      {256, "1"},
      {-256, "-1"},
      {128, "0.5"},
      {-128, "-0.5"},
      {1, "0.00390625"},
      {-1, "-0.00390625"},
      {255, "0.99609375"},
      {64, "0.25"},
      {2560 + 32, "10.125"},
      {(int64_t)INT32_MAX, "8388607.99609375"},
      {(int64_t)INT32_MIN, "-8388608"},
      {(int64_t)INT32_MIN + 1, "-8388607.99609375"},
      {INT64_MIN, "-36028797018963968"},
      {INT64_MAX, "36028797018963967.99609375"},
  };
  for (const auto &c : cases) {
    char text[SVG_NUMBER_BYTES];
    svg_format_units(c.units, text);
    EXPECT_STREQ(text, c.text) << c.units;
  }
}

}  // namespace
