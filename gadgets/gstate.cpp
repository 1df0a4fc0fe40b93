/*
 * Tracks the graphics states the gadgets draw with: a doubly linked list of live blocks, one
 * borrowed current state, a remembered colour and an optional palette hook. Each state maps units
 * to device pixels by dpi over unit around an origin held in both, with y negated because device
 * rows count down. On Windows, a state's pens and brushes replace one another, and gstate_restore
 * puts back what the device context held before.
 */
#include "gadgets/gstate.h"

#include "gadgets/units.h"
#include "services/memblock.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

GraphicsState *live_head;        // newest live state
GraphicsState *current_state;    // borrowed; null when nothing is drawn
uint32_t current_colour;         // 0x00BBGGRR
void (*palette_hook)(GraphicsState *state);

}  // namespace

// Pushes the block at the head of the live list. *state is written before the error test, so on
// failure it holds what heap_alloc left in made, which starts null.
ErrorBlock *gstate_new(GraphicsState **state) {
  GraphicsState *made = nullptr;
  ErrorBlock *e = heap_alloc(&made, (int64_t)sizeof(GraphicsState));
  *state = made;
  if (e) return e;
  made->next = live_head;
  if (live_head) live_head->prev = made;
  live_head = made;
  return nullptr;
}

// Unlinks the block from the head or the middle, and drops it as current so no freed block stays
// current; null is ignored.
void gstate_free(GraphicsState *state) {
  if (!state) return;
  if (state->prev) state->prev->next = state->next;
  else live_head = state->next;
  if (state->next) state->next->prev = state->prev;
  if (current_state == state) current_state = nullptr;
  heap_free(&state);
}

// Clears the handle fields so gstate_restore has nothing to undo. Units then map to pixels as dpi
// to 180.
void gstate_init(GraphicsState *state) {
  state->pen_made = state->pen_before = nullptr;
  state->brush_made = state->brush_before = nullptr;
  state->origin_x = state->origin_y = 0;
  state->unit_x = state->unit_y = 180;
  state->dpi_x = units_screen_dpi_x();
  state->dpi_y = units_screen_dpi_y();
}

ErrorBlock *gstate_init_window(GraphicsState *state, int32_t origin_x, int32_t origin_y) {
  gstate_init(state);
  state->origin_x = origin_x;
  state->origin_y = origin_y;
  // Example at 96 dpi: an origin of 360 gives 360 units, and 192 pixels across or −192 down.
  state->origin_x_units = muldiv(origin_x, state->unit_x, 180);
  state->origin_y_units = muldiv(origin_y, state->unit_y, 180);
  state->origin_x_px = muldiv(origin_x, state->dpi_x, 180);
  state->origin_y_px = -muldiv(origin_y, state->dpi_y, 180);
  if (palette_hook) palette_hook(state);
  return nullptr;
}

void gstate_set_palette_hook(void (*select_palette)(GraphicsState *state)) {
  palette_hook = select_palette;
}

// The state is borrowed, not owned; gstate_free clears it if the block goes.
ErrorBlock *gstate_set_current(GraphicsState *state) {
  current_state = state;
  return nullptr;
}

void gstate_clear_current(GraphicsState *) { current_state = nullptr; }

GraphicsState *gstate_current() { return current_state; }

uint32_t gstate_current_colour() { return current_colour; }

void gstate_remember_colour(uint32_t colour) { current_colour = colour; }

// device = (units − origin units) × dpi / unit + origin pixels. At 96 dpi with origin 0, x 360
// gives 192 and y 180 gives −96.
void gstate_to_device(const GraphicsState *state, int32_t x, int32_t y, int32_t *device_x,
                      int32_t *device_y) {
  *device_x = muldiv_trunc(x - state->origin_x_units, state->dpi_x, state->unit_x) +
              state->origin_x_px;
  *device_y = muldiv_trunc(y - state->origin_y_units, state->dpi_y, -state->unit_y) +
              state->origin_y_px;
}

void gstate_to_units(const GraphicsState *state, int32_t device_x, int32_t device_y, int32_t *x,
                     int32_t *y) {
  *x = muldiv_trunc(device_x - state->origin_x_px, state->unit_x, state->dpi_x) +
       state->origin_x_units;
  *y = muldiv_trunc(device_y - state->origin_y_px, state->unit_y, -state->dpi_y) +
       state->origin_y_units;
}

// Starts from the inverse conversion and steps one unit at a time until the forward conversion
// hits the device point; guard caps the loop at 4096 rounds.
void gstate_to_units_exact(const GraphicsState *state, int32_t device_x, int32_t device_y,
                           int32_t *x, int32_t *y) {
  int32_t ux, uy;
  gstate_to_units(state, device_x, device_y, &ux, &uy);
  // Each axis steps toward its target; once an axis has turned back it has no
  // exact unit (a device finer than the units) and stays where it is.
  bool x_done = false, y_done = false;
  int x_last_step = 0, y_last_step = 0;
  for (int guard = 0; guard < 4096 && !(x_done && y_done); guard++) {
    int32_t dx, dy;
    gstate_to_device(state, ux, uy, &dx, &dy);
    if (!x_done) {
      int step = dx > device_x ? -1 : dx < device_x ? 1 : 0;
      if (step == 0 || step == -x_last_step) x_done = true;
      else { ux += step; x_last_step = step; }
    }
    if (!y_done) {
      // The sign is the opposite of x's, because a larger unit y gives a smaller device y.
      int step = dy > device_y ? 1 : dy < device_y ? -1 : 0;
      if (step == 0 || step == -y_last_step) y_done = true;
      else { uy += step; y_last_step = step; }
    }
  }
  *x = ux;
  *y = uy;
}

#ifdef _WIN32

// The first pen leaves what the DC held in pen_before. Each later pen deletes the previous one,
// which the new select has just taken out of the DC.
int gstate_pen(int style, int width, uint32_t colour, GraphicsState *state) {
  HDC hdc = (HDC)state->hdc;
  HPEN pen = CreatePen(style, width, (COLORREF)colour);
  HGDIOBJ before = SelectObject(hdc, pen);
  if (state->pen_made) DeleteObject((HGDIOBJ)state->pen_made);
  else state->pen_before = before;
  state->pen_made = pen;
  return 0;
}

int gstate_brush(uint32_t colour, GraphicsState *state) {
  HDC hdc = (HDC)state->hdc;
  HBRUSH brush = CreateSolidBrush((COLORREF)colour);
  HGDIOBJ before = SelectObject(hdc, brush);
  if (state->brush_made) DeleteObject((HGDIOBJ)state->brush_made);
  else state->brush_before = before;
  state->brush_made = brush;
  return 0;
}

void gstate_restore(GraphicsState *state) {
  HDC hdc = (HDC)state->hdc;
  // The originals go back before the made objects are deleted, since a selected GDI object must
  // not be deleted. Clearing the fields makes a second call do nothing.
  if (state->brush_before) SelectObject(hdc, (HGDIOBJ)state->brush_before);
  if (state->brush_made) DeleteObject((HGDIOBJ)state->brush_made);
  if (state->pen_before) SelectObject(hdc, (HGDIOBJ)state->pen_before);
  if (state->pen_made) DeleteObject((HGDIOBJ)state->pen_made);
  state->brush_before = state->brush_made = nullptr;
  state->pen_before = state->pen_made = nullptr;
}

// Remembered even with no current state, because gstate_line's end pixel uses it.
int gstate_colour_rgb(uint32_t colour) {
  current_colour = colour;
  if (!current_state) return 0;
  gstate_brush(colour, current_state);
  gstate_pen(PS_SOLID, 0, colour, current_state);
  return 0;
}

int gstate_colour(uint32_t colour_word, int action) {
  if (current_state)
    SetROP2((HDC)current_state->hdc, action == GSTATE_ACTION_XOR ? R2_XORPEN : R2_COPYPEN);
  // Drops the low byte: 0x0000FF00 becomes 0x000000FF, which is red as a COLORREF.
  return gstate_colour_rgb(colour_word >> 8);
}

void gstate_begin_path(GraphicsState *state) { BeginPath((HDC)state->hdc); }

void gstate_move(GraphicsState *state, int32_t x, int32_t y) {
  MoveToEx((HDC)state->hdc, x, y, nullptr);
}

// LineTo leaves the end pixel out; set it so that outlines meet.
void gstate_line(GraphicsState *state, int32_t x, int32_t y) {
  LineTo((HDC)state->hdc, x, y);
  SetPixel((HDC)state->hdc, x, y, (COLORREF)current_colour);
}

void gstate_curve(GraphicsState *state, const int32_t points[6]) {
  POINT p[3];
  for (int i = 0; i < 3; i++) {
    p[i].x = points[2 * i];
    p[i].y = points[2 * i + 1];
  }
  PolyBezierTo((HDC)state->hdc, p, 3);
}

void gstate_end_path(GraphicsState *state) {
  HDC hdc = (HDC)state->hdc;
  CloseFigure(hdc);
  EndPath(hdc);
  // Strokes with the selected pen and fills with the brush under gstate_fill_mode's rule.
  StrokeAndFillPath(hdc);
}

void gstate_fill_mode(GraphicsState *state, int mode) { SetPolyFillMode((HDC)state->hdc, mode); }

#endif
