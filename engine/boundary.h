// Boundary following: walks clockwise around one region of equal palette
// index, stepping between 8-neighbouring pixels (a Moore-neighbour sweep),
// and appends the lower-left corner of every pixel it passes to the trace's
// outline.
#ifndef ZARIR_ENGINE_BOUNDARY_H
#define ZARIR_ENGINE_BOUNDARY_H

#include <cstdint>

#include "engine/tracework.h"
#include "services/error.h"

// Follows the region of palette index k from its first pixel in scan order
// (x, y): the highest row, leftmost within it. The caller has reset the
// outline and added the start point; every further point is appended, up to
// and including the return to the start pixel. Error 2 when the outline
// cannot grow; the outline then holds the points so far.
ErrorBlock *follow_boundary(TraceWork *work, int32_t x, int32_t y, int32_t k);

#endif
