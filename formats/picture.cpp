/*
 * Goes from a file to the frame a trace reads: picture_load reads the picture, then picture_reduce
 * makes a palette-reduced copy only when quantise_needed says the frame cannot be traced as it is.
 * Which of the two the trace reads is recorded in facts->reduced. The speckle, outline and text
 * helpers all branch on that flag. On a failure the bitmaps made here are freed, so a caller gets
 * either both results or none.
 */
#include "formats/picture.h"

#include <cstdio>
#include <cstring>

#include "engine/smallregions.h"
#include "formats/svg.h"
#include "services/memblock.h"

ErrorBlock *picture_reduce(const BitmapImage *as_read, int32_t colours, BitmapImage **traced,
                           PictureFacts *facts) {
  const BitmapFrame *frame = &as_read->image.frame;
  // No copy is needed: *traced is not touched, so the caller's empty slot stays null and the trace
  // reads as_read.
  if (!quantise_needed(frame)) {
    facts->reduced = 0;
    facts->colours_asked = colours;
    facts->reduction = QuantiseResult{};
    return nullptr;
  }
  BitmapImage *copy = nullptr;
  QuantiseResult result = {};
  ErrorBlock *e = bitmap_new(&copy);
  if (!e) {
    // The record as the reader made it, with the reduced frame in it.
    memcpy(copy->image.format_name, as_read->image.format_name, sizeof copy->image.format_name);
    copy->image_count = as_read->image_count;
    copy->image.frame_count = as_read->image.frame_count;
    e = quantise_frame(frame, colours, &copy->image.frame, &result);
  }
  // A failed quantise frees the whole copy, so *traced is never set and facts keep their earlier
  // values.
  if (e) {
    bitmap_free(&copy);
    return e;
  }
  *traced = copy;
  facts->reduced = 1;
  facts->colours_asked = colours;
  facts->reduction = result;
  return nullptr;
}

ErrorBlock *picture_load(const char *path, uint32_t flags, int32_t colours, BitmapImage **as_read,
                         BitmapImage **traced, PictureFacts *facts) {
  memset(facts, 0, sizeof *facts);
  ErrorBlock *e = bitmap_new(as_read);
  if (!e)
    e = flags & PICTURE_AS_GIVEN ? image_read_as_given(path, as_read, &facts->file)
                                 : image_read(path, as_read, &facts->file);
  if (!e) e = picture_reduce(*as_read, colours, traced, facts);
  // picture_reduce never sets *traced on failure, so only *as_read needs freeing here.
  if (e) {
    // A reader may leave a partly filled frame: nothing of it is kept.
    bitmap_free(as_read);
    memset(facts, 0, sizeof *facts);
    return e;
  }
  facts->read = (*as_read)->image.frame;
  // facts keeps the frame's fields but no pointer into pixels owned by *as_read.
  facts->read.pixels = nullptr;
  return nullptr;
}

int32_t picture_speckle_px(int32_t setting, int32_t reduced) {
  // An explicit setting wins even for a reduced picture: 5 stays 5, while automatic gives 24
  // reduced or 0 otherwise.
  if (setting != PICTURE_SPECKLE_AUTOMATIC) return setting;
  return reduced ? PICTURE_REDUCED_SPECKLE_PX : 0;
}

ErrorBlock *picture_merge_specks(BitmapFrame *traced, int32_t setting, int32_t reduced) {
  int32_t px = picture_speckle_px(setting, reduced);
  return reduced ? speckle_merge_nearest(traced, px) : speckle_merge(traced, px);
}

void picture_colours_text(const ImageFacts *file, const BitmapFrame *read, char *text,
                          int32_t size) {
  if (size <= 0) return;
  int32_t depth = file->palette ? file->sample_bits : read->bits;
  const char *alpha = read->flags & FRAME_FLAG_ALPHA ? ", some transparent" : "";
  // A palette file with sample_bits 4 gives "16", while a 24-bit frame gives "16 million".
  if (depth <= 8)
    snprintf(text, (size_t)size, "%d%s", 1 << depth, alpha);
  else
    snprintf(text, (size_t)size, "%s%s", read->bits == 16 ? "32 thousand" : "16 million", alpha);
}

void picture_traced_text(const PictureFacts *facts, char *text, int32_t size) {
  if (size <= 0) return;
  if (!facts->reduced) {
    snprintf(text, (size_t)size, "%d, the picture's own", (int)facts->read.palette_count);
    return;
  }
  const QuantiseResult &r = facts->reduction;
  snprintf(text, (size_t)size, "%d%s%s", (int)r.colours,
           r.own_colours                                ? ", the picture's own"
           : facts->colours_asked == QUANTISE_AUTOMATIC ? ", chosen to keep the picture close"
                                                        : ", as asked",
           r.transparent ? ", and transparent" : "");
}

uint32_t picture_svg_outline(const PictureFacts *facts, int32_t exact) {
  if (exact) return SVG_NO_OUTLINE;
  // An exact trace takes no outline, whatever the picture was.
  return facts->reduced && !facts->reduction.transparent ? SVG_WIDE_OUTLINE : 0;
}
