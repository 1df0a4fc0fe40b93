// Start-up, the main window, its two panes and the divider between them.
#include <clocale>
#include <cstdio>

#include "app/app.h"
#include "engine/render.h"
#include "graphics/draw.h"
#include "graphics/units.h"
#include "services/filetype.h"
#include "services/text.h"
#include "toolkit/broadcast.h"
#include "toolkit/gadgets/coords.h"
#include "toolkit/gadgets/dragbox.h"
#include "toolkit/gadgets/paint.h"
#include "toolkit/gadgets/pointer.h"
#include "toolkit/gadgets/template.h"
#include "toolkit/gadgets/winops.h"
#include "toolkit/keys.h"
#include "toolkit/menu.h"
#include "toolkit/press.h"
#include "toolkit/redraw.h"
#include "toolkit/scroll.h"
#include "toolkit/task.h"

AppState app;

namespace {

ErrorBlock *quit_message(MessageBlock *, int32_t *) {
  service_broadcast(SERVICE_APP_EXIT, 0, 0);
  ExitProcess(0);
}

ErrorBlock *close_main(HWND window, intptr_t) {
  if (app.tracing) return nullptr;
  bool go_on;
  ErrorBlock *e = app_confirm_discard(window, &go_on);
  if (go_on) task_quit(0);
  return e;
}

// Dropped files: pictures are loaded like Open Bitmap, anything else
// declined. A drop during a trace is declined as well: the trace owns the
// picture.
ErrorBlock *drop_query(const char *, int32_t type, PointerBlock *, intptr_t, int32_t *claimed) {
  *claimed = app_is_picture_type(type) && !app.tracing;
  return nullptr;
}

ErrorBlock *drop_load(const char *path, int32_t, intptr_t, int32_t) {
  bool go_on;
  if (ErrorBlock *e = app_confirm_discard(app.main, &go_on)) return e;
  return go_on ? load_bitmap(path) : nullptr;
}

ErrorBlock *drop_done(intptr_t) { return nullptr; }

ErrorBlock *register_drops(HWND window) {
  if (ErrorBlock *e = register_drop_query(window, 0, drop_query)) return e;
  if (ErrorBlock *e = register_drop_load(window, 0, drop_load)) return e;
  return register_drop_done(window, 0, drop_done);
}

// The keys of the main window and its panes. Commands: Ctrl+O, Ctrl+S and
// Ctrl+T, as the menus show them; the arrow keys, Page Up, Page Down, Home
// and End scroll the pane that has the focus, or the one last clicked when
// the main window has it.
struct KeyCommand {
  int32_t code;
  int32_t command;
};
const KeyCommand key_commands[] = {
    {'O' | KEY_VIRTUAL | KEY_CTRL, CMD_OPEN_BITMAP},
    {'S' | KEY_VIRTUAL | KEY_CTRL, CMD_SAVE_VECTOR},
    {'T' | KEY_VIRTUAL | KEY_CTRL, CMD_DO_ZARIR},
};
struct KeyScroll {
  int32_t key;
  UINT message;
  WPARAM code;
};
const KeyScroll key_scrolls[] = {
    {VK_UP, WM_VSCROLL, SB_LINEUP},    {VK_DOWN, WM_VSCROLL, SB_LINEDOWN},
    {VK_PRIOR, WM_VSCROLL, SB_PAGEUP}, {VK_NEXT, WM_VSCROLL, SB_PAGEDOWN},
    {VK_HOME, WM_VSCROLL, SB_TOP},     {VK_END, WM_VSCROLL, SB_BOTTOM},
    {VK_LEFT, WM_HSCROLL, SB_LINEUP},  {VK_RIGHT, WM_HSCROLL, SB_LINEDOWN},
};

ErrorBlock *main_key(HWND window, intptr_t, int32_t, int32_t *code) {
  if (app.tracing) return nullptr;
  for (const KeyCommand &k : key_commands) {
    if (*code != k.code) continue;
    *code = -1;
    const int32_t path[] = {0, k.command, -1};
    return tracer_menu_select(path, app.main);
  }
  // Plain keys only (Shift allowed): Ctrl and Alt combinations are others'.
  if (!(*code & KEY_VIRTUAL) || (*code & (KEY_CTRL | KEY_ALT | KEY_WIN))) return nullptr;
  int32_t key = *code & 0xFFFF;
  HWND pane = window == app.bitmap_pane || window == app.vector_pane ? window : app.key_pane;
  if (!pane) pane = app.bitmap_pane;
  for (const KeyScroll &k : key_scrolls) {
    if (key != k.key) continue;
    *code = -1;
    SendMessageA(pane, k.message, k.code, 0);
    return nullptr;
  }
  return nullptr;
}

// A click in a pane gives it the keyboard, for the scrolling keys.
ErrorBlock *pane_click(HWND window, intptr_t, PointerBlock *) {
  app.key_pane = window;
  if (GetFocus() != window) SetFocus(window);
  return nullptr;
}

// The divider is the main window's own client area between the panes.
bool over_divider(HWND main) {
  POINT at;
  GetCursorPos(&at);
  ScreenToClient(main, &at);
  RECT client;
  GetClientRect(main, &client);
  if (!PtInRect(&client, at)) return false;
  return ChildWindowFromPointEx(main, at, CWP_SKIPINVISIBLE) == main;
}

ErrorBlock *main_cursor(HWND window, intptr_t, PointerBlock *, intptr_t *result) {
  if (!over_divider(window)) return nullptr;
  *result = 1;
  return pointer_set(POINTER_PROGRAM, "splith", nullptr);
}

ErrorBlock *main_click(HWND window, intptr_t, PointerBlock *pointer) {
  if (pointer->buttons != BUTTON_DRAG_LEFT || app.tracing) return nullptr;
  WindowState state;
  if (ErrorBlock *e = window_get_state(window, &state)) return e;
  DragBlock drag = {};
  drag.window = window;
  drag.type = DRAG_SPLIT_BAR;
  drag.x0 = drag.x1 = pointer->x;
  drag.y0 = state.y0;
  drag.y1 = state.y1;
  drag.parent[0] = state.x0;
  drag.parent[1] = state.y0;
  drag.parent[2] = state.x1;
  drag.parent[3] = state.y1;
  if (ErrorBlock *e = drag_start(&drag)) return e;
  drag_on_end((intptr_t)window, 0, divider_drag_end);
  return nullptr;
}

// Opens a pane over a box of the main window in pixels, keeping its scroll
// offsets and its place in the stacking order.
ErrorBlock *open_pane(HWND pane, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  WindowState state;
  if (ErrorBlock *e = window_get_state(pane, &state)) return e;
  state.x0 = px_to_units_x(x0);
  state.x1 = px_to_units_x(x1 < x0 ? x0 : x1);
  state.y0 = px_to_units_y(y0);
  state.y1 = px_to_units_y(y1);
  state.behind = BEHIND_KEEP;
  return window_open_outline(&state);
}

// The picture's size on screen at the current zoom.
int32_t zoomed(int32_t size) { return muldiv(size, app.zoom_numerator, app.zoom_denominator); }

// Draws the vector image from a word on into the rectangles of a redraw or
// update that has started.
ErrorBlock *vector_loop(RedrawBlock *block, int32_t more, const PathList *list, int32_t first) {
  int32_t wz = zoomed(app.picture_width), hz = zoomed(app.picture_height);
  while (more) {
    if (list)
      pl_render(block->context, block->x0 - block->scroll_x, block->y1 - block->scroll_y - hz, wz,
                hz, list, first);
    if (ErrorBlock *e = redraw_next(block, &more)) return e;
  }
  return nullptr;
}

}  // namespace

void app_update_title() {
  if (!app.main) return;
  char title[MAX_PATH + 160];
  const char *name = app.picture_path[0] ? fs_leaf(app.picture_path) : nullptr;
  if (name && app.status[0])
    snprintf(title, sizeof title, "%s - %s - Zarir", name, app.status);
  else if (name)
    snprintf(title, sizeof title, "%s - Zarir", name);
  else
    snprintf(title, sizeof title, "Zarir");
  // Not through the messages store: a picture's name may hold braces.
  SetWindowTextA(app.main, title);
}

void app_reset() {
  app = AppState();
  app.zoom_numerator = 1;
  app.zoom_denominator = 1;
  app.error_setting = TRACE_ERROR_DEFAULT;
  app.speckle_setting = PICTURE_SPECKLE_AUTOMATIC;
  app.colours_setting = QUANTISE_AUTOMATIC;
  app.divider = 32768;
}

ErrorBlock *layout_panes_state(const WindowState *main_state) {
  int32_t x0 = units_to_px_x(main_state->x0), x1 = units_to_px_x(main_state->x1);
  int32_t y0 = units_to_px_y(main_state->y0), y1 = units_to_px_y(main_state->y1);
  int32_t split = x0 + (int32_t)(((int64_t)(x1 - x0) * app.divider) / 65536);
  ErrorBlock *e = open_pane(app.bitmap_pane, x0, y0, split - DIVIDER_GAP_PX, y1);
  ErrorBlock *e2 = open_pane(app.vector_pane, split + DIVIDER_GAP_PX, y0, x1, y1);
  return e ? e : e2;
}

ErrorBlock *layout_panes(HWND, intptr_t, const OpenBlock *open) {
  return layout_panes_state(&open->state);
}

ErrorBlock *divider_drag_end(intptr_t window, intptr_t, const int32_t *box) {
  WindowState state;
  if (ErrorBlock *e = window_get_state((HWND)window, &state)) return e;
  if (state.x1 > state.x0) {
    int32_t fraction = muldiv(box[0] - state.x0, 65536, state.x1 - state.x0);
    if (fraction < DIVIDER_MIN) fraction = DIVIDER_MIN;
    if (fraction > DIVIDER_MAX) fraction = DIVIDER_MAX;
    app.divider = fraction;
  }
  return layout_panes_state(&state);
}

ErrorBlock *draw_bitmap_pane(HWND window, intptr_t) {
  RedrawBlock block = {};
  block.window = window;
  int32_t more;
  if (ErrorBlock *e = redraw_start(&block, &more)) return e;
  int32_t wz = zoomed(app.picture_width), hz = zoomed(app.picture_height);
  while (more) {
    if (const BitmapImage *shown = app_shown_picture())
      bitmap_draw(&shown->image.frame, block.x0 - block.scroll_x, block.y1 - block.scroll_y - hz,
                  wz, -hz);
    if (ErrorBlock *e = redraw_next(&block, &more)) return e;
  }
  return nullptr;
}

ErrorBlock *draw_vector_pane(HWND window, intptr_t) {
  RedrawBlock block = {};
  block.window = window;
  int32_t more;
  if (ErrorBlock *e = redraw_start(&block, &more)) return e;
  return vector_loop(&block, more, app.doc.vector, 0);
}

ErrorBlock *draw_new_paths(const PathList *list, int32_t first_word) {
  WindowState state;
  if (ErrorBlock *e = window_get_state(app.vector_pane, &state)) return e;
  // The visible area in work-area coordinates: the screen box less the
  // offset at which the work area's origin shows.
  RedrawBlock block = {};
  block.window = app.vector_pane;
  int32_t dx = state.x0 - state.scroll_x, dy = state.y1 - state.scroll_y;
  block.x0 = state.x0 - dx;
  block.y0 = state.y0 - dy;
  block.x1 = state.x1 - dx;
  block.y1 = state.y1 - dy;
  int32_t more;
  if (ErrorBlock *e = update_start(&block, &more)) return e;
  return vector_loop(&block, more, list, first_word);
}

ErrorBlock *create_main_windows() {
  ErrorBlock *e = template_create(TEMPLATE_MAIN, nullptr, nullptr, &app.main);
  if (!app.main) return e;
  ErrorBlock *e2 = template_create(TEMPLATE_BITMAP, nullptr, app.main, &app.bitmap_pane);
  if (!e) e = e2;
  e2 = template_create(TEMPLATE_VECTOR, nullptr, app.main, &app.vector_pane);
  if (!e) e = e2;
  if (!app.bitmap_pane || !app.vector_pane) return e;

  const struct {
    HWND pane;
    WindowEventFn draw;
  } panes[] = {{app.bitmap_pane, draw_bitmap_pane}, {app.vector_pane, draw_vector_pane}};
  for (const auto &p : panes) {
    if (!e) e = window_set_background(p.pane, COLOUR_CODE_WHITE);
    if (!e) e = window_set_flags(p.pane, WF_NO_MOVE, 0);
    if (!e) e = register_redraw(p.draw, p.pane, 0);
    if (!e) e = register_drops(p.pane);
    if (!e) e = register_key(main_key, p.pane, 0);
    if (!e) e = register_click(pane_click, p.pane, 0);
  }
  app.key_pane = app.bitmap_pane;
  // The panes' help texts: the help file's entries for the windows themselves.
  if (!e) e = register_help(nullptr, app.bitmap_pane, TEMPLATE_BITMAP);
  if (!e) e = register_help(nullptr, app.vector_pane, TEMPLATE_VECTOR);
  if (!e) e = menu_attach(app.main, 1);
  if (!e) e = register_close(close_main, app.main, 0);
  if (!e) e = register_open(layout_panes, app.main, 0);
  if (!e) e = register_drops(app.main);
  if (!e) e = register_click(main_click, app.main, 0);
  if (!e) e = register_cursor(main_cursor, app.main, 0);
  if (!e) e = register_key(main_key, app.main, 0);
  if (e) return e;

  if (ErrorBlock *e3 = window_open_centred(app.main, 0)) return e3;
  WindowState state;
  if (ErrorBlock *e3 = window_get_state(app.main, &state)) return e3;
  if (ErrorBlock *e3 = layout_panes_state(&state)) return e3;
  // The new window takes the keyboard, so the first key typed reaches it.
  SetForegroundWindow(app.main);
  SetActiveWindow(app.main);
  SetFocus(app.main);
  return nullptr;
}

void tracer_main(int argc, char **argv) {
  // The process's code page is UTF-8 where the system honours the
  // manifest's setting, so every name a user can give survives; the C
  // library's conversions follow it.
  setlocale(LC_ALL, GetACP() == CP_UTF8 ? ".UTF-8" : ".1252");
  app_reset();
  if (ErrorBlock *e = task_init("Zarir", "Zarir", "!Zarir", nullptr, 0, nullptr)) {
    error_report(e);
    ExitProcess(0);
  }
  ErrorBlock *e = app_register_tables();
  if (!e) e = register_message(quit_message, MESSAGE_QUIT);
  if (!e) {
    service_broadcast(SERVICE_APP_READY, 0, 0);
    e = create_main_windows();
  }
  if (e) {
    error_report(e);
    service_broadcast(SERVICE_APP_EXIT, 0, 0);
    ExitProcess(0);
  }
  // "trace.exe PICTURE": the picture given (Open with, a file dropped on the
  // program's icon) is opened as File > Open would; an error is shown and
  // the window stays.
  if (argc > 1 && argv[1] && argv[1][0]) error_report(load_bitmap(argv[1]));
  task_poll_forever();
}

int app_main(int argc, char **argv) { tracer_main(argc, argv); }
