// Transparent regions. A region whose palette entry is less than half opaque
// (FRAME_FLAG_ALPHA, alpha below 128) gets no path of its own; its outline
// is cut as a hole out of the path of every region whose outer outline
// encloses it, so nothing is painted there whatever was traced around it.
//
// The paths are painted in the order the regions are found and a path is a
// region's outer outline, so an enclosing region paints over everything
// inside it. Its hole is a further figure in its path, after the outer one,
// running the other way round: filled by the non-zero rule, every point of
// the hole is wound once each way, and stays unpainted.
//
// Which paths enclose a transparent region T is found as the regions come,
// in scan order, from the region Q of the pixel left of T's first pixel p
// (none at the left edge). An outline around p but not around that pixel
// runs between the two, so it is T's own or Q's: the enclosers of T are
// those of Q, plus Q itself when T lies inside Q's outer outline (the
// boundary between them is one of Q's holes). Each region keeps a link to
// its nearest enclosing region with a path, and T's enclosers are that
// chain.
#ifndef ZARIR_ENGINE_HOLES_H
#define ZARIR_ENGINE_HOLES_H

#include <cstdint>

#include "engine/pathlist.h"
#include "graphics/bitmap.h"
#include "services/error.h"

enum {
  ERR_TOO_MANY_HOLES = 518,  // {EHOLES} the holes would pass their allowance
};

enum {
  // Entries of alpha below this are transparent, as the colour reduction
  // has it.
  HOLE_OPAQUE_ALPHA = 128,
  // What the cut holes may add to a list at most, in words, beyond eight
  // times the transparent regions' own outlines: a picture of many holes
  // inside deep nesting (every hole copied into every ring around it) is
  // refused rather than allowed to grow without end. 2^22 words is 16 MB.
  HOLE_EXTRA_WORDS = 1 << 22,
};

// One hole in one path: words of HoleWork.figures.
struct HoleCut {
  int32_t path;   // the path it goes into, numbered from 0 in list order
  int32_t first;  // its first word in figures
  int32_t words;
};

// A trace's record of its transparent regions, owned by the trace and freed
// by hole_work_free. Start it zero-filled and set it up with hole_work_start.
struct HoleWork {
  int32_t active;            // 1 when the frame has a transparent entry
  uint8_t transparent[256];  // per palette index: 1 when transparent
  int32_t *encloser;         // owned MemBlock, per region: the nearest
                             // enclosing region with a path, or -1
  int32_t *path;             // owned MemBlock, per region: its path number or -1
  int32_t region_count;      // entries in use in both
  int32_t path_count;        // paths numbered so far
  int32_t *figures;          // owned MemBlock: the holes' figures, reversed, back to back
  int32_t figure_words;      // words in use in figures
  HoleCut *cuts;             // owned MemBlock of cut_count entries
  int64_t cut_count;
  int64_t cut_words;  // the words all cuts add to the list
};

// Empties work and notes which of the frame's palette entries are
// transparent. Without FRAME_FLAG_ALPHA, or more than 8 bits per pixel, none
// is and the record stays inactive: the trace then does what it always did.
void hole_work_start(HoleWork *work, const BitmapFrame *frame);
void hole_work_free(HoleWork *work);

inline bool hole_transparent(const HoleWork *work, int32_t index) {
  return work->transparent[index & 255] != 0;
}

// Numbers the next region found: left is the region of the pixel left of its
// first pixel, or -1 at the left edge; inside_left whether it lies inside
// left's outer outline; with_path whether it has a path of its own (counted
// in order, so the number matches its place in the list). *region receives
// its number. Error 2 for memory, nothing then numbered.
ErrorBlock *hole_add_region(HoleWork *work, int32_t left, bool inside_left, bool with_path,
                            int32_t *region);

// Cuts the figure in fitted from word first to its word count (a PL_MOVE and
// its lines and curves, the outline of transparent region region) out of the
// path of every region enclosing it. Error 2 for memory; ERR_TOO_MANY_HOLES
// when the holes would pass their allowance.
ErrorBlock *hole_cut(HoleWork *work, int32_t region, const PathList *fitted, int32_t first);

// Puts every cut into its path in list, before the path's PL_PATH_FILL, in
// the order the holes were found. A list whose paths are numbered as
// hole_add_region numbered them. Error 2 for memory, the list then as it was.
ErrorBlock *hole_apply(HoleWork *work, PathList *list);

#endif
