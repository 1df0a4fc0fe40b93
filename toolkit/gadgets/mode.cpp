/*
 * Holds the single screen-mode record and palette state that mode_current and palette_current
 * expose. mode_read fills the record from a display information context and resets the desktop
 * colours; update_palettes then rebuilds the identity and desktop palettes and the nearest-colour
 * table, and mode_read finally registers a hook so drawing states select the desktop palette. The
 * palette messages only reread the system colours and the nearest table, leaving the palettes as
 * they were made. On 256-entry hardware the desktop palette keeps the ten system entries at each
 * end and fills the middle with default 256-colour entries.
 */
#include "toolkit/gadgets/mode.h"

#include <cstring>

#include "graphics/gstate.h"
#include "graphics/units.h"
#include "services/sys_win32.h"

namespace {

ScreenMode mode;
PaletteState palettes;

// Copied into the mode record by every mode_read, and also answered as the 4-bit default palette.
const uint32_t DESKTOP_DEFAULTS[DESKTOP_COLOURS] = {
    0xFFFFFF00, 0xDDDDDD00, 0xBBBBBB00, 0x99999900, 0x77777700, 0x55555500, 0x33333300, 0x00000000,
    0x99440000, 0x00EEEE00, 0x00CC0000, 0x0000DD00, 0xBBEEEE00, 0x00885500, 0x00BBFF00, 0xFFBB0000,
};

// Colour words keep red in bits 8-15, green in 16-23 and blue in 24-31; colour_word is the
// inverse, with the low byte always 0.
uint32_t red_of(uint32_t w) { return (w >> 8) & 0xFF; }
uint32_t green_of(uint32_t w) { return (w >> 16) & 0xFF; }
uint32_t blue_of(uint32_t w) { return (w >> 24) & 0xFF; }
uint32_t colour_word(uint32_t red, uint32_t green, uint32_t blue) {
  return (blue << 24) | (green << 16) | (red << 8);
}
// Copies the high nibble into the low one: 0xD0 becomes 0xDD and 0x00 stays 0.
uint32_t nibble_repeat(uint32_t v) { return v | (v >> 4); }

// Colour c of the 256-colour default before its nibbles are repeated.
uint32_t default_256_raw(int32_t c) {
  // Bits 0-1 add a common step of 0x00-0x30 to every channel; bits 4 and 2 give red, 6 and 5
  // green, 7 and 3 blue. For c = 53 (bits 0, 2, 4, 5), t is 0x10, red 0xD0, green 0x50 and blue
  // 0x10, which repeat_nibbles makes 0xDD, 0x55, 0x11.
  uint32_t t = (uint32_t)(c & 3) * 0x10;
  uint32_t red = (c & 16 ? 0x80 : 0) + (c & 4 ? 0x40 : 0) + t;
  uint32_t green = (c & 64 ? 0x80 : 0) + (c & 32 ? 0x40 : 0) + t;
  uint32_t blue = (c & 128 ? 0x80 : 0) + (c & 8 ? 0x40 : 0) + t;
  return colour_word(red, green, blue);
}

uint32_t repeat_nibbles(uint32_t w) {
  return colour_word(nibble_repeat(red_of(w)), nibble_repeat(green_of(w)),
                     nibble_repeat(blue_of(w)));
}

// True only for palette hardware of 8 bits per pixel or fewer; only then are the palettes
// selected.
bool palette_display() { return mode.palette_based && mode.bits_per_pixel <= 8; }

// The number of system colours that matching looks at.
int32_t matching_count() {
  // The hardware palette's size on palette displays and NUMCOLORS otherwise, capped by how many
  // colours were actually read and floored at 0.
  int32_t n = mode.palette_based ? mode.palette_size : mode.colour_count;
  if (n > palettes.system_count) n = palettes.system_count;
  return n < 0 ? 0 : n;
}

// EnumObjects callback: each solid pen's COLORREF, shifted left by 8, becomes a colour word;
// answering 0 once 256 are held stops the enumeration.
int CALLBACK collect_solid_pen(void *object, LPARAM) {
  const LOGPEN *pen = static_cast<const LOGPEN *>(object);
  if (pen->lopnStyle == PS_SOLID && palettes.system_count < SYSTEM_COLOURS_MAX)
    palettes.system_colours[palettes.system_count++] = (uint32_t)pen->lopnColor << 8;
  return palettes.system_count < SYSTEM_COLOURS_MAX;
}

// Rereads the colours the display shows exactly, then which of them each
// desktop colour is drawn with.
void read_system_colours(HDC dc) {
  palettes.system_count = 0;
  if (mode.palette_based) {
    PALETTEENTRY entries[SYSTEM_COLOURS_MAX];
    int32_t n = mode.palette_size > SYSTEM_COLOURS_MAX ? SYSTEM_COLOURS_MAX : mode.palette_size;
    if (n < 0) n = 0;
    // The system may return fewer entries than asked for, so the loop stops at the smaller count.
    UINT got = GetSystemPaletteEntries(dc, 0, (UINT)n, entries);
    for (UINT i = 0; i < got && i < (UINT)n; i++)
      palettes.system_colours[palettes.system_count++] =
          colour_word(entries[i].peRed, entries[i].peGreen, entries[i].peBlue);
  } else {
    EnumObjects(dc, OBJ_PEN, reinterpret_cast<GOBJENUMPROC>(collect_solid_pen), 0);
  }
  int32_t n = matching_count();
  for (int d = 0; d < DESKTOP_COLOURS; d++) {
    int32_t at = colour_nearest(palettes.system_colours, n, mode.desktop_colours[d]);
    // An empty list gives -1, stored as 0, so nearest always holds an index into system_colours.
    palettes.nearest[d] = at < 0 ? 0 : at;
  }
  palettes.nearest_valid = true;
}

// n must be 1 to SYSTEM_COLOURS_MAX; the entries after the first are copied on into more.
HPALETTE create_palette(const PALETTEENTRY *entries, int32_t n) {
  // LOGPALETTE declares one entry; room for 256 follows it.
  struct {
    LOGPALETTE head;
    PALETTEENTRY more[SYSTEM_COLOURS_MAX - 1];
  } buffer;
  buffer.head.palVersion = 0x300;
  buffer.head.palNumEntries = (WORD)n;
  memcpy(buffer.head.palPalEntry, entries, (size_t)n * sizeof(PALETTEENTRY));
  return CreatePalette(&buffer.head);
}

void delete_palettes() {
  if (palettes.identity) DeleteObject(palettes.identity);
  if (palettes.desktop) DeleteObject(palettes.desktop);
  // Handles are cleared so that selection skips them until they are remade and a repeated call
  // deletes nothing twice.
  palettes.identity = palettes.desktop = nullptr;
}

void update_palettes(HDC ic) {
  delete_palettes();
  palettes.nearest_valid = false;
  // Deeper displays keep no palettes and leave nearest_valid false, which sends colour_fill to the
  // desktop colour words directly.
  if (mode.bits_per_pixel > 8) return;
  read_system_colours(ic);
  // Non-palette displays of 8 bits or fewer get the colour list and nearest table but no palettes.
  if (!mode.palette_based) return;
  int32_t n = mode.palette_size > SYSTEM_COLOURS_MAX ? SYSTEM_COLOURS_MAX : mode.palette_size;
  if (n < 1) return;
  PALETTEENTRY entries[SYSTEM_COLOURS_MAX];
  // PC_EXPLICIT entries name a hardware index, so this palette maps index i straight to hardware
  // entry i.
  for (int32_t i = 0; i < n; i++) entries[i] = PALETTEENTRY{(BYTE)i, 0, 0, PC_EXPLICIT};
  palettes.identity = create_palette(entries, n);
  // A zeroed copy: when fewer than n colours were read, palette_desktop_entries sees 0 for the
  // unread entries.
  uint32_t system[SYSTEM_COLOURS_MAX] = {};
  memcpy(system, palettes.system_colours, (size_t)palettes.system_count * sizeof(uint32_t));
  palette_desktop_entries(system, n, entries);
  palettes.desktop = create_palette(entries, n);
}

// Window drawing states select the desktop palette through this.
void select_desktop_palette(GraphicsState *state) {
  palette_select_desktop(static_cast<HDC>(state->hdc));
}

}  // namespace

const ScreenMode *mode_current() { return &mode; }
const PaletteState *palette_current() { return &palettes; }

void mode_read() {
  HDC ic = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
  // Without an information context the resolution reads as 0, which every
  // conversion would divide by: the usual 96 dpi stands in.
  mode.dpi_x = GetDeviceCaps(ic, LOGPIXELSX);
  mode.dpi_y = GetDeviceCaps(ic, LOGPIXELSY);
  if (mode.dpi_x <= 0) mode.dpi_x = 96;
  if (mode.dpi_y <= 0) mode.dpi_y = 96;
  mode.width_px = GetSystemMetrics(SM_CXSCREEN);
  mode.height_px = GetSystemMetrics(SM_CYSCREEN);
  // The conversions of coords.cpp, done here on the mode being read.
  mode.width_units = muldiv(mode.width_px, UNITS_PER_INCH, mode.dpi_x);
  mode.height_units = muldiv(mode.height_px, UNITS_PER_INCH, mode.dpi_y);
  int32_t bits = GetDeviceCaps(ic, BITSPIXEL);
  mode.bits_per_pixel = bits == 15 ? 16 : bits == 24 ? 32 : bits;
  mode.palette_based = (GetDeviceCaps(ic, RASTERCAPS) & RC_PALETTE) != 0;
  mode.palette_size = GetDeviceCaps(ic, SIZEPALETTE);
  mode.colour_count = GetDeviceCaps(ic, NUMCOLORS);
  // Any change made to the desktop colours is discarded on each read.
  memcpy(mode.desktop_colours, DESKTOP_DEFAULTS, sizeof DESKTOP_DEFAULTS);
  mode.hscroll_height_units = muldiv(GetSystemMetrics(SM_CYHSCROLL), UNITS_PER_INCH, mode.dpi_y);
  mode.vscroll_width_units = muldiv(GetSystemMetrics(SM_CXVSCROLL), UNITS_PER_INCH, mode.dpi_x);
  // Must come before DeleteDC, as the system colours are read through ic.
  update_palettes(ic);
  if (ic) DeleteDC(ic);
  // The graphics state works from the same resolution and palette.
  units_screen_set(mode.dpi_x, mode.dpi_y);
  gstate_set_palette_hook(select_desktop_palette);
}

// Only the resolution and height change here: width_units, height_units and the scroll-bar sizes
// keep the values of the last mode_read.
void mode_set_resolution(int32_t dpi_x, int32_t dpi_y, int32_t height_px) {
  mode.dpi_x = dpi_x;
  mode.dpi_y = dpi_y;
  mode.height_px = height_px;
  units_screen_set(dpi_x, dpi_y);
}

ErrorBlock *palette_select_desktop(HDC dc) {
  // Both the display kind and a made palette are needed; otherwise nothing is selected and null is
  // answered.
  if (palette_display() && palettes.desktop) {
    SelectPalette(dc, palettes.desktop, FALSE);
    return sys_realize_palette(dc, nullptr);
  }
  return nullptr;
}

int32_t palette_select_identity(HDC dc) {
  if (palette_display() && palettes.identity) SelectPalette(dc, palettes.identity, FALSE);
  return 0;
}

int32_t palette_query_new(HWND window) {
  // On deeper displays nothing is realized and 0 is answered.
  if (mode.bits_per_pixel > 8) return 0;
  HDC dc = GetDC(window);
  // A palette the system would not realize was not realized: 0.
  bool realized = true;
  if (palettes.desktop) {
    SelectPalette(dc, palettes.desktop, FALSE);
    realized = sys_realize_palette(dc, nullptr) == nullptr;
  }
  // Realizing may change the hardware palette, so the colour list and nearest table are reread
  // after it; the palettes themselves are not remade.
  read_system_colours(dc);
  ReleaseDC(window, dc);
  return realized ? 1 : 0;
}

void palette_changed(HWND window, HWND changed_by) {
  if (mode.bits_per_pixel > 8 || changed_by == window) return;
  HDC dc = GetDC(window);
  read_system_colours(dc);
  ReleaseDC(window, dc);
}

void syscolours_changed(HWND window) {
  if (mode.bits_per_pixel > 8) return;
  HDC dc = GetDC(window);
  read_system_colours(dc);
  ReleaseDC(window, dc);
}

int32_t colour_distance(uint32_t a, uint32_t b) {
  int32_t dr = (int32_t)red_of(a) - (int32_t)red_of(b);
  int32_t dg = (int32_t)green_of(a) - (int32_t)green_of(b);
  int32_t db = (int32_t)blue_of(a) - (int32_t)blue_of(b);
  // Green weighs 10, red 3 and blue 1. Black against white gives 14 × 255² = 910350, the largest
  // possible value, well within int32_t.
  return 3 * dr * dr + 10 * dg * dg + db * db;
}

int32_t colour_nearest(const uint32_t *list, int32_t count, uint32_t colour) {
  int32_t best = -1, best_distance = 0;
  for (int32_t i = 0; i < count; i++) {
    int32_t d = colour_distance(list[i], colour);
    // Strict < keeps the first of equal distances.
    if (best < 0 || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

int32_t default_palette(int32_t bits_per_pixel, uint32_t *out) {
  switch (bits_per_pixel) {
    case 1:
      out[0] = 0xFFFFFF00;
      out[1] = 0x00000000;
      return 2;
    case 2:
      out[0] = 0xFFFFFF00;
      out[1] = 0xDDDDDD00;
      out[2] = 0x99999900;
      out[3] = 0x00000000;
      return 4;
    case 4:
      memcpy(out, DESKTOP_DEFAULTS, sizeof DESKTOP_DEFAULTS);
      return 16;
    case 8:
      for (int32_t c = 0; c < 256; c++) out[c] = repeat_nibbles(default_256_raw(c));
      return 256;
    default:
      return 0;
  }
}

void palette_expand_256(const uint32_t *base16, uint32_t *out256) {
  for (int32_t c = 0; c < 256; c++) {
    // Bits 0-3 of c pick the base colour; bit 4 replaces red's top bit, bits 5 and 6 green's top
    // two, bit 7 blue's top bit. For c = 0x90, base16[0] gets its red and blue top bits set before
    // the nibbles are repeated.
    uint32_t w = base16[c & 15];
    uint32_t red = (red_of(w) & 0x7F) | (c & 16 ? 0x80 : 0);
    uint32_t green = (green_of(w) & 0x3F) | (c & 32 ? 0x40 : 0) | (c & 64 ? 0x80 : 0);
    uint32_t blue = (blue_of(w) & 0x7F) | (c & 128 ? 0x80 : 0);
    out256[c] = repeat_nibbles(colour_word(red, green, blue));
  }
}

void palette_desktop_entries(const uint32_t *system, int32_t n, PALETTEENTRY *out) {
  auto entry = [](uint32_t w, BYTE flags) {
    return PALETTEENTRY{(BYTE)red_of(w), (BYTE)green_of(w), (BYTE)blue_of(w), flags};
  };
  // Below 256 entries the desktop palette is the hardware palette as read.
  if (n < 256) {
    for (int32_t i = 0; i < n; i++) out[i] = entry(system[i], 0);
    return;
  }
  // Take out of the default 256 the colours nearest to the twenty static
  // colours Windows keeps at both ends of the hardware palette, so the ones
  // left fill the middle without duplicating a static colour.
  uint32_t candidates[256];
  int32_t count = default_palette(8, candidates);
  for (int32_t k = 0; k < 20; k++) {
    // k 0-9 take system[0..9]; k 10-19 take system[n-1] down to system[n-10].
    uint32_t fixed = k < 10 ? system[k] : system[n - 1 - (k - 10)];
    int32_t at = colour_nearest(candidates, count, fixed);
    // The last candidate fills the gap, so each removal shrinks count by one and reorders the
    // list; 236 remain.
    candidates[at] = candidates[--count];
  }
  int32_t i = 0;
  for (; i < 10; i++) out[i] = entry(system[i], 0);
  // The 236 candidates exactly fill slots 10-245; PC_NOCOLLAPSE asks the system not to map them
  // onto existing hardware entries.
  for (int32_t c = 0; c < count && i < n; c++, i++) out[i] = entry(candidates[c], PC_NOCOLLAPSE);
  // Slots 246-255 take the last ten system colours in their own places.
  for (; i < n; i++) out[i] = entry(system[i], 0);
}
