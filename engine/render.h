// Drawing the vector image. pl_render walks a path list once and sends each
// region, as one closed path outlined and filled in its colour with the
// non-zero winding rule, to the drawing target of the graphics state it is
// given.
#ifndef ZARIR_ENGINE_RENDER_H
#define ZARIR_ENGINE_RENDER_H

#include <cstdint>

#include "engine/pathlist.h"
#include "graphics/gstate.h"

enum {
  RENDER_FILL_WINDING = 2,  // the Windows WINDING fill mode
};

// Maps the list's bounding box onto the rectangle with corner (ox, oy) and
// the given size in toolkit units of state (a negative height flips the
// picture), and draws the entries from the word first_word to the word count
// on the state's target. first_word is 0 or a mark taken before a PL_COLOUR
// entry. Draws nothing without a state, a target or a list. Returns 0.
int pl_render(GraphicsState *state, int32_t ox, int32_t oy, int32_t width, int32_t height,
              const PathList *list, int32_t first_word);

#endif
