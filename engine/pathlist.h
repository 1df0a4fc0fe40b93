// The vector image in memory: a growable stream of 32-bit words holding
// drawing opcodes and their operands, plus a bounding box. Coordinates are in
// 1/256 pixel of the source bitmap, x to the right and y up from the bottom
// row, so a w x h bitmap spans (0, 0) to (w*256, h*256).
#ifndef ZARIR_ENGINE_PATHLIST_H
#define ZARIR_ENGINE_PATHLIST_H

#include <cstdint>

#include "services/error.h"

enum {
  PL_END = 0,         // no operands; drawing stops here
  PL_MOVE = 1,        // x y: start a figure
  PL_LINE = 2,        // x y
  PL_CURVE = 3,       // x1 y1 x2 y2 x3 y3: cubic Bezier from the current point
  PL_COLOUR = 4,      // colour, second colour (0xBBGGRR00; the second is unused)
  PL_PATH_START = 5,  // begin a filled path
  PL_PATH_FILL = 6,   // close the figure, outline and fill it
};

// A path is filled by the non-zero rule. A PL_MOVE after a path's first
// figure begins a further figure of the same path: a hole, run the other way
// round from the outer one (engine/holes.h).

enum {
  PL_START_WORDS = 512,  // capacity after pl_start, and the growth step
};

struct PathList {
  int32_t word_count;  // words in use
  int32_t capacity;    // words the block can hold
  int32_t *words;      // owned: a MemBlock of at least capacity words
  int32_t min_x;
  int32_t max_x;
  int32_t min_y;
  int32_t max_y;
  int32_t box_empty;  // 1 until the first pl_box_add
};

// A path list belongs to whoever holds its slot: a document's vector image,
// a test's list, a scratch list of one trace. Nothing is shared between
// slots, so two traces (two documents, two threads) each build their own.
//
// Empties the list the slot holds (capacity 512, box empty), making the
// record first when the slot is null, and allocates or resizes its words
// block to 2048 bytes. The slot owns the record and its block. On a memory
// error the slot stays null when the record could not be made; otherwise it
// holds an empty list, which with no block has capacity 0 and asks for a
// block again at the next entry. Callers discard it either way.
ErrorBlock *pl_start(PathList **slot);
// Frees the words block and the record, and sets the slot to null. A null
// slot is left as it is.
ErrorBlock *pl_discard(PathList **slot);

// A list kept inside a record of its own, apart from any slot: the entries
// of one region fitted on a worker thread, appended to the vector image
// later. pl_part_start allocates 512 words (the list is empty, its box
// too); pl_part_empty empties it for reuse, keeping the block;
// pl_part_free frees the block. The appends below work on a part as well.
ErrorBlock *pl_part_start(PathList *part);
void pl_part_empty(PathList *part);
void pl_part_free(PathList *part);
// Appends the part's entries to list and widens list's box by the part's.
// On a memory error the list holds a prefix of the entries.
ErrorBlock *pl_append_part(PathList *list, const PathList *part);

// Widens the bounding box to include (x, y). Appends never touch the box.
void pl_box_add(int32_t x, int32_t y, PathList *list);
// Where the next entry will start: the word count.
int32_t pl_mark(const PathList *list);

// Appends one entry, growing the block by 512 words first where needed. On a
// memory error the list is unchanged.
ErrorBlock *pl_end(PathList *list);
ErrorBlock *pl_move(int32_t x, int32_t y, PathList *list);
ErrorBlock *pl_line(int32_t x, int32_t y, PathList *list);
ErrorBlock *pl_curve(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                     PathList *list);
ErrorBlock *pl_colour(int32_t colour, int32_t second_colour, PathList *list);
ErrorBlock *pl_path_start(PathList *list);
ErrorBlock *pl_path_fill(PathList *list);

// Number of words an entry with this opcode takes, opcode included; 0 for a
// word that is no opcode.
int32_t pl_entry_words(int32_t opcode);

// Walks a list entry by entry from a mark. A list still being traced has no
// PL_END yet, so the walk also stops at the word count.
struct PlCursor {
  const PathList *list;  // borrowed
  int32_t pos;           // word index of the next entry
};

// Returns the opcode of the next entry and points *operands at its operand
// words (inside the list: invalid after the next append). Returns PL_END,
// without advancing, at an explicit PL_END, at the word count, or at an entry
// that would run past the word count.
int32_t pl_read(PlCursor *cursor, const int32_t **operands);

#endif
