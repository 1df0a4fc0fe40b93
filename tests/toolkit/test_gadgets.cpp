// The abx gadget on the screen: what its command string paints (read back
// from the screen), how it fills its background, how it keeps its text, and
// how real mouse input becomes its click, double-click, drag and repeat
// reports.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/command.h"
#include "tests/support/screen.h"
#include "tests/support/support.h"
#include "tests/toolkit/toolkit_test.h"
#include "toolkit/gadgets/abx.h"
#include "toolkit/gadgets/mode.h"
#include "toolkit/gadgets/paint.h"
#include "toolkit/gadgets/pointer.h"
#include "toolkit/gadgets/sprites.h"
#include "toolkit/handlers.h"
#include "toolkit/press.h"
#include "toolkit/task.h"

namespace {

// These are 0xRRGGBB values as Shot stores them, and they do not use COLORREF order.
const uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;
// Colour codes: kind 1, a Windows colour value in the upper three bytes.
const char kRedCode[] = "0x0000FF01";

// COLORREF holds red in its low byte, so the bytes are reordered to 0xRRGGBB to compare with the
// screen pixels. For example, RGB(0x44, 0x55, 0x66) becomes 0x445566.
uint32_t rgb(COLORREF c) { return GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c); }

// Pixels of a window's client area as rows of 0xRRGGBB, read off the screen.
struct Shot {
  int w = 0, h = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[y * w + x]; }
  // The box of the pixels of one colour: left, top, right, bottom
  // (exclusive); all -1 when there are none.
  RECT box(uint32_t colour) const {
    // The box starts turned inside out, so the first matching pixel sets all four sides. When no
    // pixel matches, right stays at -1, and that is caught below.
    RECT r = {w, h, -1, -1};
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        if (at(x, y) == colour) {
          if (x < r.left) r.left = x;
          if (y < r.top) r.top = y;
          if (x + 1 > r.right) r.right = x + 1;
          if (y + 1 > r.bottom) r.bottom = y + 1;
        }
    if (r.right < 0) r = RECT{-1, -1, -1, -1};
    return r;
  }
  int count(uint32_t colour) const {
    int n = 0;
    for (uint32_t p : pixels) n += p == colour;
    return n;
  }
  // The longest run of one colour along a row.
  int longest_row_run(uint32_t colour) const {
    int best = 0;
    for (int y = 0; y < h; y++)
      for (int x = 0, run = 0; x < w; x++) {
        // Any other colour resets the run, so only unbroken horizontal stretches count.
        run = at(x, y) == colour ? run + 1 : 0;
        if (run > best) best = run;
      }
    return best;
  }
};

Shot shoot(HWND window) {
  // The window is made to erase and paint at once, and the pump drains any follow-up messages
  // before the pixels are read back from the screen.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  test_pump();
  Shot shot;
  shot.pixels = testsupport_window_pixels(window, &shot.w, &shot.h);
  return shot;
}

// The reports the window's click handler got, and what it should do.
std::vector<int32_t> reports;
std::vector<PointerBlock> report_blocks;
bool destroy_on_report = false;

// The handler keeps both the buttons value and the whole block, and it can destroy the window
// inside the report to test what happens then.
ErrorBlock *on_click(HWND window, intptr_t, PointerBlock *p) {
  reports.push_back(p->buttons);
  report_blocks.push_back(*p);
  if (destroy_on_report) DestroyWindow(window);
  return nullptr;
}

class Gadgets : public testing::Test {
 protected:
  void SetUp() override {
    reports.clear();
    report_blocks.clear();
    destroy_on_report = false;
    // The window is remade for each test. TearDown removes every handler, and with it the click
    // handler added here.
    window = test_toolkit_window(100, 100, 420, 260, true);
    ASSERT_NE(window, nullptr);
    // Bold and not smoothed, so that text shows whole pixels of its colour.
    font = CreateFontA(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, NONANTIALIASED_QUALITY,
                       0, "Arial");
    // The click handler is registered with this window's handle, and the reports it collects are
    // checked through the globals above.
    ErrorBlock *e =
        handler_add<EV_CLICK>(0, reinterpret_cast<intptr_t>(window), 0, on_click, nullptr);
    ASSERT_EQ(e, nullptr);
  }
  void TearDown() override {
    // A test can end with the button still held, and this keeps a capture from carrying over into
    // the next test.
    ReleaseCapture();
    test_remove_all_handlers();
    DeleteObject(font);
  }
  // The command string is the window text, and the id becomes the control id that reports carry as
  // their icon. The fixed font keeps text measurements the same from run to run.
  HWND gadget(const char *commands, int x, int y, int w, int h, int id = 7) {
    HWND g = CreateWindowExA(0, "abx", commands, WS_CHILD | WS_VISIBLE, x, y, w, h, window,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), task_instance(),
                             nullptr);
    SendMessageA(g, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    test_pump();
    return g;
  }
  HWND window = nullptr;
  HFONT font = nullptr;
};

// ------------------------------------------------------------------ painting

TEST_F(Gadgets, TextIsPlacedByTheLayoutModesInItsColour) {
  struct Row {
    const char *layout;
    int horizontal;  // -1 left, 0 centre, 1 right
    int vertical;    // -1 top, 0 centre, 1 bottom
  };
  const Row rows[] = {
      {"\\L\\T", -1, -1}, {"\\C\\T", 0, -1}, {"\\R\\T", 1, -1},
      {"\\L\\V", -1, 0},  {"\\L\\B", -1, 1}, {"\\C\\V", 0, 0},
  };
  const int w = 300, h = 60;
  for (const Row &r : rows) {
    // The layout comes first, then the colour code, then the text. A short "WMW" leaves room on
    // every side to check placement.
    std::string commands = std::string(r.layout) + "\\g" + kRedCode + "\\sWMW";
    HWND g = gadget(commands.c_str(), 10, 10, w, h);
    Shot shot = shoot(g);
    RECT box = shot.box(kRed);
    ASSERT_GE(box.left, 0) << commands << ": no text in red";
    // The text counts as centred when the middle of its red box is within 3 pixels across and 4
    // pixels down of the gadget's centre. For example, w / 2 is 150 for this 300-pixel gadget.
    int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    if (r.horizontal < 0) {
      EXPECT_LE(box.left, 3) << commands;
    }
    if (r.horizontal > 0) {
      EXPECT_GE(box.right, w - 3) << commands;
    }
    if (r.horizontal == 0) {
      EXPECT_NEAR(cx, w / 2, 3) << commands;
    }
    if (r.vertical < 0) {
      EXPECT_LE(box.top, 8) << commands;
    }
    if (r.vertical > 0) {
      EXPECT_GE(box.bottom, h - 8) << commands;
    }
    if (r.vertical == 0) {
      EXPECT_NEAR(cy, h / 2, 4) << commands;
    }
    // The top-right pixel is expected to be left clear by the text in every layout, so it shows
    // the class background.
    EXPECT_EQ(shot.at(w - 1, 0), rgb(GetSysColor(COLOR_BTNFACE))) << "the class background";
    DestroyWindow(g);
  }
}

TEST_F(Gadgets, ASunkenEdgeClipsTheTextInsideItAndHoldsTheFocusMark) {
  // Twenty-two bold W's are wider than 120 pixels, so without clipping the text reaches the right
  // border.
  HWND plain = gadget("\\L\\V\\g0x0000FF01\\sWWWWWWWWWWWWWWWWWWWWWW", 10, 10, 120, 40, 1);
  HWND edged = gadget("\\E3\\L\\V\\g0x0000FF01\\sWWWWWWWWWWWWWWWWWWWWWW", 10, 60, 120, 40, 2);
  Shot a = shoot(plain), b = shoot(edged);
  EXPECT_GE(a.box(kRed).right, 119) << "without the edge the text runs to the border";
  RECT box = b.box(kRed);
  ASSERT_GE(box.left, 0);
  EXPECT_GE(box.left, 2) << "inside the edge";
  EXPECT_LE(box.right, 118) << "clipped inside the edge";
  EXPECT_NE(b.at(0, 0), rgb(GetSysColor(COLOR_BTNFACE))) << "the edge is drawn";

  // The focus mark is drawn inside the edge: it changes the pixel just
  // inside the edge's corner and not the edge.
  SetForegroundWindow(window);
  SetFocus(edged);
  test_pump();
  // The gadget's first window word holds its state flags, and GADGET_FOCUS must be set before the
  // focused look is compared.
  ASSERT_TRUE(GetWindowLongA(edged, 0) & GADGET_FOCUS);
  Shot focused = shoot(edged);
  int changed_inside = 0, changed_edge = 0;
  for (int x = 0; x < 120; x++) {
    // Rows 0 and 1 count as the edge, and row 2 counts as just inside it. Any change in rows 0 and
    // 1 means the focus mark drew over the edge.
    changed_edge += focused.at(x, 0) != b.at(x, 0) || focused.at(x, 1) != b.at(x, 1);
    changed_inside += focused.at(x, 2) != b.at(x, 2);
  }
  EXPECT_EQ(changed_edge, 0);
  EXPECT_GT(changed_inside, 20) << "a dotted line just inside the edge";
}

TEST_F(Gadgets, ADisabledGadgetEmbossesItsTextUnlessTheConditionNamesG) {
  uint32_t grey = rgb(GetSysColor(COLOR_GRAYTEXT));
  uint32_t highlight = rgb(GetSysColor(COLOR_BTNHIGHLIGHT));
  uint32_t text = rgb(GetSysColor(COLOR_MENUTEXT));
  struct Row {
    const char *commands;
    bool embossed;
  };
  const Row rows[] = {
      {"\\L\\T\\sWMW", true}, {"\\OG\\L\\T\\sWMW", false}, {"\\O1G\\L\\T\\sWMW", false}};
  for (const Row &r : rows) {
    HWND g = gadget(r.commands, 10, 10, 200, 40);
    EnableWindow(g, FALSE);
    Shot disabled = shoot(g);
    if (r.embossed) {
      EXPECT_GT(disabled.count(grey), 20) << r.commands;
      EXPECT_GT(disabled.count(highlight), 5) << r.commands;
      // The highlight is the grey text moved one pixel down and right.
      RECT g_box = disabled.box(grey), h_box = disabled.box(highlight);
      // The highlight copy is offset by one pixel, so its box reaches one pixel further right and
      // down than the grey box.
      EXPECT_EQ(h_box.right, g_box.right + 1) << r.commands;
      EXPECT_EQ(h_box.bottom, g_box.bottom + 1) << r.commands;
      EXPECT_EQ(disabled.count(text), 0) << r.commands;
    } else {
      // The condition G holds while disabled, and the text is drawn plain.
      EXPECT_GT(disabled.count(text), 20) << r.commands;
      EXPECT_EQ(disabled.count(grey), 0) << r.commands;
    }
    DestroyWindow(g);
  }
}

TEST_F(Gadgets, UnderlineRunsUnderTheWholeText) {
  HWND plain = gadget("\\L\\T\\g0x0000FF01\\u0\\sWMWMW", 10, 10, 200, 40, 1);
  HWND under = gadget("\\L\\T\\g0x0000FF01\\u1\\sWMWMW", 10, 60, 200, 40, 2);
  Shot a = shoot(plain), b = shoot(under);
  RECT box = b.box(kRed);
  ASSERT_GE(box.left, 0);
  // Plain text has no horizontal red run as long as half its width, while the underlined text has
  // one that spans the whole box, give or take 2 pixels.
  EXPECT_LT(a.longest_row_run(kRed), (a.box(kRed).right - a.box(kRed).left) / 2);
  EXPECT_GE(b.longest_row_run(kRed), box.right - box.left - 2);
}

TEST_F(Gadgets, IconsStepAlongInLeftModeAndShareTheCentre) {
  // The expectations show 32-pixel icons. In left mode each icon steps 32 pixels right, while in
  // centre mode both icons sit at the middle and the later one covers the earlier.
  HWND left = gadget("\\L\\T\\IRED\\IBLUE", 10, 10, 200, 40, 1);
  HWND centre = gadget("\\C\\T\\IRED\\IBLUE", 10, 60, 200, 40, 2);
  Shot a = shoot(left), b = shoot(centre);
  RECT red = a.box(kRed), blue = a.box(kBlue);
  EXPECT_EQ(red.left, 0);
  EXPECT_EQ(red.right, 32);
  EXPECT_EQ(blue.left, 32) << "the second icon 32 pixels to the right";
  EXPECT_EQ(blue.right, 64);
  EXPECT_EQ(blue.bottom, 32);
  EXPECT_EQ(b.count(kRed), 0) << "the blue icon covers the red one";
  blue = b.box(kBlue);
  // The middle of the 200-pixel gadget is x 100, so a 32-pixel icon spans 84 to 116.
  EXPECT_EQ(blue.left, 100 - 16);
  EXPECT_EQ(blue.right, 100 + 16);
}

std::string words(std::initializer_list<uint32_t> values) {
  std::string bytes;
  // Each value is appended in the host's byte order.
  for (uint32_t v : values) bytes.append(reinterpret_cast<const char *>(&v), 4);
  return bytes;
}

TEST_F(Gadgets, SpritesArePlacedLikeIconsAndGreyedWhenDisabled) {
  // A sprite file with one sprite "plot": 8 x 4 pixels of 4 bits (mode 12),
  // every pixel colour 2 of its 16-entry palette, which is red.
  std::string palette;
  for (uint32_t i = 0; i < 16; i++) palette += words({i == 2 ? 0xFF00u : 0u, 0});
  std::string image;
  for (int row = 0; row < 4; row++) image += words({0x22222222});
  // 188 is the length of this sprite: the size word (4), the name (12), seven words (28), the
  // palette (16 × 8 = 128) and four image rows (16). Also, 44 + 128 equals the bytes that come
  // before the image.
  std::string sprite = words({188}) + std::string("plot\0\0\0\0\0\0\0\0", 12) +
                       words({0, 3, 0, 31, 44 + 128, 44 + 128, 12}) + palette + image;
  TestFolder folder;
  folder.write("Sprites.spr", words({1, 16, 16 + 188}) + sprite);
  // The area is reset before loading, and it is reset again at the end so that "plot" does not
  // carry over into other tests.
  ASSERT_EQ(sprites_init(), nullptr);
  ASSERT_EQ(sprites_load(folder.path().c_str(), "Sprites.spr"), nullptr);

  const uint32_t greyed = 0xA5A5A5;  // red made a lighter grey
  struct Row {
    const char *commands;
    bool disabled;
    uint32_t colour;  // 0: nothing drawn
  };
  // PLOT finds plot, so the name lookup ignores case. The gated sprite and the sprite name missing
  // from the area both leave only the background.
  const Row rows[] = {
      {"\\C\\V\\aPLOT", false, kRed},    {"\\C\\V\\aplot", true, greyed},
      {"\\OG\\C\\V\\aplot", true, kRed},  // G handles the greying
      {"\\O0\\C\\V\\aplot", false, 0},   {"\\C\\V\\a!imgmaster\\KD1", false, 0},
  };
  uint32_t face = rgb(GetSysColor(COLOR_BTNFACE));
  for (const Row &r : rows) {
    HWND g = gadget(r.commands, 10, 10, 100, 40);
    EnableWindow(g, r.disabled ? FALSE : TRUE);
    Shot shot = shoot(g);
    if (r.colour == 0) {
      // 100 × 40 means every pixel of the gadget is the button face.
      EXPECT_EQ(shot.count(face), 100 * 40) << r.commands << ": only the background";
    } else {
      RECT box = shot.box(r.colour);
      // The 8 × 4 sprite is centred in the 100 × 40 gadget: x from 46 to 54 and y from 18 to 22,
      // which is 32 pixels in all.
      EXPECT_EQ(box.left, 50 - 4) << r.commands;
      EXPECT_EQ(box.top, 20 - 2) << r.commands;
      EXPECT_EQ(box.right, 50 + 4) << r.commands;
      EXPECT_EQ(box.bottom, 20 + 2) << r.commands;
      EXPECT_EQ(shot.count(r.colour), 32) << r.commands;
    }
    DestroyWindow(g);
  }
  ASSERT_EQ(sprites_init(), nullptr);
}

TEST_F(Gadgets, AnImageListImageIsDrawnCentredVertically) {
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
  ASSERT_NE(list, nullptr);
  HICON red = static_cast<HICON>(LoadImageA(task_instance(), "RED", IMAGE_ICON, 16, 16, 0));
  ASSERT_NE(red, nullptr);
  ASSERT_EQ(ImageList_AddIcon(list, red), 0);
  uintptr_t handle = reinterpret_cast<uintptr_t>(list);
  // The handle goes into the command as a %u number, so a handle above 32 bits cannot be written
  // there.
  if (handle > 0xFFFFFFFFu) {
    ImageList_Destroy(list);
    GTEST_SKIP() << "the image list's handle does not fit the command's 32-bit number";
  }
  char commands[64];
  snprintf(commands, sizeof commands, "\\L\\t5\\l%u,0", static_cast<unsigned>(handle));
  HWND g = gadget(commands, 10, 10, 100, 40);
  RECT box = shoot(g).box(kRed);
  EXPECT_EQ(box.left, 5);
  // The 16-pixel image is centred in the 40-pixel height, so it starts at (40 - 16) / 2 = 12.
  EXPECT_EQ(box.top, (40 - 16) / 2);
  EXPECT_EQ(box.right, 5 + 16);
  EXPECT_EQ(box.bottom, (40 - 16) / 2 + 16);
  DestroyWindow(g);
  DestroyIcon(red);
  ImageList_Destroy(list);
}

TEST_F(Gadgets, OnlyTheFirst255CharactersArePainted) {
  // Padding of `t0` commands (no effect) puts the colour and text before or
  // after the 255th character.
  for (int pads : {50, 90}) {
    std::string commands = "\\L\\T";
    for (int i = 0; i < pads; i++) commands += "\\t0";
    commands += std::string("\\g") + kRedCode + "\\sWMW";
    HWND g = gadget(commands.c_str(), 10, 10, 200, 40);
    // With 50 pads the string is 4 + 150 + 12 + 5 = 171 characters, so the red text is painted.
    // With 90 pads it is 291 characters, so the colour and the text fall past 255 and no red is
    // painted.
    bool within = commands.size() <= 255;
    EXPECT_EQ(shoot(g).count(kRed) > 0, within) << commands.size() << " characters";
    DestroyWindow(g);
  }
}

TEST_F(Gadgets, TheBackgroundIsFilledAsTheColourCodeSays) {
  // The offscreen bitmap is filled with this colour first, so any pixel left unchanged by
  // gadget_erase still reads 0x445566.
  const uint32_t before = 0x445566;
  struct Row {
    const char *commands;
    bool filled;
    uint32_t expected;
  };
  const uint32_t face = rgb(GetSysColor(COLOR_BTNFACE));
  const uint32_t desktop7 = rgb(mode_current()->desktop_colours[7] >> 8);
  const Row rows[] = {
      {"\\k0x1201\\F", true, 0x120000},
      {"\\k255\\F", true, before},  // left as it was, on purpose
      {"\\F", false, before},       // the system erases
      {"\\k0x1201", false, before},
      {"\\O0\\k0x1201\\F", false, before},
      {"\\k0x1201\\O0\\k0xFF01\\F", true, 0x120000},  // a gated k is not taken
      {"\\k9\\F", true, desktop7},
      {"\\k33\\F", true, face},
  };
  HWND g = gadget("", 10, 10, 30, 20);
  for (const Row &r : rows) {
    // The gadget's own WM_SETTEXT only replaces the \s argument. So the text is cleared through
    // the gadget, and then the raw command string is stored through DefWindowProcA.
    SendMessageA(g, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    DefWindowProcA(g, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(r.commands));
    HDC screen = GetDC(g);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 30, 20);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, 30, 20};
    HBRUSH brush = CreateSolidBrush(RGB(0x44, 0x55, 0x66));
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    // The return value tells whether gadget_erase did the erasing itself, and false leaves it to
    // the system.
    EXPECT_EQ(gadget_erase(g, dc, 0), r.filled) << r.commands;
    // The bottom-right pixel, 29 × 19, is checked as a point of the whole 30 × 20 area.
    EXPECT_EQ(rgb(GetPixel(dc, 29, 19)), r.expected) << r.commands;
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(g, screen);
  }
}

TEST_F(Gadgets, ColourCodesDecodeByTheirKind) {
  struct Row {
    uint32_t code, expected;
  };
  // The expected values are in COLORREF order, not 0xRRGGBB. Kind 1 takes the upper three bytes.
  // Codes from 2 use desktop colour code - 2, shifted down 8 bits. Codes 18 to 45 map to system
  // colours, and 0, 46 and 255 give COLOUR_NONE.
  const Row rows[] = {
      {0, COLOUR_NONE},
      {0xFF000001, 0xFF0000},  // pure blue
      {0x0000FF01, 0x0000FF},  // pure red
      {2 + 7, mode_current()->desktop_colours[7] >> 8},
      {18, GetSysColor(COLOR_SCROLLBAR)},
      {33, GetSysColor(COLOR_BTNFACE)},
      {35, GetSysColor(COLOR_GRAYTEXT)},
      {42, GetSysColor(COLOR_INFOBK)},
      {43, GetSysColor(26)},
      {45, GetSysColor(28)},
      {46, COLOUR_NONE},
      {255, COLOUR_NONE},
  };
  for (const Row &r : rows) EXPECT_EQ(colour_decode(r.code), r.expected) << std::hex << r.code;
}

// ------------------------------------------------------------------ text

TEST_F(Gadgets, TextIsTheSArgumentWithItsBackslashesDoubled) {
  HWND g = gadget("\\L\\V\\sX 1200 x Y 600\\KD1", 10, 10, 200, 30);
  char buffer[64];
  // The window text is just the \s argument, which is 14 characters, without the layout or K
  // commands.
  EXPECT_EQ(GetWindowTextA(g, buffer, sizeof buffer), 14);
  EXPECT_STREQ(buffer, "X 1200 x Y 600");
  // A buffer of 5 takes 4 characters plus the terminator, and the count returned leaves out the
  // terminator.
  EXPECT_EQ(SendMessageA(g, WM_GETTEXT, 5, reinterpret_cast<LPARAM>(buffer)), 4);
  EXPECT_STREQ(buffer, "X 12");

  // No room at all: nothing written, 0 answered.
  buffer[0] = 'z';
  EXPECT_EQ(SendMessageA(g, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer)), 0);
  EXPECT_EQ(buffer[0], 'z');

  // Setting the text doubles the backslash and keeps the other commands. DefWindowProcA then reads
  // the raw command string, and GetWindowTextA gives the text in its doubled form.
  EXPECT_EQ(SendMessageA(g, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("C:\\dir")), 1);
  DefWindowProcA(g, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
  EXPECT_STREQ(buffer, "\\L\\V\\sC:\\\\dir\\KD1") << "the other commands kept";
  GetWindowTextA(g, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "C:\\\\dir");

  // Painted with one backslash: a text set with one paints as the command
  // string written with the pair does, and narrower than a text of two.
  HWND set = gadget("\\L\\V\\g0x0000FF01\\sx", 10, 50, 200, 30, 8);
  HWND written = gadget("\\L\\V\\g0x0000FF01\\sa\\\\b", 10, 90, 200, 30, 9);
  SendMessageA(set, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("a\\b"));
  Shot one = shoot(set);
  ASSERT_GE(one.box(kRed).left, 0);
  // The whole screenshots must match, which shows that a text set with one backslash and a command
  // written with the pair give the same result.
  EXPECT_EQ(one.pixels, shoot(written).pixels);
  SendMessageA(set, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("a\\\\b"));
  EXPECT_GT(shoot(set).box(kRed).right, one.box(kRed).right) << "two backslashes paint wider";

  HWND no_s = gadget("\\L\\KD1", 10, 130, 50, 30, 10);
  // Without a \s command the set is ignored, yet it still answers 1. The command string stays the
  // same and the text reads as empty.
  EXPECT_EQ(SendMessageA(no_s, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("new")), 1);
  DefWindowProcA(no_s, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
  EXPECT_STREQ(buffer, "\\L\\KD1");
  EXPECT_EQ(GetWindowTextA(no_s, buffer, sizeof buffer), 0);
}

TEST_F(Gadgets, ALongTextFillsOnlyTheRoomTheOtherCommandsLeave) {
  const std::string others = "\\L\\V\\g0x0000FF01\\s";
  const std::string tail = "\\KD1";
  HWND g = gadget((others + "x" + tail).c_str(), 10, 10, 200, 30);
  // These lengths sit just under, at and well over what fits in COMMAND_MAX. Each is cut so that
  // the commands before and after it survive whole.
  for (size_t length : {990u, 1000u, 1023u, 2000u}) {
    std::string text(length, 'w');
    // One backslash becomes two when stored, which adds one more character that the cut has to
    // allow for.
    text[length / 2] = '\\';  // doubled when stored
    EXPECT_EQ(SendMessageA(g, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())), 1);
    char whole[1100] = "";
    int stored = (int)DefWindowProcA(g, WM_GETTEXT, sizeof whole, reinterpret_cast<LPARAM>(whole));
    EXPECT_LE(stored, COMMAND_MAX) << length;
    std::string s(whole);
    EXPECT_EQ(s.substr(0, others.size()), others) << length;
    EXPECT_EQ(s.substr(s.size() - tail.size()), tail) << length << ": the commands after it kept";
    char k[8];
    // The K command after the text can still be found once the text has been cut.
    EXPECT_NE(command_find(whole, 'K', k), nullptr);
  }
}

// ------------------------------------------------------------------ pointer

// The screen point of a gadget's client point.
POINT on(HWND g, int x, int y) {
  POINT p = {x, y};
  ClientToScreen(g, &p);
  return p;
}

// Moves the pointer and lets the movement arrive (the display reports it
// back a little later), so it is not taken for a movement after a press.
void move_to(POINT p) {
  SetCursorPos(p.x, p.y);
  // Four pumps 15 ms apart let the pointer movement arrive before anything is pressed.
  for (int round = 0; round < 4; round++) {
    test_pump();
    Sleep(15);
  }
  test_pump();
}

void click(DWORD down, DWORD up) {
  test_mouse(down);
  test_mouse(up);
}

TEST_F(Gadgets, KLettersChooseWhatIsReportedAndWhen) {
  struct Row {
    const char *k;
    bool right;  // the right button
    bool twice;  // a double click
    bool out;    // released outside the gadget
    std::vector<int32_t> expected;
  };
  // From these rows, a left press reports 4 and a right press 1. A K with 2 adds 1024 or 256 on a
  // double click. R2 reports only a double click released over the gadget. R1 reports at release,
  // and only over the gadget. An empty K reports nothing.
  const Row rows[] = {
      {"1", false, false, false, {4}},       {"1", true, false, false, {1}},
      {"1", false, true, false, {4}},  // nothing at the second press
      {"12", false, true, false, {4, 1024}}, {"12", true, true, false, {1, 256}},
      {"R2", false, true, false, {1024}},    {"R2", false, true, true, {}},
      {"R2", false, false, false, {}},       {"R1", false, false, false, {4}},
      {"R1", false, false, true, {}},        {"R1", true, false, false, {1}},
      {"", false, true, false, {}},
  };
  for (const Row &r : rows) {
    std::string commands = std::string("\\L\\V\\sbutton\\K") + r.k;
    HWND g = gadget(commands.c_str(), 20, 20, 120, 40, 21);
    DWORD down = r.right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    DWORD up = r.right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    move_to(on(g, 30, 20));
    reports.clear();
    // A double click is a full click followed by a second press, and the release comes after the
    // optional move off the gadget.
    if (r.twice) {
      click(down, up);
      test_mouse(down);
    } else {
      test_mouse(down);
    }
    if (r.out) move_to(on(g, 200, 20));
    test_mouse(up);
    EXPECT_EQ(reports, r.expected) << "K " << r.k << (r.right ? " right" : " left")
                                   << (r.twice ? " double" : "") << (r.out ? " out" : "");
    for (const PointerBlock &b : report_blocks) {
      EXPECT_EQ(b.window, window);
      EXPECT_EQ(b.icon, 21);
    }
    report_blocks.clear();
    DestroyWindow(g);
    // Waiting past the double-click time makes the next row's first press start a new click rather
    // than a double one.
    Sleep(GetDoubleClickTime() + 50);  // the next row starts a fresh click
  }
}

int pointer_events = 0;
ErrorBlock *on_pointer(HWND window, intptr_t, PointerBlock *p) {
  // Only movement over the default gadget id 7 in this window is counted.
  if (p->window == window && p->icon == 7) pointer_events++;
  return nullptr;
}

TEST_F(Gadgets, APressReportsThenTheFirstMoveReportsADragOnce) {
  HWND g = gadget("\\L\\V\\sX 1200 x Y 600\\KD1", 20, 20, 160, 40);
  pointer_events = 0;
  ASSERT_EQ(handler_add<EV_POINTER>(0, reinterpret_cast<intptr_t>(window), 0, on_pointer, nullptr),
            nullptr);
  move_to(on(g, 30, 20));
  test_mouse(MOUSEEVENTF_LEFTDOWN);
  // KD1 reports the press at once, and the drag report 64 then comes only once over two moves. A
  // right press reports 1 and its drag reports 16.
  EXPECT_EQ(reports, (std::vector<int32_t>{4}));
  move_to(on(g, 31, 20));
  move_to(on(g, 33, 21));
  test_mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(reports, (std::vector<int32_t>{4, 64}));
  EXPECT_GE(pointer_events, 2) << "every movement over the gadget";

  reports.clear();
  test_mouse(MOUSEEVENTF_RIGHTDOWN);
  move_to(on(g, 35, 20));
  test_mouse(MOUSEEVENTF_RIGHTUP);
  EXPECT_EQ(reports, (std::vector<int32_t>{1, 16}));
}

TEST_F(Gadgets, ThePressedLookFollowsThePointer) {
  HWND g = gadget("\\L\\V\\sbutton\\KR1", 20, 20, 120, 40);
  move_to(on(g, 30, 20));
  test_mouse(MOUSEEVENTF_LEFTDOWN);
  // With KR1, the pressed flag follows the pointer. The only report, 4, comes at a release over
  // the gadget.
  EXPECT_TRUE(GetWindowLongA(g, 0) & GADGET_PRESSED);
  move_to(on(g, 200, 20));
  EXPECT_FALSE(GetWindowLongA(g, 0) & GADGET_PRESSED) << "off the gadget";
  move_to(on(g, 40, 20));
  EXPECT_TRUE(GetWindowLongA(g, 0) & GADGET_PRESSED) << "back on it";
  test_mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_FALSE(GetWindowLongA(g, 0) & GADGET_PRESSED);
  EXPECT_EQ(reports, (std::vector<int32_t>{4}));
}

TEST_F(Gadgets, LosingTheCaptureEndsThePressWithItsDrag) {
  HWND g = gadget("\\L\\V\\sdrag\\KD", 20, 20, 120, 40);
  move_to(on(g, 30, 20));
  test_mouse(MOUSEEVENTF_LEFTDOWN);
  // Bit 32 of the press word marks an armed drag, and losing the capture clears all of the low six
  // bits.
  EXPECT_TRUE(abx_press_word() & 32) << "a drag is armed";
  SetCapture(window);  // another window takes the pointer
  test_pump();
  EXPECT_EQ(abx_press_word() & 63, 0u) << "no button held, no drag armed";
  EXPECT_FALSE(GetWindowLongA(g, 0) & GADGET_PRESSED);
  ReleaseCapture();
  test_mouse(MOUSEEVENTF_LEFTUP);
  move_to(on(g, 40, 20));
  move_to(on(g, 50, 20));
  EXPECT_TRUE(reports.empty()) << "the hover reports no drag";
}

TEST_F(Gadgets, CancellingTheWindowsPointerEndsTheGadgetPress) {
  HWND g = gadget("\\L\\V\\sheld\\KA", 20, 20, 120, 40);
  move_to(on(g, 30, 20));
  test_mouse(MOUSEEVENTF_LEFTDOWN);
  EXPECT_EQ(GetCapture(), g);
  window_cancel_pointer(window);
  EXPECT_EQ(abx_press_word(), 0u);
  EXPECT_NE(GetCapture(), g);
  // KillTimer fails when no timer 7 exists, and that shows the repeat timer was already stopped.
  EXPECT_FALSE(KillTimer(window, 7)) << "the repeat stopped";
  test_mouse(MOUSEEVENTF_LEFTUP);
}

TEST_F(Gadgets, AHandlerThatClosesTheWindowEndsTheReports) {
  HWND g = gadget("\\L\\V\\sclose\\KA1", 20, 20, 120, 40);
  move_to(on(g, 30, 20));
  destroy_on_report = true;
  test_mouse(MOUSEEVENTF_LEFTDOWN);
  test_mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_FALSE(IsWindow(window));
  // The handler destroys the window during the press report, and no further report follows,
  // neither a repeat nor one at release.
  EXPECT_EQ(reports, (std::vector<int32_t>{4})) << "no repeat started for a deleted gadget";
}

// Pumps the window's messages until `ticks` repeat-timer ticks have come,
// noting after each tick how many reports there are.
std::vector<size_t> reports_per_tick(HWND window, int ticks) {
  std::vector<size_t> counts;
  // There is a 20-second cap, so a timer that never ticks ends the loop and fails the count checks
  // instead of hanging the test.
  DWORD give_up = GetTickCount() + 20000;  // a stuck timer fails, not hangs
  while ((int)counts.size() < ticks && GetTickCount() < give_up) {
    MSG m;
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      continue;
    }
    // The repeat timer is id 7 on the parent window, not on the gadget. The count is taken after
    // dispatch, so it includes any report that the tick produced.
    bool tick = m.message == WM_TIMER && m.hwnd == window && m.wParam == 7;
    TranslateMessage(&m);
    DispatchMessageA(&m);
    if (tick) counts.push_back(reports.size());
  }
  return counts;
}

TEST_F(Gadgets, AutoRepeatStartsAtTheSixthTickAndPausesOffTheGadget) {
  HWND g = gadget("\\L\\V\\srepeat\\KA", 20, 20, 120, 40, 7);
  move_to(on(g, 30, 20));
  test_mouse(MOUSEEVENTF_LEFTDOWN);
  EXPECT_EQ(reports, (std::vector<int32_t>{4})) << "an immediate repeat";
  std::vector<size_t> counts = reports_per_tick(window, 8);
  ASSERT_EQ(counts.size(), 8u);
  // The press gives one report at once. Ticks 1 to 5 add nothing, and from tick 6 each tick adds
  // one report, so after 8 ticks there are 4.
  EXPECT_EQ(counts, (std::vector<size_t>{1, 1, 1, 1, 1, 2, 3, 4})) << "reports after each tick";

  move_to(on(g, 200, 20));
  counts = reports_per_tick(window, 3);
  // While the pointer is off the gadget, the ticks go on but add no reports. Coming back resumes
  // from 4, giving 5 and then 6.
  EXPECT_EQ(counts, (std::vector<size_t>{4, 4, 4})) << "paused off the gadget";
  move_to(on(g, 40, 20));
  counts = reports_per_tick(window, 2);
  EXPECT_EQ(counts, (std::vector<size_t>{5, 6})) << "resumed";
  test_mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_FALSE(KillTimer(window, 7)) << "the release stops it";
  for (int32_t r : reports) EXPECT_EQ(r, 4);
}

TEST_F(Gadgets, TheGadgetShowsItsPointerUnlessBusy) {
  HWND hand = gadget("\\Pihand\\V\\u1\\g0xFF000001\\sEMAIL\\K1", 20, 20, 120, 40, 1);
  HWND none = gadget("\\L\\V\\splain", 20, 80, 120, 40, 2);
  HCURSOR hand_cursor = LoadCursorA(task_instance(), "hand");
  ASSERT_NE(hand_cursor, nullptr);
  move_to(on(hand, 10, 10));
  // WM_SETCURSOR is sent directly with the client hit code, so the shape is set without waiting
  // for real movement.
  SendMessageA(hand, WM_SETCURSOR, reinterpret_cast<WPARAM>(hand), MAKELPARAM(HTCLIENT, 0));
  EXPECT_EQ(GetCursor(), hand_cursor);
  SendMessageA(none, WM_SETCURSOR, reinterpret_cast<WPARAM>(none), MAKELPARAM(HTCLIENT, 0));
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
  busy_push();
  SendMessageA(hand, WM_SETCURSOR, reinterpret_cast<WPARAM>(hand), MAKELPARAM(HTCLIENT, 0));
  // The busy stack is pushed here and popped right after, so later tests see the normal pointer
  // again.
  EXPECT_NE(GetCursor(), hand_cursor) << "the busy shape stays";
  busy_pop();
}

// For a person to look at: every kind of gadget in one window, written as
// a BMP when ZARIR_GADGET_SHOT names a file.
TEST_F(Gadgets, EveryKindInOneWindow) {
  const char *path = getenv("ZARIR_GADGET_SHOT");
  if (!path) GTEST_SKIP() << "ZARIR_GADGET_SHOT not set";
  gadget("\\L\\V\\sX 1200 x Y 600\\KD1", 10, 10, 190, 30, 1);
  gadget("\\Pihand\\V\\u1\\g0xFF000001\\sname@example.org\\K1", 210, 10, 200, 30, 2);
  gadget("\\E3\\C\\V\\sSunken, centred", 10, 50, 190, 30, 3);
  gadget("\\E0\\R\\V\\g0x00800001\\sBump, right", 210, 50, 200, 30, 4);
  gadget("\\k0x30C0FF01\\F\\C\\V\\sFilled", 10, 90, 190, 30, 5);
  gadget("\\E4\\L\\V\\IRED\\IBLUE\\t4\\sicons", 210, 90, 200, 40, 6);
  HWND off = gadget("\\E1\\L\\V\\sDisabled, etched", 10, 140, 190, 30, 7);
  EnableWindow(off, FALSE);
  HWND focus = gadget("\\E2\\C\\V\\sRaised with focus", 210, 140, 200, 30, 8);
  SetFocus(focus);
  gadget("\\C\\T\\iRED\\t20\\iBLUE\\B\\ssmall icons, text at bottom", 10, 180, 400, 60, 9);
  Shot shot = shoot(window);
  FILE *f = fopen(path, "wb");
  ASSERT_NE(f, nullptr);
  BITMAPFILEHEADER fh = {};
  BITMAPINFOHEADER ih = {};
  ih.biSize = sizeof ih;
  ih.biWidth = shot.w;
  // A negative height makes the rows run from top to bottom, matching the row order of Shot.
  ih.biHeight = -shot.h;
  ih.biPlanes = 1;
  ih.biBitCount = 32;
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof ih;
  // The file size is both headers plus 4 bytes per pixel.
  fh.bfSize = fh.bfOffBits + shot.w * shot.h * 4;
  fwrite(&fh, sizeof fh, 1, f);
  fwrite(&ih, sizeof ih, 1, f);
  // Each 0xRRGGBB value is written as it is held in memory. On a little-endian host that is blue,
  // green, red and then a zero byte, which is the order a 32-bit BMP uses.
  fwrite(shot.pixels.data(), 4, shot.pixels.size(), f);
  fclose(f);
}

}  // namespace
