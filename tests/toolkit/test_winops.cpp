/*
 * Exercises the window operations layer on a real dialog made from template 259: reading the
 * pointer, opening centred and cascaded, setting formatted gadget text, discarding a window, and
 * expanding environment variables. Each test gets a fresh, unopened window from the fixture, which
 * registers the one-row template table, creates the window, and discards it again in TearDown.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "resources/tracer/ids.h"
#include "tests/toolkit/toolkit_test.h"
#include "toolkit/gadgets/coords.h"
#include "toolkit/gadgets/mode.h"
#include "toolkit/gadgets/template.h"
#include "toolkit/gadgets/winops.h"

namespace {

// The row of zeros and nulls ends the table.
TemplateRow rows[] = {{259, 0, nullptr, "IMAGEINFO"}, {0, 0, nullptr, nullptr}};
TemplateTableLink link;

class WindowOps : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(template_register(rows, &link), nullptr);
    ASSERT_EQ(template_create(259, nullptr, nullptr, &window), nullptr);
  }
  // window_discard takes the handle by address and clears it, so a test that has already discarded
  // the window leaves a null handle here, which discard treats as nothing to do.
  void TearDown() override { window_discard(&window); }
  HWND window = nullptr;
};

TEST_F(WindowOps, ThePointerNamesTheWindowAndTheGadgetUnderIt) {
  ASSERT_EQ(window_open_centred(window, 0), nullptr);
  // Lets the window's pending messages run, so the gadget's screen rectangle is settled before it
  // is read.
  test_pump();
  RECT gadget;
  GetWindowRect(GetDlgItem(window, ID_INFO_SIZE), &gadget);
  SetCursorPos((gadget.left + gadget.right) / 2, (gadget.top + gadget.bottom) / 2);
  PointerBlock p = {};
  ASSERT_EQ(pointer_read(&p), nullptr);
  EXPECT_EQ(p.window, window);
  EXPECT_EQ(p.icon, ID_INFO_SIZE);
  // The block holds units: the screen pixel at the gadget's centre goes through px_to_units_x.
  EXPECT_EQ(p.x, px_to_units_x((gadget.left + gadget.right) / 2));
  EXPECT_EQ(p.buttons, 0);

  // Below the controls: the window itself.
  RECT client;
  GetClientRect(window, &client);
  POINT empty = {2, client.bottom - 2};
  ClientToScreen(window, &empty);
  SetCursorPos(empty.x, empty.y);
  test_mouse(MOUSEEVENTF_RIGHTDOWN);
  ASSERT_EQ(pointer_read(&p), nullptr);
  EXPECT_EQ(p.window, window);
  EXPECT_EQ(p.icon, -1);
  EXPECT_EQ(p.buttons, 1);
  test_mouse(MOUSEEVENTF_LEFTDOWN);
  ASSERT_EQ(pointer_read(&p), nullptr);
  // With the right button held the buttons word reads 1; adding the left gives 4, not 5, so a
  // single button is reported.
  EXPECT_EQ(p.buttons, 4) << "the left button wins";
  test_mouse(MOUSEEVENTF_LEFTUP);
  // Both buttons are released so no later test starts with a button held.
  test_mouse(MOUSEEVENTF_RIGHTUP);
}

TEST_F(WindowOps, CentredWindowsCascadeByScrollBarSizes) {
  const ScreenMode *mode = mode_current();
  ASSERT_EQ(window_open_centred(window, 0), nullptr);
  WindowState centred;
  ASSERT_EQ(window_get_state(window, &centred), nullptr);
  // The opened size in units, used to predict the centred corner.
  int32_t w = centred.x1 - centred.x0, h = centred.y1 - centred.y0;
  // Within a pixel of the exact middle (units round through pixels).
  EXPECT_NEAR(centred.x0, (mode->width_units - w) / 2, 2);
  EXPECT_NEAR(centred.y0, (mode->height_units - h) / 2, 2);
  // Cascade step 6 moves the window right by twice the horizontal scroll bar's height and lower by
  // one vertical scroll bar's width; unit y grows upward, so y0 shrinks.
  ASSERT_EQ(window_open_centred(window, 6), nullptr);
  WindowState moved;
  ASSERT_EQ(window_get_state(window, &moved), nullptr);
  EXPECT_NEAR(moved.x0 - centred.x0, 2 * mode->hscroll_height_units, 2);
  EXPECT_NEAR(centred.y0 - moved.y0, mode->vscroll_width_units, 2);
}

TEST_F(WindowOps, GadgetTextIsFormattedWithItsTokensExpanded) {
  ASSERT_EQ(gadget_text_setf(window, ID_INFO_MEMORY, "%d", 1200), nullptr);
  const char *text = nullptr;
  ASSERT_EQ(gadget_text(window, ID_INFO_MEMORY, &text), nullptr);
  EXPECT_STREQ(text, "1200");
  // %s puts the token into the text first, and setting the text then expands it.
  ASSERT_EQ(gadget_text_setf(window, ID_INFO_MEMORY, "by %s", "{NAME}"), nullptr);
  char buffer[64];
  ASSERT_EQ(gadget_text_read(window, ID_INFO_MEMORY, buffer, sizeof buffer), nullptr);
  EXPECT_STREQ(buffer, "by Zarir");
  // Beyond 1023 characters the text is cut, never overrun: it gets what the
  // gadget's other commands leave of its 1023.
  std::string longer(3000, 'x');
  ASSERT_EQ(gadget_text_setf(window, ID_INFO_MEMORY, "%s", longer.c_str()), nullptr);
  ASSERT_EQ(gadget_text(window, ID_INFO_MEMORY, &text), nullptr);
  EXPECT_EQ(std::string(text), std::string(strlen(text), 'x'));
  char whole[1100] = "";
  // DefWindowProcA reads the control's whole stored text: exactly 1023 characters, of which the
  // text part alone is over 1000, so the rest belongs to the gadget's other commands.
  DefWindowProcA(GetDlgItem(window, ID_INFO_MEMORY), WM_GETTEXT, sizeof whole,
                 reinterpret_cast<LPARAM>(whole));
  EXPECT_EQ(strlen(whole), 1023u);
  EXPECT_GT(strlen(text), 1000u);
}

TEST_F(WindowOps, DiscardForgetsTheHandleAndANullOneIsNothing) {
  HWND none = nullptr;
  EXPECT_EQ(window_discard(&none), nullptr);
  HWND doomed = window;
  EXPECT_EQ(window_discard(&window), nullptr);
  EXPECT_EQ(window, nullptr);
  EXPECT_FALSE(IsWindow(doomed));
}

// The source and destination are the same buffer. With no % left, TEMP was defined and fully
// expanded, matching the system's own expansion.
TEST(EnvExpand, ExpandsInPlace) {
  char path[260] = "%TEMP%\\picture.bmp";
  ASSERT_EQ(env_expand(path, path, sizeof path), nullptr);
  char expected[260];
  ExpandEnvironmentStringsA("%TEMP%\\picture.bmp", expected, sizeof expected);
  EXPECT_STREQ(path, expected);
  EXPECT_EQ(strchr(path, '%'), nullptr);
}

}  // namespace
