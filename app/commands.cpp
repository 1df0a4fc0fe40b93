// The menu bar's commands: opening a bitmap (shared with dropped files),
// tracing it, saving the vector image, and the way out.
#include "app/app.h"
#include "formats/bmp.h"
#include "formats/emf.h"
#include "graphics/units.h"
#include "services/filetype.h"
#include "services/help.h"
#include "services/reg.h"
#include "services/sys.h"
#include "toolkit/gadgets/coords.h"
#include "toolkit/gadgets/filedlg.h"
#include "toolkit/gadgets/pointer.h"
#include "toolkit/gadgets/template.h"
#include "toolkit/gadgets/winops.h"
#include "toolkit/menu.h"
#include "toolkit/scroll.h"
#include "toolkit/task.h"

namespace {

ErrorBlock *menu_opened(const int32_t *, HMENU, HWND) { return nullptr; }

MenuRow menu_rows[] = {
    {1, "Main", nullptr, 0, 0, 0, tracer_menu_select, menu_opened},
    {2, nullptr, nullptr, 0, 1, 0, nullptr, nullptr},
    {3, nullptr, nullptr, 0, 1, 1, nullptr, nullptr},
    {4, nullptr, nullptr, 0, 1, 2, nullptr, nullptr},
    {-1, nullptr, nullptr, 0, 0, 0, nullptr, nullptr},
};

TemplateRow template_rows[] = {
    {TEMPLATE_CONFIRM, 0, nullptr, "Confirm"},
    {TEMPLATE_INFO, 0, nullptr, "Info"},
    {TEMPLATE_MAIN, 0, nullptr, "main"},
    {TEMPLATE_BITMAP, 0, nullptr, "bitmap"},
    {TEMPLATE_VECTOR, 0, nullptr, "vector"},
    {TEMPLATE_IMAGEINFO, 0, nullptr, "IMAGEINFO"},
    {TEMPLATE_ZOOM, 0, nullptr, "ZOOM"},
    {TEMPLATE_SETTINGS, 0, nullptr, "Settings"},
    {0, 0, nullptr, nullptr},
};

ErrorTableLink error_link;
TemplateTableLink template_link;
MenuTableLink menu_link;
FileTypeLink filetype_link;

CancelCheckFn cancel_check = nullptr;

// Escape ends the trace. The queue is looked at every 25 ms at most (a
// look per region would cost more than the trace), and only its first
// key-down, so keys typed ahead of the end of the trace stay queued for
// afterwards; the look also tells the system the program still answers.
uint32_t queue_looked_at = 0;
const uint32_t ESCAPE_LOOK_MS = 25;

int32_t escape_pressed(void *) {
  uint32_t now = GetTickCount();
  if (now - queue_looked_at < ESCAPE_LOOK_MS) return 0;
  queue_looked_at = now;
  MSG message;
  if (!PeekMessageA(&message, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE)) return 0;
  if (message.wParam != VK_ESCAPE) return 0;
  PeekMessageA(&message, message.hwnd, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
  return 1;
}

int32_t trace_cancel_requested(void *user) {
  return cancel_check ? cancel_check(user) : escape_pressed(user);
}

// The regions found since the vector pane was last drawn start at this word
// (-1: none waiting), and that drawing happened at this tick.
int32_t undrawn_from = -1;
uint32_t drawn_at = 0;
const uint32_t LIVE_DRAW_MS = 40;

void trace_busy_push(void *) {
  busy_push();
  undrawn_from = -1;
  drawn_at = GetTickCount();
}
void trace_busy_pop(void *) { busy_pop(); }

// The pane grows as the regions are found, but is drawn at most 25 times a
// second, each time with every region found since: a screen update for each
// of thousands of small regions would cost more than the trace itself. The
// whole pane is redrawn when the trace ends.
ErrorBlock *trace_draw(void *, const PathList *list, int32_t first_word) {
  if (undrawn_from < 0) undrawn_from = first_word;
  uint32_t now = GetTickCount();
  if (now - drawn_at < LIVE_DRAW_MS) return nullptr;
  drawn_at = now;
  int32_t from = undrawn_from;
  undrawn_from = -1;
  return draw_new_paths(list, from);
}

void trace_invalidate(void *) { window_redraw_all(app.vector_pane); }

ErrorBlock *open_callback(const char *path, int32_t, intptr_t, int32_t) {
  return load_bitmap(path);
}

ErrorBlock *save_choice_emf(int32_t index, int32_t *type, char *, int32_t) {
  if (index == 0) *type = FILETYPE_EMF;
  return nullptr;
}

ErrorBlock *save_callback(const char *path, int32_t type) {
  if (type != FILETYPE_EMF) return nullptr;
  return save_vector_file(path);
}

// The screen the metafile is recorded for.
EmfDisplay screen_display() {
  EmfDisplay display = emf_model_display;
  HDC screen = GetDC(nullptr);
  if (screen) {
    display.width_px = GetDeviceCaps(screen, HORZRES);
    display.height_px = GetDeviceCaps(screen, VERTRES);
    display.width_mm = GetDeviceCaps(screen, HORZSIZE);
    display.height_mm = GetDeviceCaps(screen, VERTSIZE);
    display.dpi_x = GetDeviceCaps(screen, LOGPIXELSX);
    display.dpi_y = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
  }
  // A display that reports nothing usable is recorded as the model one.
  if (display.width_px <= 0 || display.height_px <= 0 || display.width_mm <= 0 ||
      display.height_mm <= 0 || display.dpi_x <= 0 || display.dpi_y <= 0)
    display = emf_model_display;
  return display;
}

// A side in toolkit units: pixels x 180 / dpi, where a resolution of 0 or
// less is the screen's; never below 1, so a tiny picture at a high
// resolution still has a work area.
int32_t picture_side(int32_t pixels, int32_t dpi, int32_t screen_dpi) {
  if (dpi <= 0) dpi = screen_dpi;
  if (dpi <= 0) dpi = 96;
  int64_t side = (int64_t)pixels * 180 / dpi;
  if (side < 1) side = 1;
  if (side > INT32_MAX / 16) side = INT32_MAX / 16;
  return (int32_t)side;
}

}  // namespace

ErrorBlock *app_register_tables() {
  if (ErrorBlock *e = error_table_register(error_app_rows, &error_link)) return e;
  if (ErrorBlock *e = template_register(template_rows, &template_link)) return e;
  if (ErrorBlock *e = menus_register(menu_rows, &menu_link)) return e;
  if (ErrorBlock *e = filetype_register(filetype_app_rows, &filetype_link)) return e;
  return helpfile_load(nullptr, "IntHelp.txt", template_tag_of);
}

void app_set_cancel_check(CancelCheckFn check) { cancel_check = check; }

ErrorBlock *tracer_menu_select(const int32_t *path, HWND window) {
  // The trace owns the picture until it ends; it reads no menu meanwhile,
  // so this only guards against a choice delivered by a nested loop.
  if (app.tracing) return nullptr;
  // The item's identifier is the last word before the -1: every command has
  // its own, so a menu added or moved changes nothing here.
  int32_t n = 0;
  while (n + 1 < MENU_PATH_WORDS && path[n + 1] != -1) n++;
  switch (path[n]) {
    case CMD_OPEN_BITMAP:
      return cmd_open_bitmap(window);
    case CMD_SAVE_VECTOR:
      return cmd_save_vector(window);
    case CMD_EXIT:
      task_quit(0);
      return nullptr;
    case CMD_DO_ZARIR:
      return cmd_do_zarir();
    case CMD_IMAGE_INFO:
      return image_info_open(window);
    case CMD_ZOOM:
      return zoom_open(window);
    case CMD_SETTINGS:
      return settings_open(window);
    case CMD_HELP:
      return cmd_help(window);
    case CMD_ABOUT:
      return cmd_about(window);
  }
  return nullptr;
}

ErrorBlock *load_bitmap(const char *path) {
  bitmap_free(&app.doc.bitmap);
  ErrorBlock *e = bitmap_new(&app.doc.bitmap);
  if (!e) e = bmp_read(path, &app.doc.bitmap);
  app.bitmap_path[0] = '\0';
  if (e) {
    // No bitmap stays loaded. The vector image and the zoom stay as they
    // were, but the bitmap pane must stop showing the old picture.
    bitmap_free(&app.doc.bitmap);
    window_redraw_all(app.vector_pane);
    window_redraw_all(app.bitmap_pane);
    return e;
  }
  // Where it came from, so no save goes over it; a path that will not
  // expand was read from nowhere, and is left empty.
  if (fs_expand_path(path, app.bitmap_path, sizeof app.bitmap_path)) app.bitmap_path[0] = '\0';
  const BitmapFrame &frame = app.doc.bitmap->image.frame;
  app.bitmap_width = frame.width;
  app.bitmap_height = frame.height;
  app.picture_width = picture_side(frame.width, frame.x_resolution, units_screen_dpi_x());
  app.picture_height = picture_side(frame.height, frame.y_resolution, units_screen_dpi_y());
  pl_discard(&app.doc.vector);
  app.doc.vector = nullptr;
  trace_bitmap_loaded(&app.doc);
  return zoom_set(1, 1);
}

ErrorBlock *cmd_open_bitmap(HWND owner) {
  static const int32_t types[] = {FILETYPE_BITMAP};
  static const FileGroup groups[] = {{"Bitmap files (*.bmp)", 1, types}};
  char path[MAX_PATH] = "";
  return file_open_dialog(path, groups, 1, open_callback, 0, owner);
}

ErrorBlock *cmd_save_vector(HWND owner) {
  if (!app.doc.vector) return error_raise(ERR_NO_VECTOR);
  static const SaveChoice choices[] = {{"Enhanced metafile (*.emf)", save_choice_emf}};
  save_choices_set(1, choices, &app.save_choice);
  char path[MAX_PATH] = "tracing";
  return file_save_dialog(path, sizeof path, FILETYPE_WMF, save_callback, owner);
}

ErrorBlock *save_vector_file(const char *path) {
  if (!app.doc.vector) return error_raise(ERR_NO_VECTOR);
  // Never over the picture being traced, by whatever name the dialog gives
  // it (other letters' case, a link): the files are compared, not the names.
  // The save itself refuses folders, devices and read-only files, and keeps
  // the attributes of the file it replaces.
  SysFileStatus target, picture;
  if (app.bitmap_path[0] && !sys_file_status(path, &target) &&
      !sys_file_status(app.bitmap_path, &picture) && sys_same_file(&target, &picture))
    return error_make(ERR_WRITE,
                      "Cannot save the tracing as %.150s: that is the picture being traced.", path);
  EmfDisplay display = screen_display();
  // Consumers break a path at the end-pixel records a metafile device would
  // record after each line, and draw nothing; the pixels are on the outline
  // anyway.
  return save_vector_emf(path, app.doc.vector, app.picture_width, app.picture_height, &display,
                         EMF_SKIP_END_PIXELS);
}

ErrorBlock *cmd_do_zarir() {
  if (app.tracing) return nullptr;
  TraceCallbacks callbacks = {};
  callbacks.busy_push = trace_busy_push;
  callbacks.busy_pop = trace_busy_pop;
  callbacks.draw_new_paths = trace_draw;
  callbacks.invalidate_vector = trace_invalidate;
  callbacks.cancel_requested = trace_cancel_requested;
  TraceSettings settings = {app.error_setting, &callbacks};
  app.tracing = true;
  int32_t cancelled = 0;
  ErrorBlock *e = trace_bitmap(&app.doc, &settings, &cancelled);
  app.tracing = false;
  return e;
}
