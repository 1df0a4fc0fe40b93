// Windows only: bitmap frames drawn by the platform's stretch into a memory
// device, read back pixel by pixel.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "graphics/draw.h"
#include "graphics/gstate.h"
#include "services/memblock.h"

namespace {

// A 64 x 64 32-bit device filled with grey, drawn on through a graphics
// state whose units are its pixels (y upward, so y = -64 is the bottom).
class Device : public testing::Test {
 protected:
  void SetUp() override {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kSize;
    info.bmiHeader.biHeight = -kSize;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    dc = CreateCompatibleDC(nullptr);
    bitmap =
        CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void **>(&bits), nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    old = SelectObject(dc, bitmap);
    for (int i = 0; i < kSize * kSize; i++) bits[i] = kGrey;
    ASSERT_EQ(gstate_new(&state), nullptr);
    gstate_init(state);
    state->dpi_x = state->dpi_y = 180;
    state->hdc = dc;
    gstate_set_current(state);
  }
  void TearDown() override {
    gstate_clear_current(state);
    gstate_free(state);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    memblock_free(&frame.pixels);
  }
  uint32_t at(int x, int y) {
    GdiFlush();
    return bits[y * kSize + x] & 0xFFFFFF;
  }
  void make(int32_t width, int32_t height, int32_t bits_per_pixel) {
    memset(&frame, 0, sizeof frame);
    ASSERT_EQ(frame_setup(width, height, bits_per_pixel, &frame), nullptr);
    memset(frame.pixels, 0, static_cast<size_t>(frame.row_stride) * height);
    frame.flags = FRAME_FLAG_HEIGHT_SIGN;  // rows stored top row first, as read
  }

  static constexpr int kSize = 64;
  static constexpr uint32_t kGrey = 0x808080;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t *bits = nullptr;
  GraphicsState *state = nullptr;
  BitmapFrame frame;
};

TEST_F(Device, PixelsBeyondTheFourBitPaletteDrawBlack) {
  make(16, 1, 4);
  for (int i = 0; i < 10; i++) frame.palette[i] = 0x101010 * (i + 1);
  frame.palette_count = 10;
  for (int i = 0; i < 16; i++) frame.pixels[i / 2] |= (i & 1) ? i : i << 4;
  bitmap_draw(&frame, 0, -1, 16, -1);
  for (int i = 0; i < 16; i++)
    EXPECT_EQ(at(i, 0), i < 10 ? 0x101010u * (i + 1) : 0u) << "pixel value " << i;
}

TEST_F(Device, AtFourHundredPercentEachPixelIsAFourByFourBlockTopRowAtTheTop) {
  make(2, 2, 8);
  frame.palette[1] = 0xFF0000;
  frame.palette[2] = 0x00FF00;
  frame.palette[3] = 0x0000FF;
  frame.palette[4] = 0xFFFFFF;
  frame.pixels[0] = 1;  // top row
  frame.pixels[1] = 2;
  frame.pixels[frame.row_stride] = 3;
  frame.pixels[frame.row_stride + 1] = 4;
  bitmap_draw(&frame, 0, -8, 8, -8);  // lower-left corner at (0, -8)
  const uint32_t expected[2][2] = {{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF}};
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) EXPECT_EQ(at(x, y), expected[y / 4][x / 4]) << x << "," << y;
  EXPECT_EQ(at(8, 0), kGrey);
  EXPECT_EQ(at(0, 8), kGrey);
}

TEST_F(Device, SixteenAndThirtyTwoBitFramesDrawThroughTheirLayouts) {
  make(2, 1, 16);
  uint16_t words[2] = {0x7C00, 0x001F};  // 5-5-5: red, blue
  memcpy(frame.pixels, words, sizeof words);
  bitmap_draw(&frame, 0, -1, 2, -1);
  // Five bits of full red and of full blue (the platform may fill the low bits).
  EXPECT_EQ(at(0, 0) & 0xF8F8F8, 0xF80000u);
  EXPECT_EQ(at(1, 0) & 0xF8F8F8, 0x0000F8u);
  memblock_free(&frame.pixels);
  make(2, 1, 32);
  uint32_t pixels[2] = {0x00FF8000, 0x000080FF};
  memcpy(frame.pixels, pixels, sizeof pixels);
  bitmap_draw(&frame, 0, -2, 2, -1);
  EXPECT_EQ(at(0, 1), 0xFF8000u);
  EXPECT_EQ(at(1, 1), 0x0080FFu);
}

TEST_F(Device, APositiveHeightPutsTheFirstStoredRowAtTheBottom) {
  make(1, 2, 8);
  frame.palette[1] = 0xFF0000;
  frame.palette[2] = 0x0000FF;
  frame.pixels[0] = 1;
  frame.pixels[frame.row_stride] = 2;
  // Device pixels: the box's top edge at row 10, two rows high.
  frame_blit(&frame, 0, 10, 1, 2);
  EXPECT_EQ(at(0, 11), 0xFF0000u) << "the first stored row at the bottom";
  EXPECT_EQ(at(0, 10), 0x0000FFu);
}

// A band of a 64-row picture drawn on its own, as the pane draws the strip a
// scroll uncovers, shows the rows that belong there and nothing outside the
// band. The bug: an unstretched band ending at the picture's last row (source
// row 0 in the platform's measure from the bottom) showed the picture's first
// rows under Wine, so a wheel turn to the bottom left the top of the picture
// in its last strip.
TEST_F(Device, ABandDrawnOnItsOwnShowsItsOwnRows) {
  struct Band {
    int top, bottom;  // device rows of the clip, bottom exclusive
    int scale;        // device pixels per picture pixel
  };
  const Band bands[] = {
      {53, 64, 1}, {0, 11, 1}, {20, 31, 1}, {0, 64, 1}, {63, 64, 1}, {42, 64, 2}, {0, 10, 2},
  };
  for (const Band &band : bands) {
    const int rows = kSize / band.scale;
    make(1, rows, 8);
    for (int r = 0; r < rows; r++) {
      frame.palette[r] = (r * 4) << 16 | (255 - r * 4);
      frame.pixels[r * frame.row_stride] = static_cast<uint8_t>(r);
    }
    for (int i = 0; i < kSize * kSize; i++) bits[i] = kGrey;
    SelectClipRgn(dc, nullptr);
    IntersectClipRect(dc, 0, band.top, 1, band.bottom);
    bitmap_draw(&frame, 0, -kSize, 1, -kSize);
    SelectClipRgn(dc, nullptr);
    for (int y = 0; y < kSize; y++) {
      uint32_t expected =
          y >= band.top && y < band.bottom ? frame.palette[y / band.scale] & 0xFFFFFF : kGrey;
      EXPECT_EQ(at(0, y), expected) << "band " << band.top << "-" << band.bottom << " at "
                                    << band.scale << "x, device row " << y;
    }
    memblock_free(&frame.pixels);
  }
}

}  // namespace
