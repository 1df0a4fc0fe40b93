// Windows only: what the graphics state does on its device context. The
// portable record and transform are gstate.h's.
#ifndef ZARIR_GRAPHICS_GSTATE_WIN32_H
#define ZARIR_GRAPHICS_GSTATE_WIN32_H

#include <cstdint>

#include "graphics/gstate.h"

// Make a pen or a solid brush and select it; the previous made one is
// deleted, or the one selected before remembered. Return 0.
int gstate_pen(int style, int width, uint32_t colour, GraphicsState *state);
int gstate_brush(uint32_t colour, GraphicsState *state);
// Selects back what was there before and deletes what was made.
void gstate_restore(GraphicsState *state);
// Remembers the colour, then a solid brush and a width-0 pen of it on the
// current state. Returns 0.
int gstate_colour_rgb(uint32_t colour);
// Colour word 0xBBGGRR00: R2_XORPEN for action 3, else R2_COPYPEN, then
// gstate_colour_rgb(word >> 8). Returns 0.
int gstate_colour(uint32_t colour_word, int action);

// The drawing primitives on the state's device context, points in device
// pixels. Failures are ignored, as for every drawing call.
void gstate_begin_path(GraphicsState *state);
void gstate_move(GraphicsState *state, int32_t x, int32_t y);
void gstate_line(GraphicsState *state, int32_t x, int32_t y);  // and its end pixel
void gstate_curve(GraphicsState *state, const int32_t points[6]);
void gstate_end_path(GraphicsState *state);  // close, end, stroke and fill
void gstate_fill_mode(GraphicsState *state, int mode);

// Points the state's target at its own GDI target, which draws on the
// state's device context through the primitives above: a state that draws on
// a window or a GDI metafile device. The colour setting is gstate_colour's
// (copy mode) on this state, whichever state is current.
void gstate_target_gdi(GraphicsState *state);

#endif
