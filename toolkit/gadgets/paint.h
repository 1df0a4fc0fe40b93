// Painting an "abx" gadget from its command string: the string is read from
// the start at every paint and moves a layout position across the gadget,
// drawing text, icons, sprites, image-list images and borders as it goes. A
// second, shorter walk fills the background when the system asks for it.
// Only the first 255 characters of the command string count for both.
//
// Nothing persists between paints: the fonts and pens made during one are
// deleted at its end.
#ifndef ZARIR_TOOLKIT_GADGETS_PAINT_H
#define ZARIR_TOOLKIT_GADGETS_PAINT_H

#include <windows.h>

#include <cstdint>

// A decoded colour that is no colour: anything above 0xFFFFFF.
#define COLOUR_NONE 0xFF000000u

// Colour codes, as gadget commands and window backgrounds give them: the low
// byte is the kind of colour.
enum : uint32_t {
  COLOUR_CODE_NONE = 0,     // no colour: the system's own erase
  COLOUR_CODE_DIRECT = 1,   // | a Windows colour 0x00BBGGRR << 8
  COLOUR_CODE_DESKTOP = 2,  // + desktop colour 0 to 15 (kinds 2-17)
  COLOUR_CODE_DESKTOP_LAST = 17,
  COLOUR_CODE_SYSTEM = 18,  // + system colour index 0 to 24 (kinds 18-42)
  COLOUR_CODE_SYSTEM_LAST = 42,
  COLOUR_CODE_SYSTEM_HIGH = 43,  // system colours 26 to 28 (kinds 43-45)
  COLOUR_CODE_SYSTEM_HIGH_LAST = 45,
  COLOUR_CODE_KEEP = 255,  // no colour: what is there stays
};
// Desktop colour 0 of the toolkit's table is white.
enum : uint32_t { COLOUR_CODE_WHITE = COLOUR_CODE_DESKTOP + 0 };

// A colour code's Windows colour value (0x00BBGGRR) or COLOUR_NONE. The low
// byte is the kind: 1 direct (the upper three bytes), 2-17 desktop colour
// 0-15, 18-42 system colour 0-24, 43-45 system colours 26-28; every other
// kind is none.
uint32_t colour_decode(uint32_t code);

// Fills the rectangle in the code's colour: a desktop colour as near as the
// screen's palette allows; nothing for the kinds that are no colour.
void colour_fill(HDC dc, const RECT *rect, uint32_t code);

// Paints the gadget into dc (between BeginPaint and EndPaint). font is the
// gadget's font (null: the context's own), client its client rectangle,
// flags its GadgetFlags (GADGET_ names in command.h), area the sprite area
// (null: none). Cannot fail: what is missing draws nothing.
void gadget_paint(HWND gadget, HDC dc, HFONT font, const RECT *client, uint32_t flags,
                  const uint32_t *area);

// Fills the background for WM_ERASEBKGND as the `k` and `F` commands say;
// true when the command string took care of it (filled, or left as it was
// on purpose), false when the system should erase.
bool gadget_erase(HWND gadget, HDC dc, uint32_t flags);

#endif
