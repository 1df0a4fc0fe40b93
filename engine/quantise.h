// Colour reduction before a trace: a picture of more than 8 bits per pixel,
// or one whose palette has partly transparent entries, becomes an 8-bit
// palette picture the trace reads as any other. No dithering: a dithered
// picture would trace into specks.
//
// Deterministic: only integer arithmetic and IEEE double + - * / (exactly
// rounded on every platform), so the same picture gives the same bytes on
// Linux and Windows.
#ifndef ZARIR_ENGINE_QUANTISE_H
#define ZARIR_ENGINE_QUANTISE_H

#include <cstdint>

#include "graphics/bitmap.h"
#include "services/error.h"

enum {
  QUANTISE_AUTOMATIC = 0,  // the colour count chosen from the picture
  QUANTISE_COLOURS_MIN = 2,
  QUANTISE_COLOURS_MAX = 256,
  // A pixel with an alpha below this is transparent; from it up, opaque.
  QUANTISE_OPAQUE_ALPHA = 128,
  // The transparent entry's colour: white with alpha 0, so that a reader
  // that ignores alpha paints it as the page it lies on.
  QUANTISE_TRANSPARENT_ENTRY = 0x00FFFFFF,
};

struct QuantiseResult {
  int32_t colours;      // opaque palette entries, 1 to 256 (0: every pixel transparent)
  int32_t transparent;  // 1 when the entry after the opaque ones is the transparent one
  int32_t own_colours;  // 1 when the opaque entries are exactly the picture's own colours
};

// Whether the trace needs the frame reduced first: more than 8 bits per
// pixel, or a palette (with FRAME_FLAG_ALPHA) holding an entry that is
// neither opaque (255) nor transparent (0). A palette frame of opaque and
// fully transparent entries is traced as it is, its colours untouched.
bool quantise_needed(const BitmapFrame *frame);

// Reduces source (any depth, with or without FRAME_FLAG_ALPHA) into reduced,
// an 8-bit frame of the same size and resolution whose pixels field must be
// empty. colours is 2 to 256, or QUANTISE_AUTOMATIC. A picture with no more
// opaque colours than that (for QUANTISE_AUTOMATIC: than 256) keeps exactly
// its own colours; otherwise the palette is chosen by Wu's variance cuts
// refined by k-means, and every pixel takes its nearest entry. Transparent
// pixels (alpha below QUANTISE_OPAQUE_ALPHA) share one last entry of alpha 0,
// and the result then has FRAME_FLAG_ALPHA with every opaque entry's alpha
// 255; without transparent pixels the palette is plain 0x00RRGGBB. result
// (may be null) says what was done. Error 2 for memory; reduced then has no
// pixel block.
ErrorBlock *quantise_frame(const BitmapFrame *source, int32_t colours, BitmapFrame *reduced,
                           QuantiseResult *result);

// Reduces the picture's frame in place when quantise_needed says the trace
// cannot read it as it is, as the programs do before a trace. *reduced says
// whether it was; on an error the picture is unchanged.
ErrorBlock *quantise_image(BitmapImage *image, int32_t colours, QuantiseResult *result,
                           bool *reduced);

// The speckle size (speckle_merge_nearest) for a picture reduced from true
// colour when none is asked for: its specks join the neighbour nearest in
// colour (measured: docs/truecolour.md).
const int32_t QUANTISE_SPECKLE_PX = 32;

#endif
