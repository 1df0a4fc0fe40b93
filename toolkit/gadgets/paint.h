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

// A colour code's Windows colour value (0x00BBGGRR) or COLOUR_NONE. The low
// byte is the kind: 1 direct (the upper three bytes), 2-17 desktop colour
// 0-15, 18-42 system colour 0-24, 43-45 system colours 26-28; every other
// kind is none.
uint32_t colour_decode(uint32_t code);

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
