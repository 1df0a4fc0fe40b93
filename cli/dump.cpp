/*
 * Walks the words in order and prints each entry by its opcode with its operands, so even a
 * malformed list dumps without reading past word_count.
 */
#include "cli/dump.h"

bool dump_pathlist(FILE *out, const PathList *list) {
  fprintf(out, "PATHLIST words=%d box=%d %d %d %d\n", (int)list->word_count, (int)list->min_x,
          (int)list->min_y, (int)list->max_x, (int)list->max_y);
  const int32_t *w = list->words;
  int32_t pos = 0;
  while (pos < list->word_count) {
    int32_t op = w[pos];
    int32_t n = pl_entry_words(op);
    // A word with no entry length, or an entry that would run past word_count, is printed alone,
    // and the scan steps on by one word.
    if (n == 0 || pos + n > list->word_count) {
      fprintf(out, "WORD %d\n", (int)op);
      pos++;
      continue;
    }
    const int32_t *a = w + pos + 1;
    switch (op) {
      case PL_END:
        fputs("END\n", out);
        break;
      case PL_MOVE:
        fprintf(out, "MOVE %d %d\n", (int)a[0], (int)a[1]);
        break;
      case PL_LINE:
        fprintf(out, "LINE %d %d\n", (int)a[0], (int)a[1]);
        break;
      case PL_CURVE:
        fprintf(out, "CURVE %d %d %d %d %d %d\n", (int)a[0], (int)a[1], (int)a[2], (int)a[3],
                (int)a[4], (int)a[5]);
        break;
      case PL_COLOUR:
        fprintf(out, "COLOUR %d %d\n", (int)a[0], (int)a[1]);
        break;
      case PL_PATH_START:
        fputs("PATH_START\n", out);
        break;
      case PL_PATH_FILL:
        fputs("PATH_FILL\n", out);
        break;
    }
    pos += n;
  }
  // A stream's error indicator stays set, so this one check covers every write above.
  return ferror(out) == 0;
}
