// The screen mode: one record describing the display, the 16 desktop colours
// gadgets and drawing refer to by number, and, on displays of 8 bits per
// pixel or fewer, the system colour list, the nearest-colour table and the
// two palettes that make those colours show correctly.
//
// Owned here: the mode record and the palette state. Both are remade by
// mode_read at start-up and on every display change; everything else reads
// them through mode_current().
#ifndef ZARIR_TOOLKIT_GADGETS_MODE_H
#define ZARIR_TOOLKIT_GADGETS_MODE_H

#include <windows.h>

#include <cstdint>

#include "services/error.h"

enum { DESKTOP_COLOURS = 16, SYSTEM_COLOURS_MAX = 256 };

// Colour words here are 0xBBGGRR00: a Windows COLORREF shifted left by 8.
struct ScreenMode {
  int32_t dpi_x, dpi_y;               // LOGPIXELSX, LOGPIXELSY
  int32_t width_px, height_px;        // the primary screen
  int32_t width_units, height_units;  // the same in toolkit units
  int32_t bits_per_pixel;             // 15 counted as 16, 24 as 32
  bool palette_based;                 // RC_PALETTE
  int32_t palette_size;               // SIZEPALETTE
  int32_t colour_count;               // NUMCOLORS
  uint32_t desktop_colours[DESKTOP_COLOURS];
  int32_t hscroll_height_units;  // a horizontal scroll bar's height
  int32_t vscroll_width_units;   // a vertical scroll bar's width
};

// Palette displays only (8 bits per pixel or fewer).
struct PaletteState {
  uint32_t system_colours[SYSTEM_COLOURS_MAX];  // what the display shows exactly
  int32_t system_count;                         // entries filled in system_colours
  int32_t nearest[DESKTOP_COLOURS];             // per desktop colour, its nearest system entry
  bool nearest_valid;                           // false on deeper displays
  HPALETTE identity;                            // index i draws hardware entry i
  HPALETTE desktop;
};

// The record as last read. Zero before the first mode_read.
const ScreenMode *mode_current();
const PaletteState *palette_current();

// Reads the display into the mode record, resets the desktop colours and the
// scroll-bar sizes and remakes the palettes. Never fails: GDI failures leave
// a palette unmade, which is then simply not selected.
void mode_read();

// Test seam: replaces the resolution and screen height that the unit
// conversions use, as a display change would, leaving the rest as read.
void mode_set_resolution(int32_t dpi_x, int32_t dpi_y, int32_t height_px);

// Selects (and realizes) the desktop palette into dc on a palette display of
// 8 bits or fewer; nothing otherwise. The failure of RealizePalette, else null.
ErrorBlock *palette_select_desktop(HDC dc);
// Selects the identity palette without realizing it, on such displays. 0.
int32_t palette_select_identity(HDC dc);
// WM_QUERYNEWPALETTE: 1 when the desktop palette was realized (or there is
// none to realize on a display of 8 bits or fewer), else 0.
int32_t palette_query_new(HWND window);
// WM_PALETTECHANGED: rereads the system colours unless changed_by is window.
void palette_changed(HWND window, HWND changed_by);
// WM_SYSCOLORCHANGE.
void syscolours_changed(HWND window);

// 3 dr^2 + 10 dg^2 + db^2 of two colour words.
int32_t colour_distance(uint32_t a, uint32_t b);
// Position of the entry nearest to colour; the first of equal ones. -1 for
// an empty list.
int32_t colour_nearest(const uint32_t *list, int32_t count, uint32_t colour);
// The default palette of a depth (1, 2, 4 or 8 bits) into out, which must
// hold 256 words; answers the number of colours (0 for other depths).
int32_t default_palette(int32_t bits_per_pixel, uint32_t *out);
// Expands 16 base colours into 256 by the rule of the 256-colour default.
void palette_expand_256(const uint32_t *base16, uint32_t *out256);
// The entries of the desktop palette for a hardware palette of n entries
// (1 to 256) whose current colours are system[0..n-1]. out holds n entries.
void palette_desktop_entries(const uint32_t *system, int32_t n, PALETTEENTRY *out);

#endif
