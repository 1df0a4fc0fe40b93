#include "graphics/gstate.h"

#include "graphics/units.h"
#include "services/memblock.h"

namespace {

GraphicsState *live_head;      // newest live state
GraphicsState *current_state;  // borrowed; null when nothing is drawn
uint32_t current_colour;       // 0x00BBGGRR
void (*palette_hook)(GraphicsState *state);

// (v - from) * b / c + to, the quotient truncated. The two sums are taken in
// 64 bits and clamped like the quotient, so a point beyond 32 bits on either
// side stays beyond every device instead of wrapping round onto it. Exact
// whenever v - from and the result fit 32 bits.
int32_t transform(int32_t v, int32_t from, int32_t b, int32_t c, int32_t to) {
  return units_clamp((int64_t)muldiv_trunc(units_clamp((int64_t)v - from), b, c) + to);
}

}  // namespace

ErrorBlock *gstate_new(GraphicsState **state) {
  GraphicsState *made = nullptr;
  ErrorBlock *e = heap_alloc(&made, (int64_t)sizeof(GraphicsState));
  *state = made;
  if (e) return e;
  made->next = live_head;
  if (live_head) live_head->prev = made;
  live_head = made;
  return nullptr;
}

void gstate_free(GraphicsState *state) {
  if (!state) return;
  if (state->prev)
    state->prev->next = state->next;
  else
    live_head = state->next;
  if (state->next) state->next->prev = state->prev;
  if (current_state == state) current_state = nullptr;
  heap_free(&state);
}

void gstate_init(GraphicsState *state) {
  state->pen_made = state->pen_before = nullptr;
  state->brush_made = state->brush_before = nullptr;
  state->origin_x = state->origin_y = 0;
  state->unit_x = state->unit_y = 180;
  state->dpi_x = units_screen_dpi_x();
  state->dpi_y = units_screen_dpi_y();
}

ErrorBlock *gstate_init_window(GraphicsState *state, int32_t origin_x, int32_t origin_y) {
  gstate_init(state);
  state->origin_x = origin_x;
  state->origin_y = origin_y;
  state->origin_x_units = muldiv(origin_x, state->unit_x, 180);
  state->origin_y_units = muldiv(origin_y, state->unit_y, 180);
  state->origin_x_px = muldiv(origin_x, state->dpi_x, 180);
  state->origin_y_px = -muldiv(origin_y, state->dpi_y, 180);
  if (palette_hook) palette_hook(state);
  return nullptr;
}

void gstate_set_palette_hook(void (*select_palette)(GraphicsState *state)) {
  palette_hook = select_palette;
}

ErrorBlock *gstate_set_current(GraphicsState *state) {
  current_state = state;
  return nullptr;
}

void gstate_clear_current(GraphicsState *) { current_state = nullptr; }

GraphicsState *gstate_current() { return current_state; }

uint32_t gstate_current_colour() { return current_colour; }

void gstate_remember_colour(uint32_t colour) { current_colour = colour; }

ErrorBlock *gstate_begin_recording(RenderTarget *target, GraphicsState **state) {
  ErrorBlock *e = gstate_new(state);
  if (e) return e;
  GraphicsState *s = *state;
  gstate_init(s);
  s->unit_y = -180;
  s->dpi_x = s->dpi_y = 180;
  s->target = target;
  gstate_set_current(s);
  return nullptr;
}

void gstate_end_recording(GraphicsState **state) {
  if (!*state) return;
  gstate_clear_current(*state);
  gstate_free(*state);
  *state = nullptr;
}

void gstate_to_device(const GraphicsState *state, int32_t x, int32_t y, int32_t *device_x,
                      int32_t *device_y) {
  *device_x = transform(x, state->origin_x_units, state->dpi_x, state->unit_x, state->origin_x_px);
  *device_y = transform(y, state->origin_y_units, state->dpi_y, -state->unit_y, state->origin_y_px);
}

void gstate_to_units(const GraphicsState *state, int32_t device_x, int32_t device_y, int32_t *x,
                     int32_t *y) {
  *x = transform(device_x, state->origin_x_px, state->unit_x, state->dpi_x, state->origin_x_units);
  *y = transform(device_y, state->origin_y_px, state->unit_y, -state->dpi_y, state->origin_y_units);
}

void gstate_to_units_exact(const GraphicsState *state, int32_t device_x, int32_t device_y,
                           int32_t *x, int32_t *y) {
  int32_t ux, uy;
  gstate_to_units(state, device_x, device_y, &ux, &uy);
  // Each axis steps toward its target; once an axis has turned back it has no
  // exact unit (a device finer than the units) and stays where it is, as it
  // does at the end of the 32-bit range.
  auto stuck = [](int32_t v, int step) { return step > 0 ? v == INT32_MAX : v == INT32_MIN; };
  bool x_done = false, y_done = false;
  int x_last_step = 0, y_last_step = 0;
  for (int guard = 0; guard < 4096 && !(x_done && y_done); guard++) {
    int32_t dx, dy;
    gstate_to_device(state, ux, uy, &dx, &dy);
    if (!x_done) {
      int step = dx > device_x ? -1 : dx < device_x ? 1 : 0;
      if (step == 0 || step == -x_last_step || stuck(ux, step))
        x_done = true;
      else {
        ux += step;
        x_last_step = step;
      }
    }
    if (!y_done) {
      int step = dy > device_y ? 1 : dy < device_y ? -1 : 0;
      if (step == 0 || step == -y_last_step || stuck(uy, step))
        y_done = true;
      else {
        uy += step;
        y_last_step = step;
      }
    }
  }
  *x = ux;
  *y = uy;
}
