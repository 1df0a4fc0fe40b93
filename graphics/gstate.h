// The graphics state: everything the program draws goes through the current
// one. It holds the device being drawn on, the pen and brush the drawing has
// made, and the transform from toolkit units (1/180 inch, y upward) to the
// device's pixels (y downward).
//
// The record, the list of live states, the transform and the drawing target
// are portable; the operations on a Windows device context (pens, brushes,
// drawing modes and the GDI drawing target) are gstate_win32.h's.
#ifndef ZARIR_GRAPHICS_GSTATE_H
#define ZARIR_GRAPHICS_GSTATE_H

#include <cstdint>

#include "services/error.h"

// A drawing target: the primitives the renderer (engine/render.h) uses, with
// points already in device pixels of the state. Failures are not reported; a
// target that can fail remembers its first error itself.
struct RenderTarget {
  void *context;  // borrowed: the target's own record
  // Colour setting for a colour word 0xBBGGRR00: copy mode, then a solid
  // brush and a width-0 pen of the colour, the previous pair deleted.
  void (*colour)(void *context, uint32_t colour_word);
  void (*fill_mode)(void *context, int32_t mode);
  void (*begin_path)(void *context);
  void (*move)(void *context, int32_t x, int32_t y);
  // A line to the point, then the end pixel set in the current colour.
  void (*line)(void *context, int32_t x, int32_t y);
  void (*curve)(void *context, const int32_t points[6]);
  // Close the figure, end the path, outline and fill it.
  void (*end_path)(void *context);
};

enum {
  GSTATE_FROM_GETDC = 1,    // flags bit 0: the device context came from GetDC
  GSTATE_PAINT_BYTES = 72,  // room for a PAINTSTRUCT on 32- and 64-bit Windows
  GSTATE_ACTION_XOR = 3,    // gstate_colour action that draws with R2_XORPEN
};

struct GraphicsState {
  void *hdc;  // borrowed HDC: the maker gets and releases it
  // A PAINTSTRUCT, filled by BeginPaint when the redraw code made the state
  // from a paint message. Kept as bytes so portable code can hold the record.
  alignas(8) unsigned char paint[GSTATE_PAINT_BYTES];
  void *pen_made;      // owned HPEN made by the last colour or pen setting
  void *pen_before;    // HPEN selected before the first pen was made
  void *brush_made;    // owned HBRUSH made by the last colour or brush setting
  void *brush_before;  // HBRUSH selected before the first brush was made
  int32_t origin_x;    // toolkit units: the point the transform is anchored to
  int32_t origin_y;
  int32_t unit_x;  // source units per inch: 180; the metafile writer's y is -180
  int32_t unit_y;
  int32_t dpi_x;  // device pixels per inch
  int32_t dpi_y;
  uint32_t flags;          // GSTATE_FROM_GETDC
  int32_t clip[4];         // redraw clip box in pixels: left, right, -top, -bottom
  int32_t origin_x_units;  // MulDiv(origin_x, unit_x, 180)
  int32_t origin_y_units;  // MulDiv(origin_y, unit_y, 180)
  int32_t origin_x_px;     // MulDiv(origin_x, dpi_x, 180)
  int32_t origin_y_px;     // -MulDiv(origin_y, dpi_y, 180)
  RenderTarget *target;    // borrowed; null: nothing is drawn
  // The target that draws on hdc itself through GDI, for the target to point
  // at (gstate_target_gdi, Windows only); its context is this state.
  RenderTarget gdi_target;
  GraphicsState *next;  // list of live states, newest first
  GraphicsState *prev;
};

// Allocates a zeroed state at the head of the live list. *state is null when
// no memory could be had, with error 2 (the only failure).
ErrorBlock *gstate_new(GraphicsState **state);
// Takes the state out of the list and frees it. GDI objects are not touched:
// gstate_restore first. A null state is ignored.
void gstate_free(GraphicsState *state);
// For drawing without a window: no pens or brushes, origin 0, 180 units per
// inch, the screen's resolution. The derived origins are left as they are.
void gstate_init(GraphicsState *state);
// As gstate_init with the given origin, then computes the derived origins.
// Always null.
ErrorBlock *gstate_init_window(GraphicsState *state, int32_t origin_x, int32_t origin_y);

// On a palette-based screen of 8 bits per pixel or fewer, the screen-mode
// code selects and realizes its desktop palette in each window state's device
// context through this hook (gstate_init_window calls it when set).
void gstate_set_palette_hook(void (*select_palette)(GraphicsState *state));

// The state all drawing goes to; null when nothing is being drawn.
ErrorBlock *gstate_set_current(GraphicsState *state);
void gstate_clear_current(GraphicsState *state);
GraphicsState *gstate_current();

// The Windows colour value (0x00BBGGRR) last set with a colour setting; line
// drawing sets the end pixel in it.
uint32_t gstate_current_colour();
void gstate_remember_colour(uint32_t colour);

// A state for recording into a file: toolkit units one to one onto the
// target's units with y downward, made current. Error 2 (nothing made) when
// there is no memory. gstate_end_recording clears, frees and nulls *state
// and accepts a null one.
ErrorBlock *gstate_begin_recording(RenderTarget *target, GraphicsState **state);
void gstate_end_recording(GraphicsState **state);

// Toolkit units to device pixels of the state, and back; each product in 64
// bits and each quotient truncated toward zero.
void gstate_to_device(const GraphicsState *state, int32_t x, int32_t y, int32_t *device_x,
                      int32_t *device_y);
void gstate_to_units(const GraphicsState *state, int32_t device_x, int32_t device_y, int32_t *x,
                     int32_t *y);
// Units whose device point is exactly the given one where such units exist.
// On a device finer than the units some pixels are the image of no unit
// value; the search then stops at a neighbour it has already visited.
void gstate_to_units_exact(const GraphicsState *state, int32_t device_x, int32_t device_y,
                           int32_t *x, int32_t *y);

#endif
