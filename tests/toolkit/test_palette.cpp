// Palettes on a display of 8 bits per pixel. The program runs these under
// its own 8-bit Xvfb screen (test_toolkit_palette); on deeper displays they
// are skipped, since Windows then has no hardware palette to match.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/toolkit/toolkit_test.h"
#include "toolkit/gadgets/mode.h"
#include "toolkit/gadgets/paint.h"
#include "toolkit/task.h"

namespace {

uint32_t word(const PALETTEENTRY &e) {
  return ((uint32_t)e.peBlue << 24) | ((uint32_t)e.peGreen << 16) | ((uint32_t)e.peRed << 8);
}

class PaletteDisplay : public testing::Test {
 protected:
  void SetUp() override {
    mode_read();
    if (mode_current()->bits_per_pixel > 8) GTEST_SKIP() << "not a palette display";
  }
};

TEST_F(PaletteDisplay, ModeAndPalettesFollowTheHardwarePalette) {
  const ScreenMode *m = mode_current();
  const PaletteState *p = palette_current();
  ASSERT_TRUE(m->palette_based);
  ASSERT_EQ(m->palette_size, 256);
  ASSERT_TRUE(p->identity && p->desktop);

  HDC ic = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
  PALETTEENTRY hardware[256];
  ASSERT_EQ(GetSystemPaletteEntries(ic, 0, 256, hardware), 256u);
  DeleteDC(ic);

  // Each desktop colour is matched to a hardware entry; white and black
  // exist exactly in the hardware palette.
  ASSERT_TRUE(p->nearest_valid);
  EXPECT_EQ(word(hardware[p->nearest[0]]), 0xFFFFFF00u);
  EXPECT_EQ(word(hardware[p->nearest[7]]), 0x00000000u);

  PALETTEENTRY desktop[256];
  ASSERT_EQ(GetPaletteEntries(p->desktop, 0, 256, desktop), 256u);
  uint32_t defaults[256];
  default_palette(8, defaults);
  for (int i = 0; i < 256; i++) {
    if (i < 10 || i >= 246)
      EXPECT_EQ(word(desktop[i]), word(hardware[i])) << "static colour " << i;
    else
      EXPECT_NE(std::find(defaults, defaults + 256, word(desktop[i])), defaults + 256) << i;
  }

  PALETTEENTRY identity[256];
  ASSERT_EQ(GetPaletteEntries(p->identity, 0, 256, identity), 256u);
  EXPECT_EQ(identity[200].peRed, 200);
  EXPECT_EQ(identity[200].peGreen, 0);
  EXPECT_EQ(identity[200].peFlags, PC_EXPLICIT);
}

TEST_F(PaletteDisplay, WindowsSelectAndRealizeTheToolkitsPalettes) {
  HWND window = test_toolkit_window(0, 0, 40, 40);
  ASSERT_TRUE(window);
  HDC dc = GetDC(window);
  EXPECT_EQ(palette_select_desktop(dc), nullptr);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PAL), palette_current()->desktop);
  EXPECT_EQ(palette_select_identity(dc), 0);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PAL), palette_current()->identity);
  ReleaseDC(window, dc);
  EXPECT_EQ(palette_query_new(window), 1);
  EXPECT_TRUE(palette_current()->nearest_valid);
}

TEST_F(PaletteDisplay, AGadgetFillsADesktopColourThroughTheHardwareEntryMatchedToIt) {
  HWND window = test_toolkit_window(0, 0, 40, 40, true);
  ASSERT_TRUE(window);
  struct Row {
    const char *commands;
    int desktop_colour;
  };
  // White and black, which sit among the static entries at both ends of the
  // hardware palette. (Under Wine an entry in the middle reads back as 0:
  // the identity palette is selected but, as the toolkit does, not realized.)
  const Row rows[] = {{"\\k2\\F", 0}, {"\\k9\\F", 7}};
  for (const Row &r : rows) {
    HWND gadget = CreateWindowExA(0, "abx", r.commands, WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, window,
                                  nullptr, task_instance(), nullptr);
    ASSERT_TRUE(gadget);
    HDC dc = GetDC(gadget);
    EXPECT_TRUE(gadget_erase(gadget, dc, 0)) << r.commands;
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PAL), palette_current()->identity) << r.commands;
    // Read through the identity palette, entry i is (i, 0, 0): the pixel
    // holds the hardware entry matched to the desktop colour.
    int index = palette_current()->nearest[r.desktop_colour];
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(index, 0, 0)) << r.commands;
    ReleaseDC(gadget, dc);
    DestroyWindow(gadget);
  }
}

}  // namespace
