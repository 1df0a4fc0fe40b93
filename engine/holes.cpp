#include "engine/holes.h"

#include "services/memblock.h"

namespace {

// Grows a per-region or per-cut array in steps of at least 4 KB, and at
// least its size: a few moves however many regions come.
int64_t growth_step(int64_t bytes) { return bytes > 4096 ? bytes : 4096; }

// Appends the figure fitted[first..word_count) to figures, run the other way
// round: a move to its last point, then each span backwards (a line to the
// span's start; a curve with its controls swapped). The reversed figure has
// the same words as the original, so each span's place is known from its
// place in the original without a second pass.
ErrorBlock *add_reversed(HoleWork *work, const PathList *fitted, int32_t first, int32_t *at) {
  const int32_t *w = fitted->words;
  const int32_t end = fitted->word_count;
  const int32_t words = end - first;
  // A figure is a move and at least one span, each of 3 or 7 words.
  if (words < 6 || w[first] != PL_MOVE) return nullptr;
  if ((int64_t)work->figure_words + words > INT32_MAX) return error_raise(ERR_MEMORY);
  const int64_t bytes = ((int64_t)work->figure_words + words) * 4;
  ErrorBlock *e = memblock_reserve(&work->figures, bytes, growth_step(bytes));
  if (e) return e;
  int32_t *out = work->figures + work->figure_words;
  const int32_t span_words = words - 3;
  int32_t from_x = w[first + 1], from_y = w[first + 2];
  int32_t pos = first + 3;
  while (pos < end) {
    const int32_t op = w[pos];
    const int32_t n = pl_entry_words(op);
    // Only lines and curves follow a fitter's move; anything else ends it.
    if ((op != PL_LINE && op != PL_CURVE) || pos + n > end) break;
    int32_t *o = out + 3 + span_words - (pos - first - 3) - n;
    const int32_t *a = w + pos + 1;
    o[0] = op;
    if (op == PL_LINE) {
      o[1] = from_x;
      o[2] = from_y;
    } else {
      o[1] = a[2];
      o[2] = a[3];
      o[3] = a[0];
      o[4] = a[1];
      o[5] = from_x;
      o[6] = from_y;
    }
    from_x = a[n - 3];
    from_y = a[n - 2];
    pos += n;
  }
  if (pos != end) return nullptr;  // not a figure as the fitter writes them
  out[0] = PL_MOVE;
  out[1] = from_x;
  out[2] = from_y;
  *at = work->figure_words;
  work->figure_words += words;
  return nullptr;
}

}  // namespace

void hole_work_start(HoleWork *work, const BitmapFrame *frame) {
  *work = HoleWork();
  if (!(frame->flags & FRAME_FLAG_ALPHA) || frame->bits > 8) return;
  int32_t count = frame->palette_count;
  if (count > 256) count = 256;
  for (int32_t i = 0; i < count; i++) {
    if (((uint32_t)frame->palette[i] >> 24) < HOLE_OPAQUE_ALPHA) {
      work->transparent[i] = 1;
      work->active = 1;
    }
  }
}

void hole_work_free(HoleWork *work) {
  memblock_free(&work->encloser);
  memblock_free(&work->path);
  memblock_free(&work->figures);
  memblock_free(&work->cuts);
  *work = HoleWork();
}

ErrorBlock *hole_add_region(HoleWork *work, int32_t left, bool inside_left, bool with_path,
                            int32_t *region) {
  const int64_t bytes = ((int64_t)work->region_count + 1) * 4;
  if (work->region_count == INT32_MAX) return error_raise(ERR_MEMORY);
  ErrorBlock *e = memblock_reserve(&work->encloser, bytes, growth_step(bytes));
  if (!e) e = memblock_reserve(&work->path, bytes, growth_step(bytes));
  if (e) return e;
  int32_t encloser = -1;
  if (left >= 0) encloser = inside_left && work->path[left] >= 0 ? left : work->encloser[left];
  const int32_t r = work->region_count++;
  work->encloser[r] = encloser;
  work->path[r] = with_path ? work->path_count++ : -1;
  *region = r;
  return nullptr;
}

ErrorBlock *hole_cut(HoleWork *work, int32_t region, const PathList *fitted, int32_t first) {
  int32_t at = -1;
  const int32_t words = fitted->word_count - first;
  ErrorBlock *e = add_reversed(work, fitted, first, &at);
  if (e || at < 0) return e;
  // Every hole once per encloser, within the allowance. The chain is walked
  // only as far as cuts are allowed, so its length costs no more than they.
  const int64_t allowance = 8 * (int64_t)work->figure_words + HOLE_EXTRA_WORDS;
  for (int32_t r = work->encloser[region]; r >= 0; r = work->encloser[r]) {
    if (work->cut_words + words > allowance) return error_raise(ERR_TOO_MANY_HOLES);
    const int64_t bytes = (work->cut_count + 1) * (int64_t)sizeof(HoleCut);
    if ((e = memblock_reserve(&work->cuts, bytes, growth_step(bytes)))) return e;
    work->cuts[work->cut_count++] = HoleCut{work->path[r], at, words};
    work->cut_words += words;
  }
  return nullptr;
}

ErrorBlock *hole_apply(HoleWork *work, PathList *list) {
  if (work->cut_count == 0) return nullptr;
  const int64_t total = (int64_t)list->word_count + work->cut_words;
  if (total >= INT32_MAX) return error_raise(ERR_MEMORY);
  // The cuts by path, in the order they were made: a counting sort.
  const int32_t paths = work->path_count;
  int64_t *start = nullptr;   // owned: per path, its first cut in sorted; paths + 1 entries
  HoleCut *sorted = nullptr;  // owned: cut_count entries
  int32_t *words = nullptr;   // owned: the new list's words
  ErrorBlock *e = memblock_alloc(&start, ((int64_t)paths + 1) * 8);
  if (!e) e = memblock_alloc(&sorted, work->cut_count * (int64_t)sizeof(HoleCut));
  if (!e) e = memblock_alloc(&words, (total + 1) * 4);
  if (!e) {
    for (int64_t i = 0; i < work->cut_count; i++) start[work->cuts[i].path + 1]++;
    for (int32_t p = 0; p < paths; p++) start[p + 1] += start[p];
    for (int64_t i = 0; i < work->cut_count; i++)
      sorted[start[work->cuts[i].path]++] = work->cuts[i];
    // start[p] is now the end of path p's cuts, and the start of p + 1's.
    const int32_t *w = list->words;
    int64_t out = 0;
    int32_t path = -1;
    for (int32_t pos = 0; pos < list->word_count;) {
      const int32_t op = w[pos];
      int32_t n = pl_entry_words(op);
      if (n == 0 || pos + n > list->word_count) n = 1;  // copied as it is
      if (op == PL_PATH_START) path++;
      if (op == PL_PATH_FILL && path >= 0 && path < paths) {
        for (int64_t c = path == 0 ? 0 : start[path - 1]; c < start[path]; c++) {
          const HoleCut &cut = sorted[c];
          for (int32_t i = 0; i < cut.words; i++) words[out++] = work->figures[cut.first + i];
        }
      }
      for (int32_t i = 0; i < n; i++) words[out++] = w[pos + i];
      pos += n;
    }
    memblock_free(&list->words);
    list->words = words;
    words = nullptr;
    list->word_count = (int32_t)out;
    list->capacity = (int32_t)total + 1;
  }
  memblock_free(&words);
  memblock_free(&sorted);
  memblock_free(&start);
  return e;
}
