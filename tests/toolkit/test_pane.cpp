// Bitmaps drawn into a scrolled toolkit window the way the tracer's bitmap
// pane draws them, read back from the screen pixel by pixel.
#include <gtest/gtest.h>

#include <string>

#include "formats/bmp.h"
#include "graphics/bitmap.h"
#include "graphics/draw.h"
#include "services/memblock.h"
#include "tests/support/screen.h"
#include "tests/toolkit/toolkit_test.h"
#include "toolkit/gadgets/coords.h"
#include "toolkit/handlers.h"
#include "toolkit/redraw.h"
#include "toolkit/scroll.h"
#include "toolkit/task.h"
#include "toolkit/window.h"

namespace {

const int kWidth = 200, kHeight = 150;  // the pane's client area in pixels

const BitmapFrame *shown = nullptr;
int32_t zoom = 1;

// The pane's redraw: the picture's lower-left corner at the work area's
// bottom, its top row at the top.
ErrorBlock *draw_pane(HWND window, intptr_t) {
  if (!shown) {
    ValidateRect(window, nullptr);
    return nullptr;
  }
  int32_t wz = px_to_units_x(shown->width * zoom);
  int32_t hz = px_to_units_y(shown->height * zoom);
  RedrawBlock block = {};
  block.window = window;
  int32_t more;
  if (ErrorBlock *e = redraw_start(&block, &more)) return e;
  while (more) {
    bitmap_draw(shown, block.x0 - block.scroll_x, block.y1 - block.scroll_y - hz, wz, -hz);
    if (ErrorBlock *e = redraw_next(&block, &more)) return e;
  }
  return nullptr;
}

// The colour a frame's pixel should show, as 0xRRGGBB; 16-bit colours keep
// their five significant bits only.
uint32_t expected_colour(const BitmapFrame *f, int32_t x, int32_t row, uint32_t *mask) {
  *mask = 0xFFFFFF;
  const uint8_t *p = frame_row(f, row);
  switch (f->bits) {
    case 16: {
      uint16_t v = static_cast<uint16_t>(p[2 * x] | p[2 * x + 1] << 8);
      *mask = 0xF8F8F8;
      return ((v >> 10) & 31) << 19 | ((v >> 5) & 31) << 11 | (v & 31) << 3;
    }
    case 24:
      return static_cast<uint32_t>(p[3 * x + 2]) << 16 | p[3 * x + 1] << 8 | p[3 * x];
    case 32:
      return (p[4 * x] | p[4 * x + 1] << 8 | p[4 * x + 2] << 16) & 0xFFFFFF;
    default:
      return static_cast<uint32_t>(f->palette[frame_pixel(x, row, f)]) & 0xFFFFFF;
  }
}

class Pane : public testing::Test {
 protected:
  void SetUp() override {
    window = CreateWindowExA(0, "Task", "pane", WS_POPUP | WS_VISIBLE, 60, 60, kWidth, kHeight,
                             nullptr, nullptr, task_instance(), nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(register_redraw(draw_pane, window, 0), nullptr);
  }
  void TearDown() override {
    handler_remove<EV_REDRAW>(0, reinterpret_cast<intptr_t>(window), 0, draw_pane, nullptr);
    DestroyWindow(window);
    test_pump();
    shown = nullptr;
  }
  // Shows the frame at the zoom scrolled by (sx, sy) pixels (multiples of 8,
  // whole units at 96 dpi) and counts the pixels that differ.
  int differences(const BitmapFrame *frame, int32_t at_zoom, int32_t sx, int32_t sy) {
    shown = frame;
    zoom = at_zoom;
    int32_t wz = px_to_units_x(frame->width * zoom), hz = px_to_units_y(frame->height * zoom);
    EXPECT_EQ(set_extent(window, 0, -hz, wz, 0), nullptr);
    EXPECT_EQ(set_scroll_x(window, px_to_units_x(sx)), nullptr);
    EXPECT_EQ(set_scroll_y(window, px_to_units_y(sy)), nullptr);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    test_pump();
    WindowState state;
    window_get_state(window, &state);
    int32_t scroll_px_x = units_to_px_x(state.scroll_x);
    int32_t scroll_px_y = units_to_px_y(-state.scroll_y);
    int screen_w = 0;
    std::vector<uint32_t> screen = testsupport_window_pixels(window, &screen_w, nullptr);
    int wrong = 0;
    for (int y = 0; y < kHeight; y++) {
      for (int x = 0; x < kWidth; x++) {
        int32_t fx = (x + scroll_px_x) / zoom, fy = (y + scroll_px_y) / zoom;
        if (fx >= frame->width || fy >= frame->height) continue;
        uint32_t mask;
        uint32_t want = expected_colour(frame, fx, fy, &mask);
        if ((screen[y * screen_w + x] & mask) != (want & mask)) wrong++;
      }
    }
    return wrong;
  }
  HWND window = nullptr;
};

TEST_F(Pane, EveryDepthOfTheSuiteDrawsItsPixelsAtOneAndFourTimes) {
  const char *files[] = {"pal1.bmp",      "pal4.bmp",  "pal8.bmp", "rgb16.bmp",
                         "rgb16-565.bmp", "rgb24.bmp", "rgb32.bmp"};
  for (const char *name : files) {
    std::string path = std::string(ZARIR_TESTDATA_DIR) + "/bmpsuite/g/" + name;
    BitmapImage *image = nullptr;
    ASSERT_EQ(bitmap_new(&image), nullptr);
    ErrorBlock *e = bmp_read(path.c_str(), &image);
    ASSERT_EQ(e, nullptr) << name << ": " << e->text;
    const BitmapFrame *frame = &image->image.frame;
    EXPECT_EQ(differences(frame, 1, 0, 0), 0) << name << " at 100%";
    EXPECT_EQ(differences(frame, 1, 8, 16), 0) << name << " at 100%, scrolled";
    EXPECT_EQ(differences(frame, 4, 0, 0), 0) << name << " at 400%";
    EXPECT_EQ(differences(frame, 4, 96, 64), 0) << name << " at 400%, scrolled";
    bitmap_free(&image);
  }
}

// At 1000 % a 4000-pixel picture is 40,000 device pixels wide; scrolled to
// its far corner only the part under the clip box reaches the platform.
TEST_F(Pane, AHugeZoomDrawsTheFarCornerRight) {
  BitmapFrame frame = {};
  ASSERT_EQ(frame_setup(4000, 3000, 8, &frame), nullptr);
  for (int i = 0; i < 256; i++) frame.palette[i] = (i * 0x010305) & 0xFFFFFF;
  frame.palette_count = 256;
  frame.flags = FRAME_FLAG_HEIGHT_SIGN;
  for (int32_t y = 0; y < frame.height; y++)
    for (int32_t x = 0; x < frame.width; x++) frame_row(&frame, y)[x] = (x * 7 + y * 13) & 0xFF;
  EXPECT_EQ(differences(&frame, 10, 40000 - kWidth, 30000 - kHeight), 0);
  EXPECT_EQ(differences(&frame, 10, 20000, 15000), 0);
  memblock_free(&frame.pixels);
}

}  // namespace
