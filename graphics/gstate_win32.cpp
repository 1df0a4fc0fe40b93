// Windows only: the graphics state's pens, brushes and drawing modes on its
// device context, and the drawing target that draws through GDI.
#include "graphics/gstate_win32.h"

#include <windows.h>

// The new pen is selected before the old made one is deleted, so a selected object is never
// deleted; pen_before is kept only on the first call, so gstate_restore returns to the context's
// original pen.
int gstate_pen(int style, int width, uint32_t colour, GraphicsState *state) {
  HDC hdc = (HDC)state->hdc;
  HPEN pen = CreatePen(style, width, (COLORREF)colour);
  HGDIOBJ before = SelectObject(hdc, pen);
  if (state->pen_made)
    DeleteObject((HGDIOBJ)state->pen_made);
  else
    state->pen_before = before;
  state->pen_made = pen;
  return 0;
}

// As gstate_pen, for a solid brush with brush_before.
int gstate_brush(uint32_t colour, GraphicsState *state) {
  HDC hdc = (HDC)state->hdc;
  HBRUSH brush = CreateSolidBrush((COLORREF)colour);
  HGDIOBJ before = SelectObject(hdc, brush);
  if (state->brush_made)
    DeleteObject((HGDIOBJ)state->brush_made);
  else
    state->brush_before = before;
  state->brush_made = brush;
  return 0;
}

// The originals go back in before the made objects are deleted, since those stay selected until
// then; the fields are nulled so a second call does nothing.
void gstate_restore(GraphicsState *state) {
  HDC hdc = (HDC)state->hdc;
  if (state->brush_before) SelectObject(hdc, (HGDIOBJ)state->brush_before);
  if (state->brush_made) DeleteObject((HGDIOBJ)state->brush_made);
  if (state->pen_before) SelectObject(hdc, (HGDIOBJ)state->pen_before);
  if (state->pen_made) DeleteObject((HGDIOBJ)state->pen_made);
  state->brush_before = state->brush_made = nullptr;
  state->pen_before = state->pen_made = nullptr;
}

// The colour is remembered even with no current state, so a later line end pixel still uses it.
int gstate_colour_rgb(uint32_t colour) {
  gstate_remember_colour(colour);
  GraphicsState *state = gstate_current();
  if (!state) return 0;
  gstate_brush(colour, state);
  gstate_pen(PS_SOLID, 0, colour, state);
  return 0;
}

// Copy or XOR mode is set only when a state is current. A word of 0x00FF0000 shifts to 0x0000FF00,
// full green in 0x00BBGGRR.
int gstate_colour(uint32_t colour_word, int action) {
  if (GraphicsState *state = gstate_current())
    SetROP2((HDC)state->hdc, action == GSTATE_ACTION_XOR ? R2_XORPEN : R2_COPYPEN);
  return gstate_colour_rgb(colour_word >> 8);
}

void gstate_begin_path(GraphicsState *state) { BeginPath((HDC)state->hdc); }

void gstate_move(GraphicsState *state, int32_t x, int32_t y) {
  MoveToEx((HDC)state->hdc, x, y, nullptr);
}

// LineTo leaves the end pixel out; set it so that outlines meet.
void gstate_line(GraphicsState *state, int32_t x, int32_t y) {
  LineTo((HDC)state->hdc, x, y);
  // The pixel takes the remembered colour, not the selected pen's, so a pen set directly by
  // gstate_pen can differ from it.
  SetPixel((HDC)state->hdc, x, y, (COLORREF)gstate_current_colour());
}

void gstate_curve(GraphicsState *state, const int32_t points[6]) {
  // The six values are three x, y pairs: two control points and the end; the curve starts at the
  // current position.
  POINT p[3];
  for (int i = 0; i < 3; i++) {
    p[i].x = points[2 * i];
    p[i].y = points[2 * i + 1];
  }
  PolyBezierTo((HDC)state->hdc, p, 3);
}

// StrokeAndFillPath uses the selected pen, brush and fill mode.
void gstate_end_path(GraphicsState *state) {
  HDC hdc = (HDC)state->hdc;
  CloseFigure(hdc);
  EndPath(hdc);
  StrokeAndFillPath(hdc);
}

void gstate_fill_mode(GraphicsState *state, int mode) { SetPolyFillMode((HDC)state->hdc, mode); }

namespace {

GraphicsState *gdi_state(void *context) { return static_cast<GraphicsState *>(context); }

// Unlike gstate_colour, this acts on its own context state rather than the current one, always in
// copy mode.
void gdi_colour(void *context, uint32_t colour_word) {
  GraphicsState *state = gdi_state(context);
  uint32_t colour = colour_word >> 8;
  SetROP2((HDC)state->hdc, R2_COPYPEN);
  gstate_remember_colour(colour);
  gstate_brush(colour, state);
  gstate_pen(PS_SOLID, 0, colour, state);
}
void gdi_fill_mode(void *c, int32_t mode) { gstate_fill_mode(gdi_state(c), mode); }
void gdi_begin_path(void *c) { gstate_begin_path(gdi_state(c)); }
void gdi_move(void *c, int32_t x, int32_t y) { gstate_move(gdi_state(c), x, y); }
void gdi_line(void *c, int32_t x, int32_t y) { gstate_line(gdi_state(c), x, y); }
void gdi_curve(void *c, const int32_t points[6]) { gstate_curve(gdi_state(c), points); }
void gdi_end_path(void *c) { gstate_end_path(gdi_state(c)); }

}  // namespace

// The target lives inside the state, so it is valid only as long as the state is.
void gstate_target_gdi(GraphicsState *state) {
  state->gdi_target = RenderTarget{state,    gdi_colour, gdi_fill_mode, gdi_begin_path,
                                   gdi_move, gdi_line,   gdi_curve,     gdi_end_path};
  state->target = &state->gdi_target;
}
