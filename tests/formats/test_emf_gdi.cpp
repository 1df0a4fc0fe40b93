// Windows only: the metafile writer against GDI's own recording. The same
// path list is recorded once by our writer and once by a GDI metafile device
// through the graphics state's GDI drawing; the two files must hold the same
// records with the same parameters, apart from what depends on the recording
// device (the header's device sizes and the bounds GDI computes from its
// rasterised paths).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/render.h"
#include "engine/trace.h"
#include "formats/emf.h"
#include "graphics/gstate_win32.h"
#include "tests/formats/files.h"

namespace {

// Records the list through GDI as the Save Vector As command does.
void record_with_gdi(const char *path, const PathList *list, int32_t w, int32_t h,
                     const RECT &frame, const SIZE &window, const SIZE &viewport) {
  static const char description[] = "Zarir\0\0";
  HDC dc = CreateEnhMetaFileA(nullptr, path, &frame, description);
  ASSERT_NE(dc, nullptr);
  GraphicsState *state = nullptr;
  ASSERT_EQ(gstate_new(&state), nullptr);
  gstate_init(state);
  state->unit_y = -180;
  state->dpi_x = state->dpi_y = 180;
  state->hdc = dc;
  gstate_target_gdi(state);
  gstate_set_current(state);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, window.cx, window.cy, nullptr);
  SetViewportExtEx(dc, viewport.cx, viewport.cy, nullptr);
  MoveToEx(dc, 0, 0, nullptr);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  pl_render(state, 0, h, w, -h, list, 0);
  gstate_clear_current(state);
  gstate_restore(state);
  gstate_free(state);
  HENHMETAFILE metafile = CloseEnhMetaFile(dc);
  ASSERT_NE(metafile, nullptr);
  DeleteEnhMetaFile(metafile);
}

TEST(EmfAgainstGdi, SameRecordsAsAGdiMetafileDevice) {
  PathList *list = nullptr;
  ASSERT_EQ(pl_start(&list), nullptr);
  pl_box_add(0, 0, list);
  pl_box_add(4096, 2048, list);
  const int32_t colours[] = {0x0000FF00, 0x00FF0000, (int32_t)0xFF000000u};
  for (int i = 0; i < 3; i++) {
    int32_t d = i * 512;
    pl_colour(colours[i], 0, list);
    pl_path_start(list);
    pl_move(d, d, list);
    pl_line(4096 - d, d, list);
    pl_curve(4096 - d, 1024, 2048, 2048 - d, d, 2048 - d, list);
    pl_line(d, 1024, list);
    pl_path_fill(list);
  }
  // The third region has no area. At scale 100 the picture is too big for
  // the 16-bit curve record.
  pl_colour(0x00FFFF00, 0, list);
  pl_path_start(list);
  pl_move(0, 0, list);
  pl_curve(4096, 0, 4096, 2048, 0, 2048, list);
  pl_path_fill(list);
  // A region with a hole: a second figure, the other way round.
  pl_colour(0x00FFFF00, 0, list);
  pl_path_start(list);
  pl_move(256, 256, list);
  pl_line(256, 1792, list);
  pl_line(3840, 1792, list);
  pl_line(3840, 256, list);
  pl_line(256, 256, list);
  pl_move(1024, 512, list);
  pl_line(3072, 512, list);
  pl_curve(3072, 1024, 2048, 1536, 1024, 1536, list);
  pl_line(1024, 512, list);
  pl_path_fill(list);
  pl_end(list);

  // The reference display of this machine, as the GUI's save reads it.
  HDC ic = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(ic, nullptr);
  EmfDisplay display = {GetDeviceCaps(ic, HORZRES),    GetDeviceCaps(ic, VERTRES),
                        GetDeviceCaps(ic, HORZSIZE),   GetDeviceCaps(ic, VERTSIZE),
                        GetDeviceCaps(ic, LOGPIXELSX), GetDeviceCaps(ic, LOGPIXELSY)};
  DeleteDC(ic);

  std::string dir = testing::TempDir();
  for (int32_t scale : {1, 100}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    int32_t w = 400 * scale, h = 200 * scale;
    // The picture's own size, w / 180 inch, mapped onto the display pixels
    // that frame covers: the extents are the ones our file chose.
    int32_t frame_x, frame_y;
    emf_frame(w, h, &frame_x, &frame_y);
    RECT frame = {0, 0, frame_x, frame_y};
    std::string ours = dir + "zarir-ours.emf", gdi = dir + "zarir-gdi.emf";
    ASSERT_EQ(save_vector_emf(ours.c_str(), list, w, h, &display, 0), nullptr);
    std::vector<uint8_t> a = load_file(ours);
    std::vector<EmfRecord> ra = emf_records(a);
    ASSERT_GT(ra.size(), 4u);
    ASSERT_EQ(ra[2].type, (uint32_t)EMFREC_SETWINDOWEXTEX);
    ASSERT_EQ(ra[3].type, (uint32_t)EMFREC_SETVIEWPORTEXTEX);
    SIZE window = {(LONG)ra[2].params[0], (LONG)ra[2].params[1]};
    SIZE viewport = {(LONG)ra[3].params[0], (LONG)ra[3].params[1]};
    record_with_gdi(gdi.c_str(), list, w, h, frame, window, viewport);

    std::vector<uint8_t> b = load_file(gdi);
    std::vector<EmfRecord> rb = emf_records(b);
    ASSERT_EQ(ra.size(), rb.size());
    ASSERT_GT(ra.size(), 40u);
    for (size_t i = 0; i < ra.size(); i++) {
      SCOPED_TRACE("record " + std::to_string(i) + " type " + std::to_string(ra[i].type));
      ASSERT_EQ(ra[i].type, rb[i].type);
      if (ra[i].type == EMFREC_HEADER) {
        // Frame, signature, version, size, counts and the description.
        for (size_t p = 4; p <= 13; p++) EXPECT_EQ(ra[i].params[p], rb[i].params[p]) << p;
        EXPECT_EQ(ra[i].params.size(), rb[i].params.size());
        continue;
      }
      ASSERT_EQ(ra[i].params.size(), rb[i].params.size());
      bool bounds = ra[i].type == EMFREC_STROKEANDFILLPATH;
      for (size_t p = 0; p < ra[i].params.size(); p++) {
        if (bounds && p < 4)  // GDI rasterises the path for these
          EXPECT_LE(std::abs((int32_t)ra[i].params[p] - (int32_t)rb[i].params[p]), 2)
              << p << ": ours " << (int32_t)ra[i].params[p] << ", GDI " << (int32_t)rb[i].params[p];
        else
          EXPECT_EQ(ra[i].params[p], rb[i].params[p]) << p;
      }
    }
    remove(ours.c_str());
    remove(gdi.c_str());
  }
  pl_discard(&list);
}

// A 32-bit top-down DIB section of w x h pixels, every pixel MARKER, and a
// memory DC holding it.
const uint32_t MARKER = 0x00FF00FF;
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t *pixels = nullptr;
  int32_t w = 0, h = 0;
  Canvas(int32_t width, int32_t height) : w(width), h(height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    dc = CreateCompatibleDC(nullptr);
    if (!bitmap || !dc) return;
    old = SelectObject(dc, bitmap);
    pixels = (uint32_t *)bits;
    for (int32_t i = 0; i < w * h; i++) pixels[i] = MARKER;
  }
  ~Canvas() {
    if (old) SelectObject(dc, old);
    if (dc) DeleteDC(dc);
    if (bitmap) DeleteObject(bitmap);
  }
  // The pixel at the centre of picture pixel (x, row) at scale pixels each.
  uint32_t at(int32_t x, int32_t row, int32_t scale) const {
    GdiFlush();
    return pixels[(row * scale + scale / 2) * w + x * scale + scale / 2] & 0xFFFFFF;
  }
};

// A ring (index 2) round a centre of index 0, alpha 0, on a ground of index
// 1: 12 x 10 pixels, drawn 8 times as large.
const char *const RING[] = {"111111111111", "111222222111", "112222222211", "122200002221",
                            "122000000221", "122000000221", "122200002221", "112222222211",
                            "111222222111", "111111111111"};
const int32_t RING_W = 12, RING_H = 10, SCALE = 8;

TracerDocument trace_ring() {
  TracerDocument doc = {};
  EXPECT_EQ(bitmap_new(&doc.bitmap), nullptr);
  BitmapImageRecord *record = bitmap_add_image(doc.bitmap);
  record->frame_count = 1;
  BitmapFrame *frame = &record->frame;
  EXPECT_EQ(frame_setup(RING_W, RING_H, 8, frame), nullptr);
  frame->palette_count = 3;
  frame->palette[0] = 0x00FFFFFF;  // alpha 0
  frame->palette[1] = (int32_t)0xFF2040C0u;
  frame->palette[2] = (int32_t)0xFFC08020u;
  frame->flags |= FRAME_FLAG_ALPHA;
  for (int32_t r = 0; r < RING_H; r++)
    for (int32_t x = 0; x < RING_W; x++) frame_row(frame, r)[x] = (uint8_t)(RING[r][x] - '0');
  trace_bitmap_loaded(&doc);
  EXPECT_EQ(trace_bitmap(&doc, nullptr, nullptr), nullptr);
  return doc;
}

// The window's drawing (pl_render through the GDI target) and a played
// metafile leave a transparent centre as it was, and paint the ring and
// the ground round it.
TEST(EmfAgainstGdi, ATransparentCentreIsLeftUnpainted) {
  TracerDocument doc = trace_ring();
  ASSERT_NE(doc.vector, nullptr);
  const int32_t w = RING_W * SCALE, h = RING_H * SCALE;
  std::string path = testing::TempDir() + "zarir-hole.emf";
  const EmfDisplay display = {1280, 1024, 338, 270, 96, 96};
  ASSERT_EQ(save_vector_emf(path.c_str(), doc.vector, w, h, &display, 0), nullptr);
  for (bool played : {false, true}) {
    SCOPED_TRACE(played ? "metafile played" : "window's drawing");
    Canvas canvas(w, h);
    ASSERT_NE(canvas.pixels, nullptr);
    if (played) {
      HENHMETAFILE metafile = GetEnhMetaFileA(path.c_str());
      ASSERT_NE(metafile, nullptr);
      RECT all = {0, 0, w, h};
      EXPECT_TRUE(PlayEnhMetaFile(canvas.dc, metafile, &all));
      DeleteEnhMetaFile(metafile);
    } else {
      GraphicsState *state = nullptr;
      ASSERT_EQ(gstate_new(&state), nullptr);
      gstate_init(state);
      state->unit_y = -180;
      state->dpi_x = state->dpi_y = 180;
      state->hdc = canvas.dc;
      gstate_target_gdi(state);
      gstate_set_current(state);
      pl_render(state, 0, h, w, -h, doc.vector, 0);
      gstate_clear_current(state);
      gstate_restore(state);
      gstate_free(state);
    }
    // The trace's outlines run through the pixels' lower-left corners, so
    // the painted picture lies half a pixel down and left: look one pixel
    // inside each area.
    for (int32_t row : {4, 5})
      for (int32_t x : {4, 5, 6})
        EXPECT_EQ(canvas.at(x, row, SCALE), MARKER) << "centre " << x << ", " << row;
    EXPECT_EQ(canvas.at(5, 2, SCALE), 0xC08020u) << "ring";
    EXPECT_EQ(canvas.at(6, 8, SCALE), 0xC08020u) << "ring";
    EXPECT_EQ(canvas.at(1, 1, SCALE), 0x2040C0u) << "ground";
  }
  remove(path.c_str());
  pl_discard(&doc.vector);
  bitmap_free(&doc.bitmap);
}

}  // namespace
