/*
 * Paints a gadget from a command string kept as its window text. gadget_paint reads the first 255
 * characters, splits them with command_next into a letter and an argument, and draws text, icons,
 * sprites, image-list images and edges at a position it moves through a PaintState, restoring the
 * context's font and pen at the end. L, C, R, T, V and B reset the position and the layout modes
 * that place each item around it; an O command sets a condition that gates later edges, sprites
 * and text. gadget_erase reads the same string for k and F to fill the background.
 */
#include "toolkit/gadgets/paint.h"

#include <commctrl.h>

#include <cstring>

#include "graphics/command.h"
#include "services/messages.h"
#include "services/text.h"
#include "toolkit/gadgets/mode.h"
#include "toolkit/gadgets/sprites.h"
#include "toolkit/task.h"

namespace {

// Painting, the background and the pointer read this much of the command
// string; commands beyond it are ignored.
const int kPaintChars = 255;

enum Horizontal { LEFT, CENTRE, RIGHT };
enum Vertical { TOP, MIDDLE, BOTTOM };

// The system colour a colour code's kind names, or -1: kinds 18-42 are
// indexes 0-24 (COLOR_SCROLLBAR to COLOR_INFOBK), kinds 43-45 indexes 26-28
// (hot light and the two gradient captions); index 25 has no kind.
int system_colour_index(uint32_t kind) {
  if (kind >= COLOUR_CODE_SYSTEM && kind <= COLOUR_CODE_SYSTEM_LAST)
    return static_cast<int>(kind - COLOUR_CODE_SYSTEM);
  if (kind >= COLOUR_CODE_SYSTEM_HIGH && kind <= COLOUR_CODE_SYSTEM_HIGH_LAST)
    return static_cast<int>(kind - COLOUR_CODE_SYSTEM_HIGH + 26);
  return -1;
}

// The first 255 characters of the command string, as the system keeps it:
// the gadget's own WM_GETTEXT answers with its text alone.
void read_commands(HWND gadget, char text[kPaintChars + 1]) {
  text[0] = '\0';
  // At most kPaintChars characters and a NUL are written; the preset NUL leaves an empty string if
  // the call copies nothing.
  DefWindowProcA(gadget, WM_GETTEXT, kPaintChars + 1, reinterpret_cast<LPARAM>(text));
}

uint32_t code_of(const char *argument) {
  // A colour code's low byte is its kind; colour_decode and colour_fill interpret the rest.
  return static_cast<uint32_t>(text_to_int(argument, nullptr));
}

// What one paint changes in the device context, so that it can all be put
// back at the end.
struct PaintState {
  HDC dc;
  RECT area;
  int32_t x, y;
  Horizontal horizontal = LEFT;
  Vertical vertical = TOP;
  bool condition = true;
  // Set from the last O command; while true, disabled sprites and text are drawn plain rather than
  // greyed.
  bool grey_handled = false;
  uint32_t text_colour;
  HFONT font;
  HFONT underline = nullptr;
  HGDIOBJ old_font = nullptr;
  HPEN pen = nullptr;
  HGDIOBJ old_pen = nullptr;
};

// Where an item of w by h pixels goes for the layout modes: its offset from
// the position.
int32_t offset_x(const PaintState &s, int32_t w) {
  // For w = 40, LEFT gives 0, RIGHT -40 and CENTRE -20.
  return s.horizontal == LEFT ? 0 : s.horizontal == RIGHT ? -w : -(w / 2);
}
int32_t offset_y(const PaintState &s, int32_t h) {
  return s.vertical == TOP ? 0 : s.vertical == BOTTOM ? -h : -(h / 2);
}
// Centred items leave x where it is.
void advance(PaintState *s, int32_t w) {
  if (s->horizontal == LEFT) s->x += w;
  if (s->horizontal == RIGHT) s->x -= w;
}

void select_font(PaintState *s, HFONT font) {
  if (!font) return;
  HGDIOBJ old = SelectObject(s->dc, font);
  // Only the first selection's previous font is kept, so the end restores the context's original
  // however many fonts were selected; a null font changes nothing.
  if (!s->old_font) s->old_font = old;
}

void underline(PaintState *s, int32_t on) {
  if (!on) {
    // Plain again: the gadget's font, or the context's own when it has none.
    select_font(s, s->font ? s->font : static_cast<HFONT>(s->old_font));
    return;
  }
  // The underlined font is made once per paint, from the gadget's font or the context's current
  // one; if that font's description cannot be read the font stays as it is.
  if (!s->underline) {
    LOGFONTA logfont = {};
    HGDIOBJ font = s->font ? static_cast<HGDIOBJ>(s->font) : GetCurrentObject(s->dc, OBJ_FONT);
    if (!GetObjectA(font, sizeof logfont, &logfont)) return;
    logfont.lfUnderline = 1;
    s->underline = CreateFontIndirectA(&logfont);
  }
  select_font(s, s->underline);
}

void edge(PaintState *s, int32_t n) {
  static const UINT kEdges[] = {EDGE_BUMP, EDGE_ETCHED, EDGE_RAISED, EDGE_SUNKEN};
  if (n >= 0 && n <= 3) {
    // BF_ADJUST shrinks the area by the edge's width, so later alignment, clipping and the focus
    // rectangle use the inner area.
    DrawEdge(s->dc, &s->area, kEdges[n], BF_RECT | BF_ADJUST);
    // Keep the position inside what the edge left.
    if (s->x < s->area.left) s->x = s->area.left;
    if (s->x > s->area.right) s->x = s->area.right;
    if (s->y < s->area.top) s->y = s->area.top;
    if (s->y > s->area.bottom) s->y = s->area.bottom;
    return;
  }
  // 4 draws a one-pixel outline on the area's inner border; any other value draws nothing.
  if (n != 4) return;
  // A `g` of no colour leaves the context's text colour, so the outline
  // takes that.
  COLORREF colour = s->text_colour <= 0xFFFFFF ? s->text_colour : GetTextColor(s->dc);
  HPEN pen = CreatePen(PS_SOLID, 0, colour);
  if (!pen) return;
  HGDIOBJ old = SelectObject(s->dc, pen);
  // A later outline's pen replaces the earlier one, deleted only after the new one is selected, so
  // old_pen keeps the context's original.
  if (s->pen) {
    DeleteObject(s->pen);
  } else {
    s->old_pen = old;
  }
  s->pen = pen;
  const RECT &r = s->area;
  MoveToEx(s->dc, r.left, r.top, nullptr);
  LineTo(s->dc, r.right - 1, r.top);
  LineTo(s->dc, r.right - 1, r.bottom - 1);
  LineTo(s->dc, r.left, r.bottom - 1);
  LineTo(s->dc, r.left, r.top);
}

void icon(PaintState *s, const char *name, int32_t size) {
  HANDLE image = LoadImageA(task_instance(), name, IMAGE_ICON, size, size, LR_SHARED);
  if (image) {
    DrawIconEx(s->dc, s->x + offset_x(*s, size), s->y + offset_y(*s, size),
               static_cast<HICON>(image), size, size, 0, nullptr, DI_NORMAL);
  }
  advance(s, size);
}

void sprite(PaintState *s, const char *name, const uint32_t *area, uint32_t flags) {
  const uint8_t *found = area ? sprite_find(area, name) : nullptr;
  // A name not found, or no sprite area, draws nothing and does not advance.
  if (!found) return;
  SpriteSize size;
  sprite_size(found, &size);
  bool greyed = (flags & GADGET_DISABLED) && !s->grey_handled;
  // Painting cannot fail: a sprite that cannot be drawn is left out.
  sprite_plot(found, s->dc, s->x + offset_x(*s, size.width), s->y + offset_y(*s, size.height),
              greyed);
  advance(s, size.width);
}

// `l` handle, separator, index. The handle is the image list's handle read
// as a 32-bit number (zero-extended); an index that is missing draws image 0.
void image_list(PaintState *s, const char *argument) {
  int used = 0;
  uint32_t handle = static_cast<uint32_t>(text_to_int(argument, &used));
  int32_t index = 0;
  size_t length = strlen(argument);
  // For "1234,3", with 4 characters read, 5 < 6 so the index is 3; for "1234," nothing follows the
  // separator and image 0 is drawn.
  if (static_cast<size_t>(used) + 1 < length) index = text_to_int(argument + used + 1, nullptr);
  // The 16-pixel image is centred vertically whatever the vertical mode, and y stays there; x does
  // not advance.
  s->y = (s->area.top + s->area.bottom - 16) / 2;
  HIMAGELIST list = reinterpret_cast<HIMAGELIST>(static_cast<uintptr_t>(handle));
  if (list) ImageList_Draw(list, index, s->dc, s->x, s->y, ILD_TRANSPARENT);
}

void text(PaintState *s, const char *argument, uint32_t flags) {
  char expanded[1024];
  text_copy_bounded(expanded, argument, sizeof expanded);
  messages_expand(expanded, sizeof expanded);
  int length = static_cast<int>(strlen(expanded));
  SIZE extent = {0, 0};
  GetTextExtentPoint32A(s->dc, expanded, length, &extent);
  // The context's alignment anchors the text at x, so no width offset is needed.
  UINT align = s->horizontal == LEFT ? TA_LEFT : s->horizontal == RIGHT ? TA_RIGHT : TA_CENTER;
  int32_t offset = 0;
  if (s->vertical == BOTTOM) {
    align |= TA_BOTTOM;
  } else {
    align |= TA_TOP;
    // Centred in the area, wherever the position is.
    if (s->vertical == MIDDLE)
      offset = (s->area.bottom - s->area.top - extent.cy) / 2 + s->area.top - s->y;
  }
  SetTextAlign(s->dc, align);
  SetBkMode(s->dc, TRANSPARENT);
  if ((flags & GADGET_DISABLED) && !s->grey_handled) {
    // Embossed: a highlight one pixel down and right, grey on top.
    SetTextColor(s->dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    ExtTextOutA(s->dc, s->x + 1, s->y + offset + 1, ETO_CLIPPED, &s->area, expanded,
                static_cast<UINT>(length), nullptr);
    // The grey stays as the text colour for later text and outlines in this paint.
    s->text_colour = GetSysColor(COLOR_GRAYTEXT);
    SetTextColor(s->dc, s->text_colour);
  }
  // ETO_CLIPPED keeps the text inside the area; x is not advanced after text.
  ExtTextOutA(s->dc, s->x, s->y + offset, ETO_CLIPPED, &s->area, expanded,
              static_cast<UINT>(length), nullptr);
}

}  // namespace

void colour_fill(HDC dc, const RECT *client, uint32_t code) {
  uint32_t kind = code & 0xFF;
  if (kind == COLOUR_CODE_NONE || kind == COLOUR_CODE_KEEP) return;
  // These kinds use the system's own brushes, which are not deleted here.
  if (kind >= COLOUR_CODE_SYSTEM) {
    int index = system_colour_index(kind);
    if (index >= 0) FillRect(dc, client, GetSysColorBrush(index));
    return;
  }
  COLORREF colour;
  if (kind == COLOUR_CODE_DIRECT) {
    colour = code >> 8;
  } else {
    int d = static_cast<int>(kind - COLOUR_CODE_DESKTOP);
    const ScreenMode *mode = mode_current();
    const PaletteState *palette = palette_current();
    // Deep displays, or no nearest table, take the desktop colour word as it is.
    if (mode->bits_per_pixel > 8 || !palette->nearest_valid) {
      colour = mode->desktop_colours[d] >> 8;
    } else if (mode->palette_based) {
      // On palette hardware the identity palette is selected and the brush names the nearest
      // hardware entry by index, so the colour drawn is one the display holds exactly.
      palette_select_identity(dc);
      colour = PALETTEINDEX(palette->nearest[d]);
    } else {
      // Without a hardware palette the nearest system colour is used directly.
      colour = palette->system_colours[palette->nearest[d]] >> 8;
    }
  }
  HBRUSH brush = CreateSolidBrush(colour);
  if (!brush) return;
  FillRect(dc, client, brush);
  DeleteObject(brush);
}

// Answers a COLORREF, or COLOUR_NONE for kinds naming no colour; callers treat anything above
// 0xFFFFFF as no colour. Unlike colour_fill, desktop colours come back unmatched to the system
// colours.
uint32_t colour_decode(uint32_t code) {
  uint32_t kind = code & 0xFF;
  if (kind == COLOUR_CODE_DIRECT) return (code >> 8) & 0xFFFFFF;
  if (kind >= COLOUR_CODE_DESKTOP && kind <= COLOUR_CODE_DESKTOP_LAST)
    return mode_current()->desktop_colours[kind - COLOUR_CODE_DESKTOP] >> 8;
  int index = system_colour_index(kind);
  if (index >= 0) return GetSysColor(index);
  return COLOUR_NONE;
}

void gadget_paint(HWND gadget, HDC dc, HFONT font, const RECT *client, uint32_t flags,
                  const uint32_t *area) {
  char commands[kPaintChars + 1];
  read_commands(gadget, commands);
  PaintState s;
  s.dc = dc;
  s.area = *client;
  s.x = client->left;
  s.y = client->top;
  s.font = font;
  // Text starts in the menu text colour on the button face colour; s.text_colour tracks it for
  // outlines.
  s.text_colour = GetSysColor(COLOR_MENUTEXT);
  SetTextColor(dc, s.text_colour);
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  select_font(&s, font);

  char argument[1024];
  for (const char *at = commands; *at != '\0';) {
    char letter = command_next(at, argument, &at);
    switch (letter) {
      case 'L':
        s.horizontal = LEFT;
        s.x = s.area.left;
        break;
      case 'C':
        s.horizontal = CENTRE;
        s.x = (s.area.left + s.area.right) / 2;
        break;
      case 'R':
        s.horizontal = RIGHT;
        s.x = s.area.right;
        break;
      case 'T':
        s.vertical = TOP;
        s.y = s.area.top;
        break;
      case 'V':
        s.vertical = MIDDLE;
        s.y = (s.area.top + s.area.bottom) / 2;
        break;
      case 'B':
        s.vertical = BOTTOM;
        s.y = s.area.bottom;
        break;
      case 't':
        // t moves x by a signed amount in any mode.
        s.x += text_to_int(argument, nullptr);
        break;
      case 'g':
        s.text_colour = colour_decode(code_of(argument));
        // A code that decodes to no colour leaves the context's text colour as it was.
        if (s.text_colour <= 0xFFFFFF) SetTextColor(dc, s.text_colour);
        break;
      case 'k': {
        uint32_t colour = colour_decode(code_of(argument));
        if (colour <= 0xFFFFFF) SetBkColor(dc, colour);
        break;
      }
      case 'u':
        underline(&s, text_to_int(argument, nullptr));
        break;
      case 'O':
        // The condition holds until the next O and gates only E, a and s.
        s.grey_handled = command_condition(argument, flags, &s.condition);
        break;
      case 'E':
        if (s.condition) edge(&s, text_to_int(argument, nullptr));
        break;
      case 'I':
      case 'i':
        icon(&s, argument, letter == 'I' ? 32 : 16);
        break;
      case 'a':
        if (s.condition) sprite(&s, argument, area, flags);
        break;
      case 'l':
        image_list(&s, argument);
        break;
      case 's':
        if (s.condition) text(&s, argument, flags);
        break;
      default:
        break;
    }
  }
  // The focus rectangle follows the area as edges left it.
  if (flags & GADGET_FOCUS) DrawFocusRect(dc, &s.area);
  // The original font and pen are selected back before the made objects are deleted, since a
  // selected object cannot be deleted.
  if (s.old_font) SelectObject(dc, s.old_font);
  if (s.underline) DeleteObject(s.underline);
  if (s.pen) {
    SelectObject(dc, s.old_pen);
    DeleteObject(s.pen);
  }
}

// k, while the condition holds, keeps a colour code, and each F fills the whole client area with
// the last one kept when its kind byte is non-zero; edges do not shrink this area. Answers whether
// anything was filled.
bool gadget_erase(HWND gadget, HDC dc, uint32_t flags) {
  char commands[kPaintChars + 1];
  read_commands(gadget, commands);
  RECT client = {0, 0, 0, 0};
  GetClientRect(gadget, &client);
  uint32_t code = 0;
  bool condition = true, filled = false;
  char argument[1024];
  for (const char *at = commands; *at != '\0';) {
    char letter = command_next(at, argument, &at);
    if (letter == 'O') {
      command_condition(argument, flags, &condition);
    } else if (letter == 'k') {
      if (condition) code = code_of(argument);
    } else if (letter == 'F' && (code & 0xFF) != 0) {
      colour_fill(dc, &client, code);
      filled = true;
    }
  }
  return filled;
}
