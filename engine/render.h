// Drawing the vector image. pl_render walks a path list once and sends each
// region, as one closed path outlined and filled in its colour with the
// non-zero winding rule, to the drawing target of the current graphics state.
#ifndef ZARIR_ENGINE_RENDER_H
#define ZARIR_ENGINE_RENDER_H

#include <cstdint>

#include "engine/pathlist.h"

enum {
  RENDER_FILL_WINDING = 2,  // the Windows WINDING fill mode
};

// A drawing target: the primitives pl_render uses, with points already in
// device pixels of the current graphics state. Failures are not reported;
// a target that can fail remembers its first error itself.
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

// Maps the list's bounding box onto the rectangle with corner (ox, oy) and
// the given size in toolkit units of the current graphics state (a negative
// height flips the picture), and draws the entries from the word first_word
// to the word count. first_word is 0 or a mark taken before a PL_COLOUR
// entry. Draws nothing without a current state. Returns 0.
int pl_render(int32_t ox, int32_t oy, int32_t width, int32_t height, const PathList *list,
              int32_t first_word);

#ifdef _WIN32
// The target that draws on the graphics state's device context through GDI;
// what a state without a target of its own uses.
extern RenderTarget render_gdi_target;
#endif

#endif
