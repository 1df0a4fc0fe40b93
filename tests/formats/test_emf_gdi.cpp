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

}  // namespace
