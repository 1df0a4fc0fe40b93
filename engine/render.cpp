/*
 * Draws a path list on a graphics state's target. pl_render works out one Mapping from the list's
 * bounding box to the requested rectangle, then walks the list's words. Move, line and curve
 * points go through map_point into device coordinates, while colour, path start and path fill
 * entries go straight to the target's callbacks.
 */
#include "engine/render.h"

#include "graphics/units.h"

namespace {

// The box-to-rectangle mapping, then the state's units-to-pixels transform.
struct Mapping {
  const GraphicsState *state;
  int32_t ox, oy, width, height;
  // min_x and min_y are the corner of the list's box, and span_x and span_y are its size.
  // map_point scales an offset from the corner by width over span, so a point on the box's far
  // edge lands at ox + width.
  int32_t min_x, min_y, span_x, span_y;
};

void map_point(const Mapping &m, int32_t x, int32_t y, int32_t *device_x, int32_t *device_y) {
  int32_t x_out = m.ox + muldiv(x - m.min_x, m.width, m.span_x);
  int32_t y_out = m.oy + muldiv(y - m.min_y, m.height, m.span_y);
  gstate_to_device(m.state, x_out, y_out, device_x, device_y);
}

}  // namespace

int pl_render(GraphicsState *state, int32_t ox, int32_t oy, int32_t width, int32_t height,
              const PathList *list, int32_t first_word) {
  if (!state || !list) return 0;
  RenderTarget *target = state->target;
  if (!target) return 0;
  void *context = target->context;

  Mapping m = {state,
               ox,
               oy,
               width,
               height,
               list->min_x,
               list->min_y,
               list->max_x - list->min_x,
               list->max_y - list->min_y};

  target->colour(context, 0);
  target->fill_mode(context, RENDER_FILL_WINDING);

  // Walks raw words: an unknown opcode is skipped one word at a time, and an
  // entry cut short by the word count ends the walk.
  const int32_t *w = list->words;
  int32_t end = list->word_count;
  int32_t pos = first_word < 0 ? 0 : first_word;
  while (pos < end) {
    int32_t op = w[pos];
    // n counts the opcode word together with its operands, which start at pos + 1. An n of 0 marks
    // an opcode the walk does not know.
    int32_t n = pl_entry_words(op);
    if (n == 0) {
      pos++;
      continue;
    }
    if (pos + n > end) break;
    const int32_t *a = w + pos + 1;
    int32_t p[6];
    switch (op) {
      case PL_END:
        return 0;
      case PL_MOVE:
        map_point(m, a[0], a[1], &p[0], &p[1]);
        target->move(context, p[0], p[1]);
        break;
      case PL_LINE:
        map_point(m, a[0], a[1], &p[0], &p[1]);
        target->line(context, p[0], p[1]);
        break;
      case PL_CURVE:
        for (int i = 0; i < 3; i++) map_point(m, a[2 * i], a[2 * i + 1], &p[2 * i], &p[2 * i + 1]);
        target->curve(context, p);
        break;
      case PL_COLOUR:
        target->colour(context, (uint32_t)a[0]);
        break;
      case PL_PATH_START:
        target->begin_path(context);
        break;
      case PL_PATH_FILL:
        target->end_path(context);
        break;
    }
    pos += n;
  }
  return 0;
}
