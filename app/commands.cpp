// The menu bar's commands: opening a bitmap (shared with dropped files),
// tracing it, saving the vector image, and the way out.
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "engine/exact.h"
#include "engine/fitpool.h"
#include "formats/emf.h"
#include "formats/picture.h"
#include "formats/svg.h"
#include "graphics/units.h"
#include "services/filetype.h"
#include "services/help.h"
#include "services/memblock.h"
#include "services/reg.h"
#include "services/sys.h"
#include "services/text.h"
#include "toolkit/gadgets/coords.h"
#include "toolkit/gadgets/filedlg.h"
#include "toolkit/gadgets/pointer.h"
#include "toolkit/gadgets/template.h"
#include "toolkit/gadgets/winops.h"
#include "toolkit/help.h"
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

// The trace's progress for the title: paths so far, the row of the latest
// one, when the title was last written.
struct TraceProgress {
  int32_t paths;
  int32_t row_from_top;
  uint32_t started_at, shown_at;
};
TraceProgress progress;
const uint32_t PROGRESS_SHOW_MS = 200;

void trace_busy_push(void *) {
  busy_push();
  undrawn_from = -1;
  drawn_at = GetTickCount();
}
void trace_busy_pop(void *) { busy_pop(); }

// The rows done, as the row of the region just found: its outline starts at
// its first pixel in scan order, where the scan stood.
void progress_region(const PathList *list, int32_t first_word) {
  progress.paths++;
  PlCursor cursor = {list, first_word};
  const int32_t *operands = nullptr;
  for (int32_t op; (op = pl_read(&cursor, &operands)) != PL_END;) {
    if (op == PL_MOVE) {
      int32_t y = operands[1] / TRACE_UNITS_PER_PX;
      progress.row_from_top = app.bitmap_height - 1 - (y < 0 ? 0 : y);
      break;
    }
  }
  uint32_t now = GetTickCount();
  if (now - progress.shown_at < PROGRESS_SHOW_MS) return;
  progress.shown_at = now;
  int32_t percent = app.bitmap_height > 0
                        ? (int32_t)((int64_t)progress.row_from_top * 100 / app.bitmap_height)
                        : 0;
  if (percent < 0) percent = 0;
  snprintf(app.status, sizeof app.status, "tracing: %d%% of the rows, %d paths", (int)percent,
           (int)progress.paths);
  app_update_title();
}

// The pane grows as the regions are found, but is drawn at most 25 times a
// second, each time with every region found since: a screen update for each
// of thousands of small regions would cost more than the trace itself. The
// whole pane is redrawn when the trace ends.
ErrorBlock *trace_draw(void *, const PathList *list, int32_t first_word) {
  progress_region(list, first_word);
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

// The save dialog's choices: each gives its type and, while the dialog is
// open, puts its extension on the typed name, so choosing SVG turns
// "wizard.emf" into "wizard.svg".
ErrorBlock *save_choice(int32_t type, int32_t *out, char *text, int32_t capacity) {
  *out = type;
  if (text && text[0]) {
    char extension[32];
    filetype_extension(type, extension, sizeof extension, 0, nullptr);
    // A name too long for the extension keeps the one it has.
    if (fs_ext_differs(text, extension)) fs_set_ext(text, capacity, extension);
  }
  return nullptr;
}
ErrorBlock *save_choice_emf(int32_t, int32_t *type, char *text, int32_t capacity) {
  return save_choice(FILETYPE_EMF, type, text, capacity);
}
ErrorBlock *save_choice_svg(int32_t, int32_t *type, char *text, int32_t capacity) {
  return save_choice(FILETYPE_SVG, type, text, capacity);
}
const SaveChoice save_choices[] = {{"Enhanced metafile (*.emf)", save_choice_emf},
                                   {"SVG document (*.svg)", save_choice_svg}};
const int32_t SAVE_CHOICE_COUNT = 2;

ErrorBlock *save_callback(const char *path, int32_t type) {
  if (type != FILETYPE_EMF && type != FILETYPE_SVG) return nullptr;
  ErrorBlock *e = save_vector_file(path, type);
  if (!e) app.unsaved = false;
  return e;
}

QuestionFn question = nullptr;

int ask(HWND owner, const char *text) {
  if (question) return question(owner, text);
  return MessageBoxA(owner, text, "Zarir", MB_YESNOCANCEL | MB_ICONQUESTION);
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
  // F1 where no help text applies opens the user's guide, as Help > Help.
  help_set_fallback(cmd_help);
  return helpfile_load(nullptr, "IntHelp.txt", template_tag_of);
}

void app_set_cancel_check(CancelCheckFn check) { cancel_check = check; }

void app_set_question(QuestionFn replacement) { question = replacement; }

ErrorBlock *app_confirm_discard(HWND owner, bool *go_on) {
  *go_on = true;
  if (!app.doc.vector || !app.unsaved) return nullptr;
  char text[MAX_PATH + 64];
  snprintf(text, sizeof text, "Save the tracing of %s first?",
           app.picture_path[0] ? fs_leaf(app.picture_path) : "the picture");
  switch (ask(owner, text)) {
    case IDYES: {
      ErrorBlock *e = cmd_save_vector(owner);
      // A cancelled or failed save keeps the tracing and the window.
      *go_on = !e && !app.unsaved;
      return e;
    }
    case IDNO:
      return nullptr;
    default:
      *go_on = false;
      return nullptr;
  }
}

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
    case CMD_EXIT: {
      bool go_on;
      ErrorBlock *e = app_confirm_discard(window, &go_on);
      if (go_on) task_quit(0);
      return e;
    }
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

bool app_is_picture_type(int32_t type) {
  return type == FILETYPE_BITMAP || type == FILETYPE_PNG || type == FILETYPE_JPEG ||
         type == FILETYPE_GIF;
}

const BitmapImage *app_shown_picture() { return app.as_read ? app.as_read : app.doc.bitmap; }

ErrorBlock *load_bitmap(const char *path) {
  bitmap_free(&app.doc.bitmap);
  bitmap_free(&app.as_read);
  app.facts = PictureFacts{};
  app.picture_path[0] = 0;
  app.status[0] = 0;
  app.bitmap_path[0] = '\0';
  // Read and reduced as zarir-trace does it, so both trace the same pixels.
  BitmapImage *as_read = nullptr, *traced = nullptr;
  busy_push();
  ErrorBlock *e = picture_load(path, 0, app.colours_setting, &as_read, &traced, &app.facts);
  busy_pop();
  if (e) {
    // No bitmap stays loaded. The vector image and the zoom stay as they
    // were, but the bitmap pane must stop showing the old picture.
    window_redraw_all(app.vector_pane);
    window_redraw_all(app.bitmap_pane);
    app_update_title();
    return e;
  }
  app.doc.bitmap = traced ? traced : as_read;
  app.as_read = traced ? as_read : nullptr;
  text_copy_bounded(app.picture_path, path, sizeof app.picture_path);
  // Where it came from, so no save goes over it; a path that will not
  // expand was read from nowhere, and is left empty.
  if (fs_expand_path(path, app.bitmap_path, sizeof app.bitmap_path)) app.bitmap_path[0] = '\0';
  const BitmapFrame &frame = app.facts.read;
  app.bitmap_width = frame.width;
  app.bitmap_height = frame.height;
  app.picture_width = picture_side(frame.width, frame.x_resolution, units_screen_dpi_x());
  app.picture_height = picture_side(frame.height, frame.y_resolution, units_screen_dpi_y());
  pl_discard(&app.doc.vector);
  app.doc.vector = nullptr;
  app.unsaved = false;
  trace_bitmap_loaded(&app.doc);
  app_update_title();
  return zoom_set(1, 1);
}

ErrorBlock *app_settle_colours() {
  if (!app.as_read || app.facts.colours_asked == app.colours_setting) return nullptr;
  // Made aside and swapped in whole: a failure leaves the copy traced so far.
  PictureFacts facts = app.facts;
  BitmapImage *traced = nullptr;
  busy_push();
  ErrorBlock *e = picture_reduce(app.as_read, app.colours_setting, &traced, &facts);
  busy_pop();
  if (e) return e;
  // The picture needed reducing when it was loaded, and still does.
  if (!traced) return nullptr;
  bitmap_free(&app.doc.bitmap);
  app.doc.bitmap = traced;
  app.facts = facts;
  trace_bitmap_loaded(&app.doc);
  return nullptr;
}

ErrorBlock *cmd_open_bitmap(HWND owner) {
  bool go_on;
  if (ErrorBlock *e = app_confirm_discard(owner, &go_on)) return e;
  if (!go_on) return nullptr;
  // Every picture zarir-trace reads; the file's first bytes tell its format
  // whatever the name says, so the types only choose what the dialog lists.
  static const int32_t all[] = {FILETYPE_BITMAP, FILETYPE_PNG, FILETYPE_JPEG, FILETYPE_GIF};
  static const int32_t bmp[] = {FILETYPE_BITMAP};
  static const int32_t png[] = {FILETYPE_PNG};
  static const int32_t jpeg[] = {FILETYPE_JPEG};
  static const int32_t gif[] = {FILETYPE_GIF};
  static const FileGroup groups[] = {
      {"Pictures (*.bmp;*.png;*.jpg;*.jpeg;*.gif)", 4, all},
      {"Bitmap files (*.bmp)", 1, bmp},
      {"PNG pictures (*.png)", 1, png},
      {"JPEG pictures (*.jpg;*.jpeg)", 1, jpeg},
      {"GIF pictures (*.gif)", 1, gif},
  };
  char path[MAX_PATH] = "";
  return file_open_dialog(path, groups, sizeof groups / sizeof groups[0], open_callback, 0, owner);
}

void proposed_save_name(int32_t type, char *path, int32_t size) {
  text_copy_bounded(path, app.picture_path[0] ? app.picture_path : "tracing", size);
  char extension[32];
  filetype_extension(type, extension, sizeof extension, 0, nullptr);
  if (fs_ext_differs(path, extension) && fs_set_ext(path, size, extension))
    text_copy_bounded(path, "tracing", size);  // too long for the extension
}

ErrorBlock *cmd_save_vector(HWND owner) {
  if (!app.doc.vector) return error_raise(ERR_NO_VECTOR);
  save_choices_set(SAVE_CHOICE_COUNT, save_choices, &app.save_choice);
  int32_t choice =
      app.save_choice >= 0 && app.save_choice < SAVE_CHOICE_COUNT ? app.save_choice : 0;
  char path[MAX_PATH];
  proposed_save_name(choice == 1 ? (int32_t)FILETYPE_SVG : (int32_t)FILETYPE_EMF, path,
                     sizeof path);
  return file_save_dialog(path, sizeof path, FILETYPE_EMF, save_callback, owner);
}

ErrorBlock *save_vector_file(const char *path, int32_t type) {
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
  const PathList *list = app.doc.vector;
  if (type == FILETYPE_SVG)
    return save_vector_svg(path, list, app.bitmap_width, app.bitmap_height, app.vector_outline,
                           app.vector_exact ? SVG_DECIMALS_EXACT : SVG_DECIMALS_DEFAULT);
  EmfDisplay display = screen_display();
  // Consumers break a path at the end-pixel records a metafile device would
  // record after each line, and draw nothing; the pixels are on the outline
  // anyway.
  if (app.vector_exact)
    return save_vector_emf_exact(path, list, app.bitmap_width, app.bitmap_height, app.picture_width,
                                 app.picture_height, &display, EMF_SKIP_END_PIXELS);
  return save_vector_emf(path, list, app.picture_width, app.picture_height, &display,
                         EMF_SKIP_END_PIXELS);
}

namespace {

// The speckle filter works on the bitmap the trace reads, in place: the
// trace reads merged pixels, and the pane goes on showing the picture as it
// was opened, and the next trace, with other settings, starts from it too.
struct PixelsKept {
  uint8_t *saved = nullptr;
  int64_t bytes = 0;
};

ErrorBlock *speckle_before(BitmapFrame *frame, PixelsKept *kept) {
  int32_t reduced = app.as_read != nullptr;
  if (picture_speckle_px(app.speckle_setting, reduced) <= 1 || frame->bits > 8 || !frame->pixels)
    return nullptr;
  kept->bytes = (int64_t)frame->row_stride * frame->height;
  if (ErrorBlock *e = heap_alloc(&kept->saved, kept->bytes)) return e;
  memcpy(kept->saved, frame->pixels, (size_t)kept->bytes);
  ErrorBlock *e = picture_merge_specks(frame, app.speckle_setting, reduced);
  if (e) {
    heap_free(&kept->saved);
    kept->bytes = 0;
  }
  return e;
}

void speckle_after(BitmapFrame *frame, PixelsKept *kept) {
  if (!kept->saved) return;
  memcpy(frame->pixels, kept->saved, (size_t)kept->bytes);
  heap_free(&kept->saved);
}

}  // namespace

ErrorBlock *cmd_do_zarir() {
  if (app.tracing) return nullptr;
  if (ErrorBlock *e = app_settle_colours()) return e;
  // What trace_bitmap refuses is refused before the picture is touched.
  const BitmapFrame *checked = nullptr;
  if (ErrorBlock *e = trace_frame(&app.doc, &checked)) return e;
  TraceCallbacks callbacks = {};
  callbacks.busy_push = trace_busy_push;
  callbacks.busy_pop = trace_busy_pop;
  callbacks.draw_new_paths = trace_draw;
  callbacks.invalidate_vector = trace_invalidate;
  callbacks.cancel_requested = trace_cancel_requested;
  TraceSettings settings = {app.error_setting, &callbacks};
  // The outlines are fitted on every processor while this thread scans and
  // draws; the path list is the same as on one.
  settings.threads = fit_pool_cores();
  BitmapFrame *frame = &app.doc.bitmap->image.frame;
  PixelsKept kept;
  if (ErrorBlock *e = speckle_before(frame, &kept)) return e;
  app.tracing = true;
  progress = TraceProgress{};
  progress.started_at = progress.shown_at = GetTickCount();
  snprintf(app.status, sizeof app.status, "tracing");
  app_update_title();
  int32_t cancelled = 0;
  bool exact = app.exact_setting;
  ErrorBlock *e = exact ? exact_trace(&app.doc, &settings, &cancelled)
                        : trace_bitmap(&app.doc, &settings, &cancelled);
  speckle_after(frame, &kept);
  app.tracing = false;
  app.vector_exact = exact;
  app.vector_outline = picture_svg_outline(&app.facts, exact);
  app.unsaved = app.doc.vector != nullptr;
  uint32_t ms = GetTickCount() - progress.started_at;
  if (e)
    snprintf(app.status, sizeof app.status, "the trace failed");
  else if (cancelled)
    snprintf(app.status, sizeof app.status, "stopped by Escape after %d paths, %u.%02u s",
             (int)progress.paths, (unsigned)(ms / 1000), (unsigned)(ms % 1000 / 10));
  else
    snprintf(app.status, sizeof app.status, "done: %d paths in %u.%02u s", (int)progress.paths,
             (unsigned)(ms / 1000), (unsigned)(ms % 1000 / 10));
  app_update_title();
  return e;
}
