// The outline that follows the pointer while the user drags: a dotted box
// (type 5) or the split bar of a split window (type 8). All drawing inverts
// pixels, so drawing the same outline twice removes it.
//
// Owned here: the drag state (one drag box at a time for the program).
#ifndef ZARIR_TOOLKIT_GADGETS_DRAGBOX_H
#define ZARIR_TOOLKIT_GADGETS_DRAGBOX_H

#include <windows.h>

#include <cstdint>

#include "services/error.h"

enum { DRAG_MOVE_WINDOW = 1, DRAG_BOX = 5, DRAG_SPLIT_BAR = 8 };

// The box is in toolkit units, screen coordinates: (x0, y0) the lower left
// corner, (x1, y1) the upper right. The parent box is kept, not used.
struct DragBlock {
  HWND window;
  int32_t type;
  int32_t x0, y0, x1, y1;
  int32_t parent[4];
};

// Every operation returns the first failing system call of its drawing (the
// device context is put back and the drawing objects deleted all the same).
//
// Starts a drag box at the pointer's position and draws it. When the pointer
// or the box cannot be placed, no drag starts.
ErrorBlock *dragbox_start(const DragBlock *block);
// Moves the outline to (x, y), client pixels of the drag window.
ErrorBlock *dragbox_move(int32_t x, int32_t y);
// Removes the outline. When box (four words x0, y0, x1, y1) is given it gets
// the box given at the start, or for a split bar the bar moved by the pointer;
// the drag ends also when the drawing failed.
ErrorBlock *dragbox_end(int32_t *box);
// Draws the outline once when window is the drag window (around scrolling).
ErrorBlock *dragbox_toggle(HWND window);
// Around a redraw of the drag window: draws the outline once before (after =
// false) and once after, resetting the device context's mapping first.
ErrorBlock *dragbox_around_redraw(HWND window, HDC dc, bool after);
// The drag window, or null when no drag box shows.
HWND dragbox_window();

#endif
