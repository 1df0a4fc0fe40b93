#include "engine/pathlist.h"

#include "services/memblock.h"

namespace {

const int32_t START_BYTES = PL_START_WORDS * 4;

// Makes room for an entry of the given length. The comparisons are the ones
// the list has always used: a one-word entry grows at a full block, a longer
// one already when its words would reach the capacity.
ErrorBlock *room_for(PathList *list, int32_t entry_words) {
  int32_t needed = entry_words == 1 ? list->word_count : list->word_count + entry_words;
  if (needed < list->capacity) return nullptr;
  ErrorBlock *e = memblock_extend(&list->words, (int64_t)list->capacity * 4 + START_BYTES);
  if (e) return e;
  list->capacity += PL_START_WORDS;
  return nullptr;
}

ErrorBlock *append(PathList *list, const int32_t *entry, int32_t n) {
  ErrorBlock *e = room_for(list, n);
  if (e) return e;
  for (int32_t i = 0; i < n; i++) list->words[list->word_count + i] = entry[i];
  list->word_count += n;
  return nullptr;
}

}  // namespace

ErrorBlock *pl_start(PathList **slot) {
  if (!*slot) {
    // Zero-filled: no words block yet, and an empty box.
    ErrorBlock *e = memblock_alloc(slot, (int64_t)sizeof(PathList));
    if (e) return e;
  }
  PathList *list = *slot;
  list->word_count = 0;
  list->capacity = PL_START_WORDS;
  list->box_empty = 1;
  ErrorBlock *e = memblock_extend(&list->words, START_BYTES);
  // Refused, a list that has no block has room for nothing, so the next
  // entry asks for a block again; one that kept its old, larger block keeps
  // room for 512 words as usual.
  if (e && !list->words) list->capacity = 0;
  return e;
}

ErrorBlock *pl_part_start(PathList *part) {
  part->word_count = 0;
  part->capacity = PL_START_WORDS;
  part->box_empty = 1;
  part->min_x = part->max_x = part->min_y = part->max_y = 0;
  part->words = nullptr;
  ErrorBlock *e = memblock_alloc(&part->words, START_BYTES);
  if (e) part->capacity = 0;
  return e;
}

void pl_part_empty(PathList *part) {
  part->word_count = 0;
  part->box_empty = 1;
}

void pl_part_free(PathList *part) {
  memblock_free(&part->words);
  part->capacity = 0;
  part->word_count = 0;
}

ErrorBlock *pl_append_part(PathList *list, const PathList *part) {
  // Entry by entry, so the list grows exactly as the single appends would.
  for (int32_t pos = 0; pos < part->word_count;) {
    int32_t n = pl_entry_words(part->words[pos]);
    if (n == 0 || pos + n > part->word_count) n = part->word_count - pos;
    ErrorBlock *e = append(list, part->words + pos, n);
    if (e) return e;
    pos += n;
  }
  if (!part->box_empty) {
    pl_box_add(part->max_x, part->max_y, list);
    pl_box_add(part->min_x, part->min_y, list);
  }
  return nullptr;
}

ErrorBlock *pl_discard(PathList **slot) {
  if (!*slot) return nullptr;
  memblock_free(&(*slot)->words);
  return memblock_free(slot);
}

void pl_box_add(int32_t x, int32_t y, PathList *list) {
  if (list->box_empty) {
    list->min_x = list->max_x = x;
    list->min_y = list->max_y = y;
    list->box_empty = 0;
    return;
  }
  if (x < list->min_x) list->min_x = x;
  if (x > list->max_x) list->max_x = x;
  if (y < list->min_y) list->min_y = y;
  if (y > list->max_y) list->max_y = y;
}

int32_t pl_mark(const PathList *list) { return list->word_count; }

ErrorBlock *pl_end(PathList *list) {
  const int32_t entry[] = {PL_END};
  return append(list, entry, 1);
}

ErrorBlock *pl_move(int32_t x, int32_t y, PathList *list) {
  const int32_t entry[] = {PL_MOVE, x, y};
  return append(list, entry, 3);
}

ErrorBlock *pl_line(int32_t x, int32_t y, PathList *list) {
  const int32_t entry[] = {PL_LINE, x, y};
  return append(list, entry, 3);
}

ErrorBlock *pl_curve(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                     PathList *list) {
  const int32_t entry[] = {PL_CURVE, x1, y1, x2, y2, x3, y3};
  return append(list, entry, 7);
}

ErrorBlock *pl_colour(int32_t colour, int32_t second_colour, PathList *list) {
  const int32_t entry[] = {PL_COLOUR, colour, second_colour};
  return append(list, entry, 3);
}

ErrorBlock *pl_path_start(PathList *list) {
  const int32_t entry[] = {PL_PATH_START};
  return append(list, entry, 1);
}

ErrorBlock *pl_path_fill(PathList *list) {
  const int32_t entry[] = {PL_PATH_FILL};
  return append(list, entry, 1);
}

int32_t pl_entry_words(int32_t opcode) {
  switch (opcode) {
    case PL_END:
    case PL_PATH_START:
    case PL_PATH_FILL:
      return 1;
    case PL_MOVE:
    case PL_LINE:
    case PL_COLOUR:
      return 3;
    case PL_CURVE:
      return 7;
    default:
      return 0;
  }
}

int32_t pl_read(PlCursor *cursor, const int32_t **operands) {
  const PathList *list = cursor->list;
  if (cursor->pos >= list->word_count) return PL_END;
  int32_t op = list->words[cursor->pos];
  int32_t n = pl_entry_words(op);
  if (n == 0 || op == PL_END || cursor->pos + n > list->word_count) return PL_END;
  *operands = list->words + cursor->pos + 1;
  cursor->pos += n;
  return op;
}
