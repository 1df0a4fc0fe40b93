// The screen mode and palettes, toolkit units, pointer shapes and key state,
// and drag outlines on a real window.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/toolkit/toolkit_test.h"
#include "toolkit/gadgets/coords.h"
#include "toolkit/gadgets/dragbox.h"
#include "toolkit/gadgets/mode.h"
#include "toolkit/gadgets/pointer.h"
#include "toolkit/gadgets/template.h"
#include "toolkit/task.h"

namespace {

// Each test leaves the mode as the display gives it.
class Screen : public testing::Test {
 protected:
  // mode_set_resolution overrides the recorded mode, and reading the mode again gives the next
  // test the display's own values.
  void TearDown() override { mode_read(); }
};

TEST_F(Screen, ModeRecordIsWhatTheDisplayReports) {
  // The mode is read fresh, so the checks compare against the display as it is now.
  mode_read();
  const ScreenMode *m = mode_current();
  HDC dc = GetDC(nullptr);
  EXPECT_EQ(m->dpi_x, GetDeviceCaps(dc, LOGPIXELSX));
  EXPECT_EQ(m->dpi_y, GetDeviceCaps(dc, LOGPIXELSY));
  int bits = GetDeviceCaps(dc, BITSPIXEL);
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(m->width_px, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(m->height_px, GetSystemMetrics(SM_CYSCREEN));
  // Units are 180 to the inch: pixels times 180 divided by dpi, so 1024 pixels at 96 dpi give
  // MulDiv(1024, 180, 96) = 1920 units.
  EXPECT_EQ(m->width_units, MulDiv(m->width_px, 180, m->dpi_x));
  EXPECT_EQ(m->height_units, MulDiv(m->height_px, 180, m->dpi_y));
  EXPECT_EQ(m->vscroll_width_units, MulDiv(GetSystemMetrics(SM_CXVSCROLL), 180, m->dpi_x));
  EXPECT_EQ(m->hscroll_height_units, MulDiv(GetSystemMetrics(SM_CYHSCROLL), 180, m->dpi_y));
  // Xvfb's 24-bit screen: recorded as 32 bits, no palettes, no nearest table.
  ASSERT_GT(bits, 8);
  // A 24-bit display is recorded as 32 bits per pixel; every other depth is kept as reported.
  EXPECT_EQ(m->bits_per_pixel, bits == 24 ? 32 : bits);
  EXPECT_FALSE(m->palette_based);
  // On a display that is not palette-based no palettes are made, so both handles are null and
  // there is no nearest table.
  EXPECT_EQ(palette_current()->identity, nullptr);
  EXPECT_EQ(palette_current()->desktop, nullptr);
  EXPECT_FALSE(palette_current()->nearest_valid);
  // A colour word holds blue, green and red from the top byte down, with the low byte zero, so
  // 0xFFFFFF00 is white.
  EXPECT_EQ(m->desktop_colours[0], 0xFFFFFF00u);
  EXPECT_EQ(m->desktop_colours[8], 0x99440000u);
  EXPECT_EQ(m->desktop_colours[15], 0xFFBB0000u);
  // No palette work on a deep display: the palette messages change nothing.
  HWND w = test_toolkit_window(0, 0, 20, 20);
  // palette_query_new answers 0 here, and palette_changed leaves the nearest table invalid.
  EXPECT_EQ(palette_query_new(w), 0);
  palette_changed(w, nullptr);
  EXPECT_FALSE(palette_current()->nearest_valid);
}

TEST_F(Screen, ColourDistanceAndNearest) {
  // The distance sums squared channel differences weighted 1 for blue, 3 for green and 10 for red.
  // A full blue difference gives 255 squared, 65025, and black against white gives 1 + 3 + 10 = 14
  // times that.
  EXPECT_EQ(colour_distance(0xFF000000, 0), 65025);
  EXPECT_EQ(colour_distance(0x0000FF00, 0), 195075);
  EXPECT_EQ(colour_distance(0x00FF0000, 0), 650250);
  EXPECT_EQ(colour_distance(0x00000000, 0xFFFFFF00), 14 * 65025);
  const uint32_t list[] = {0xFFFFFF00, 0x00000800, 0x08000000, 0x00000000};
  // Red 8 away costs 192, blue 8 away only 64.
  EXPECT_EQ(colour_nearest(list, 3, 0x00000000), 2);
  // With the exact match at index 3 included, its distance of 0 wins.
  EXPECT_EQ(colour_nearest(list, 4, 0x00000000), 3);
  const uint32_t ties[] = {0x00000400, 0x00000400};
  EXPECT_EQ(colour_nearest(ties, 2, 0), 0) << "the first of equal distances";
  // An empty list gives -1.
  EXPECT_EQ(colour_nearest(list, 0, 0), -1);
}

TEST_F(Screen, DefaultPalettes) {
  uint32_t p[256];
  // Depths of 1, 2, 4 and 8 bits give 2, 4, 16 and 256 entries, while 16 bits gives none and
  // answers 0.
  EXPECT_EQ(default_palette(1, p), 2);
  EXPECT_EQ(p[1], 0u);
  EXPECT_EQ(default_palette(2, p), 4);
  EXPECT_EQ(p[2], 0x99999900u);
  EXPECT_EQ(default_palette(4, p), 16);
  EXPECT_EQ(p[14], 0x00BBFF00u);
  EXPECT_EQ(default_palette(16, p), 0);
  ASSERT_EQ(default_palette(8, p), 256);
  EXPECT_EQ(p[0], 0x00000000u);
  EXPECT_EQ(p[255], 0xFFFFFF00u);
  EXPECT_EQ(p[3], 0x33333300u);
  EXPECT_EQ(p[16], 0x00008800u);
  EXPECT_EQ(p[4], 0x00004400u);
  EXPECT_EQ(p[0x88], 0xCC000000u) << "blue 0x80 + 0x40";
  // The same rule spreads 16 base colours over 256: the default's own first
  // 16 give back the whole default set.
  uint32_t expanded[256];
  palette_expand_256(p, expanded);
  EXPECT_TRUE(std::equal(p, p + 256, expanded));
}

// A 256-colour hardware palette: the twenty static colours of Windows at
// both ends, something else in the middle.
TEST_F(Screen, DesktopPaletteKeepsTheStaticColoursAtBothEnds) {
  const uint32_t low[10] = {0x00000000, 0x00008000, 0x00800000, 0x00808000, 0x80000000,
                            0x80008000, 0x80800000, 0xC0C0C000, 0xDCC0C000, 0xF0CAA600};
  const uint32_t high[10] = {0xF0FBFF00, 0xA4A0A000, 0x80808000, 0x0000FF00, 0x00FF0000,
                             0x00FFFF00, 0xFF000000, 0xFF00FF00, 0xFFFF0000, 0xFFFFFF00};
  uint32_t system[256];
  // Every middle entry gets the same colour, which palette_desktop_entries must replace with
  // colours of its own.
  for (int i = 0; i < 256; i++) system[i] = 0x12345600;
  std::copy(low, low + 10, system);
  std::copy(high, high + 10, system + 246);
  PALETTEENTRY out[256];
  palette_desktop_entries(system, 256, out);
  auto word = [](const PALETTEENTRY &e) {
    return ((uint32_t)e.peBlue << 24) | ((uint32_t)e.peGreen << 16) | ((uint32_t)e.peRed << 8);
  };
  // The ten entries at each end are copied as they are, with no flags.
  for (int i = 0; i < 10; i++) {
    EXPECT_EQ(word(out[i]), system[i]) << i;
    EXPECT_EQ(out[i].peFlags, 0);
    EXPECT_EQ(word(out[246 + i]), system[246 + i]) << 246 + i;
    EXPECT_EQ(out[246 + i].peFlags, 0);
  }
  uint32_t defaults[256];
  default_palette(8, defaults);
  std::set<uint32_t> middle;
  for (int i = 10; i < 246; i++) {
    // Each of the 236 middle entries is flagged PC_NOCOLLAPSE and is a colour of the 8-bit default
    // palette.
    EXPECT_EQ(out[i].peFlags, PC_NOCOLLAPSE);
    EXPECT_NE(std::find(defaults, defaults + 256, word(out[i])), defaults + 256) << i;
    middle.insert(word(out[i]));
  }
  EXPECT_EQ(middle.size(), 236u) << "236 different colours of the default set";
  // Black and white are static colours: taken out of the middle.
  EXPECT_EQ(middle.count(0x00000000u), 0u);
  EXPECT_EQ(middle.count(0xFFFFFF00u), 0u);

  // A smaller hardware palette is copied as it is.
  palette_desktop_entries(system, 16, out);
  for (int i = 0; i < 16; i++) EXPECT_EQ(word(out[i]), system[i]);
}

// One conversion case: the function, its name for the failure message, the input and the expected
// result.
struct UnitRow {
  int32_t (*convert)(int32_t);
  const char *name;
  int32_t in, expected;
};

// Uses EXPECT, so every row is checked and a failure names its function and input without hiding
// later rows.
void check_units(const UnitRow *rows, size_t count) {
  for (size_t i = 0; i < count; i++)
    EXPECT_EQ(rows[i].convert(rows[i].in), rows[i].expected)
        << rows[i].name << "(" << rows[i].in << ")";
}

TEST_F(Screen, UnitsAtTheDisplaysResolution) {
  const ScreenMode *m = mode_current();
  // The values below are worked for 96 dpi, so any other resolution stops the test here.
  ASSERT_EQ(m->dpi_x, 96) << "Wine on Xvfb reports 96 dpi";
  ASSERT_EQ(m->dpi_y, 96);
  int32_t h = m->height_px;
  // Conversions round half away from zero and keep the sign: 1 pixel is 1.875 units and gives 2,
  // while -1 pixel gives -2.
  const UnitRow rows[] = {
      {units_to_px_x, "units_to_px_x", 180, 96},
      {px_to_units_x, "px_to_units_x", 96, 180},
      {px_to_units_x, "px_to_units_x", 1, 2},  // 1.875
      {units_to_px_x, "units_to_px_x", 1, 1},  // 0.533
      {units_to_px_x, "units_to_px_x", -1, -1},
      {px_to_units_x, "px_to_units_x", -1, -2},
      {units_to_px_y, "units_to_px_y", 15, 8},  // 8.0
      {units_to_px_y, "units_to_px_y", -30, -16},
      {px_to_units_y, "px_to_units_y", 10, 19},  // 18.75
      {screen_y_to_units, "screen_y_to_units", h, 0},
      {screen_y_to_units, "screen_y_to_units", 0, MulDiv(h, 180, 96)},
      {units_to_screen_y, "units_to_screen_y", MulDiv(h, 180, 96), 0},
      {units_to_screen_y, "units_to_screen_y", 0, h},
      {units_to_screen_y, "units_to_screen_y", -1, h + 1},
  };
  check_units(rows, sizeof rows / sizeof rows[0]);
  // Against the system's own MulDiv over a range of both signs.
  for (int32_t v = -500; v <= 500; v += 7) {
    EXPECT_EQ(units_to_px_x(v), MulDiv(v, 96, 180)) << v;
    EXPECT_EQ(px_to_units_y(v), MulDiv(v, 180, 96)) << v;
  }
}

TEST_F(Screen, UnitsAtAnotherResolution) {
  // 120 dpi across, 144 down, a 768-pixel screen: values worked by hand.
  mode_set_resolution(120, 144, 768);
  const UnitRow rows[] = {
      {units_to_px_x, "units_to_px_x", 180, 120},
      {units_to_px_x, "units_to_px_x", 1, 1},    // 0.667
      {units_to_px_x, "units_to_px_x", 3, 2},    // 2.0
      {units_to_px_x, "units_to_px_x", -4, -3},  // -2.667
      {px_to_units_x, "px_to_units_x", 1, 2},    // 1.5, half away from zero
      {px_to_units_x, "px_to_units_x", -1, -2},  // -1.5
      {px_to_units_x, "px_to_units_x", 3, 5},    // 4.5
      {units_to_px_y, "units_to_px_y", 5, 4},    // 4.0
      {units_to_px_y, "units_to_px_y", 1, 1},    // 0.8
      {px_to_units_y, "px_to_units_y", 3, 4},    // 3.75
      {px_to_units_y, "px_to_units_y", -2, -3},  // -2.5
      {screen_y_to_units, "screen_y_to_units", 768, 0},
      {screen_y_to_units, "screen_y_to_units", 0, 960},
      {screen_y_to_units, "screen_y_to_units", 769, -1},  // -1.25
      {units_to_screen_y, "units_to_screen_y", 960, 0},
      {units_to_screen_y, "units_to_screen_y", 1, 767},  // 0.8 rounds to 1
  };
  check_units(rows, sizeof rows / sizeof rows[0]);
}

TEST_F(Screen, BusyCountAndHelpModeChooseThePointer) {
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  HCURSOR help = LoadCursorA(nullptr, IDC_HELP);
  // At count 0, busy_setcursor sets nothing and answers false.
  ASSERT_EQ(busy_count(), 0);
  EXPECT_FALSE(busy_setcursor());
  // Two pushes nest, and the wait pointer stays until both are popped.
  busy_push();
  busy_push();
  EXPECT_EQ(GetCursor(), wait);
  busy_pop();
  EXPECT_EQ(GetCursor(), wait) << "one busy period is still open";
  SetCursor(arrow);
  // While busy, busy_setcursor puts the wait pointer back over any other and answers true.
  EXPECT_TRUE(busy_setcursor());
  EXPECT_EQ(GetCursor(), wait);
  busy_pop();
  EXPECT_EQ(GetCursor(), arrow);
  EXPECT_FALSE(busy_setcursor());
  SetCursor(help);
  busy_pop();  // at 0: shows the arrow and stays at 0
  EXPECT_EQ(GetCursor(), arrow);
  EXPECT_EQ(busy_count(), 0);

  // help_mode_set answers the previous state: false when help is switched on from off, and true
  // when it is switched off again.
  EXPECT_FALSE(help_mode_set(true));
  busy_push();
  // While help mode is on, being busy shows the help pointer instead of the wait pointer.
  EXPECT_EQ(GetCursor(), help);
  SetCursor(arrow);
  EXPECT_TRUE(busy_setcursor());
  EXPECT_EQ(GetCursor(), help);
  EXPECT_TRUE(help_mode_set(false));
  // With help mode off again, the last pop shows the arrow.
  busy_pop();
  EXPECT_EQ(GetCursor(), arrow);
}

TEST_F(Screen, PointerSetByNumber) {
  // Number 15 picks the system's wait cursor and 13 its west-east sizing cursor.
  pointer_set(15, nullptr, nullptr);
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_WAIT));
  pointer_set(13, nullptr, nullptr);
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_SIZEWE));
  pointer_set(POINTER_NONE, nullptr, nullptr);
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_SIZEWE)) << "-2 changes nothing";
  // POINTER_HIDE removes the cursor, so GetCursor answers null.
  pointer_set(POINTER_HIDE, nullptr, nullptr);
  EXPECT_EQ(GetCursor(), nullptr);
  pointer_set(0, nullptr, nullptr);
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
  pointer_set(POINTER_PROGRAM, "nosuchcursor", nullptr);
  EXPECT_EQ(GetCursor(), nullptr) << "a missing cursor resource hides the pointer";
  // Leaves the arrow in place for later tests.
  pointer_set(0, nullptr, nullptr);
}

TEST_F(Screen, KeyQueryAnswersShiftAndCtrlOnly) {
  BYTE saved[256], keys[256];
  // The thread's keyboard state is saved here and restored at the end, since SetKeyboardState
  // changes it for the rest of the run.
  ASSERT_TRUE(GetKeyboardState(saved));
  std::copy(saved, saved + 256, keys);
  keys[VK_SHIFT] = keys[VK_CONTROL] = keys[VK_ESCAPE] = 0;
  SetKeyboardState(keys);
  // -1 asks about Shift and -2 about Ctrl, and each answers 1 only while the key's top bit, 0x80,
  // is set.
  EXPECT_EQ(key_query(-1), 0);
  EXPECT_EQ(key_query(-2), 0);
  keys[VK_SHIFT] = 0x80;
  keys[VK_ESCAPE] = 0x80;
  SetKeyboardState(keys);
  EXPECT_EQ(key_query(-1), 1);
  EXPECT_EQ(key_query(-2), 0);
  EXPECT_EQ(key_query(0), -1) << "no keyboard buffer, even while Escape is held";
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  EXPECT_EQ(key_query(-2), 1);
  SetKeyboardState(saved);
}

// Drag outlines invert the window's pixels: read them back from the screen.
class Drag : public Screen {
 protected:
  // One shown window for the whole suite: showing and hiding are slow.
  static void SetUpTestSuite() {
    // Created once for the whole suite and shared by every Drag test.
    shared = CreateWindowExA(0, TEMPLATE_TASK_CLASS, "drag test", WS_POPUP | WS_VISIBLE, 100, 100,
                             200, 160, nullptr, nullptr, task_instance(), nullptr);
  }
  static void TearDownTestSuite() { DestroyWindow(shared); }
  // Each test starts from an all-black client area, so any inverted outline shows up as pixels
  // that are not black.
  void SetUp() override {
    window = shared;
    ASSERT_TRUE(window);
    HDC dc = GetDC(window);
    RECT all = {0, 0, 200, 160};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(window, dc);
    POINT p = {50, 50};
    ClientToScreen(window, &p);
    // The drag starts from the pointer at client (50, 50), so dragbox_move(60, 90) later counts as
    // 10 pixels right; the test stops if the system does not place the pointer there.
    ASSERT_TRUE(SetCursorPos(p.x, p.y));
    POINT at = {};
    GetCursorPos(&at);
    ASSERT_EQ(at.x, p.x);
    ASSERT_EQ(at.y, p.y);
  }
  // How many pixels of a client row (or column) are not black.
  int lit_in_row(int y) { return lit_pixels(0, y, 1, 0, 200); }
  int lit_in_column(int x) { return lit_pixels(x, 0, 0, 1, 160); }
  int lit_pixels(int x, int y, int dx, int dy, int count) {
    HDC dc = GetDC(window);
    int n = 0;
    // GetPixel answers 0 only for black, so every inverted pixel is counted.
    for (int i = 0; i < count; i++) n += GetPixel(dc, x + i * dx, y + i * dy) != 0;
    ReleaseDC(window, dc);
    return n;
  }
  // A box in units whose client-pixel corners are (left, top) and (right, bottom).
  DragBlock block(int32_t type, int left, int top, int right, int bottom) {
    // Units cover the whole screen, so the client corners are moved to screen pixels first. Units
    // grow upward, so the bottom edge gives y0 and the top edge gives y1.
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    DragBlock b = {};
    b.window = window;
    b.type = type;
    b.x0 = px_to_units_x(origin.x + left);
    b.y0 = screen_y_to_units(origin.y + bottom);
    b.x1 = px_to_units_x(origin.x + right);
    b.y1 = screen_y_to_units(origin.y + top);
    return b;
  }
  HWND window = nullptr;
  static HWND shared;
};
HWND Drag::shared = nullptr;

TEST_F(Drag, SplitBarFollowsThePointerAcrossOnly) {
  ASSERT_EQ(mode_current()->dpi_x, 96);
  // A bar of zero width at client x 60, spanning the full height.
  DragBlock b = block(DRAG_SPLIT_BAR, 60, 0, 60, 160);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  ASSERT_EQ(units_to_px_x(b.x0), origin.x + 60) << "the block converts back to the same pixels";
  ASSERT_EQ(dragbox_start(&b), nullptr);
  EXPECT_EQ(dragbox_window(), window);
  EXPECT_EQ(lit_in_row(80), 2) << "a 4-pixel checkered bar: every other pixel inverted";
  // Half of the 160 rows in column 61 are lit, which is the checkered pattern.
  EXPECT_EQ(lit_in_column(61), 80);
  dragbox_move(60, 90);  // 10 pixels right; the vertical movement is ignored
  EXPECT_EQ(lit_in_column(61), 0);
  EXPECT_EQ(lit_in_column(71), 80);
  int32_t box[4] = {};
  ASSERT_EQ(dragbox_end(box), nullptr);
  EXPECT_EQ(lit_in_row(80), 0) << "drawn twice: gone";
  EXPECT_EQ(box[0], b.x0 + 19) << "10 pixels at 96 dpi are 18.75 units";
  // Both x edges move together, and the y edges stay as given.
  EXPECT_EQ(box[2], b.x0 + 19);
  EXPECT_EQ(box[1], b.y0);
  EXPECT_EQ(box[3], b.y1);
  // After the drag ends, dragbox_window reports no window.
  EXPECT_EQ(dragbox_window(), nullptr);
}

TEST_F(Drag, HorizontalSplitBarMovesUpInUnits) {
  // A bar of zero height at client y 40, spanning the full width.
  DragBlock b = block(DRAG_SPLIT_BAR, 0, 40, 200, 40);
  ASSERT_EQ(dragbox_start(&b), nullptr);
  EXPECT_EQ(lit_in_column(20), 2);
  dragbox_move(90, 60);  // 10 pixels down
  int32_t box[4] = {};
  dragbox_end(box);
  EXPECT_EQ(lit_in_column(20), 0);
  EXPECT_EQ(box[1], b.y0 - 19) << "down the screen is down in units";
  EXPECT_EQ(box[3], b.y0 - 19);
  EXPECT_EQ(box[0], b.x0);
}

TEST_F(Drag, DottedBoxEndsWithTheGivenBox) {
  // A box from client (20, 30) to (120, 90).
  DragBlock b = block(DRAG_BOX, 20, 30, 120, 90);
  ASSERT_EQ(dragbox_start(&b), nullptr);
  // The top row spans 101 pixels; because the line is dotted, fewer than all of them are lit, but
  // more than 20.
  int top_row = lit_in_row(30);
  EXPECT_GT(top_row, 20) << "a dotted line along the top";
  EXPECT_LT(top_row, 101);
  dragbox_move(60, 55);  // 10 right, 5 down
  EXPECT_EQ(lit_in_row(30), 0);
  EXPECT_GT(lit_in_row(35), 20);
  // Around a redraw the outline is taken off and put back.
  HDC dc = GetDC(window);
  // Before a redraw the outline is taken off (false). Afterwards it is put back (true) even though
  // the viewport origin of the DC has moved.
  EXPECT_EQ(dragbox_around_redraw(window, dc, false), nullptr);
  EXPECT_EQ(lit_in_row(35), 0);
  SetViewportOrgEx(dc, 7, 7, nullptr);
  EXPECT_EQ(dragbox_around_redraw(window, dc, true), nullptr);
  ReleaseDC(window, dc);
  EXPECT_GT(lit_in_row(35), 20) << "drawn with the mapping reset";
  // Each toggle inverts the outline again, so two toggles leave it showing for dragbox_end to
  // remove.
  dragbox_toggle(window);
  EXPECT_EQ(lit_in_row(35), 0);
  dragbox_toggle(window);
  int32_t box[4] = {};
  dragbox_end(box);
  EXPECT_EQ(lit_in_row(35), 0);
  // A dotted box reports the box it was given, not the position it was moved to.
  EXPECT_EQ(box[0], b.x0);
  EXPECT_EQ(box[1], b.y0);
  EXPECT_EQ(box[2], b.x1);
  EXPECT_EQ(box[3], b.y1);
}

}  // namespace
