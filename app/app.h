// The tracer program: its one picture and tracing, the main window with the
// bitmap and vector panes, and the commands of its menu bar.
//
// Owned here for the whole run: the application record below (the bitmap and
// the vector image inside its document are replaced as wholes by a load or a
// trace) and the three windows, which live until the process ends.
#ifndef ZARIR_APP_APP_H
#define ZARIR_APP_APP_H

#include <windows.h>

#include <cstdint>

#include "engine/trace.h"
#include "formats/picture.h"
#include "services/error.h"
#include "services/filetype.h"
#include "services/reg.h"
#include "toolkit/handlers.h"
#include "toolkit/window.h"

enum {
  DIVIDER_MIN = 3276,   // 5 % of the main window's width, in 1/65536
  DIVIDER_MAX = 62259,  // 95 %
  DIVIDER_GAP_PX = 2,   // the divider reaches this far either side of the split
};

// Template tags of the tracer's windows.
enum {
  TEMPLATE_CONFIRM = 1,
  TEMPLATE_INFO = 3,
  TEMPLATE_MAIN = 256,
  TEMPLATE_BITMAP = 257,
  TEMPLATE_VECTOR = 258,
  TEMPLATE_IMAGEINFO = 259,
  TEMPLATE_ZOOM = 260,
  TEMPLATE_SETTINGS = 261,
};

// The tracer's error table and file-type table (tables.cpp), each ended by
// its sentinel row.
extern const ErrorTableRow error_app_rows[];
extern const FileTypeRow filetype_app_rows[];

// The tracer's own error numbers, raised by name.
enum {
  ERR_NO_VECTOR = 517,  // {ENOVECTOR} Save before any trace
  ERR_NO_HELP = 519,    // no user's guide, or the viewer failed (made, not raised)
};

// The file types of a saved SVG document and of the pictures read besides
// BMP (the others are the toolkit's). JPEG has two rows, "jpg" and "jpeg".
enum {
  FILETYPE_SVG = 0xAAD,
  FILETYPE_PNG = 0xB60,
  FILETYPE_JPEG = 0xC85,
  FILETYPE_GIF = 0x695,
};

// Whether a file type is one of the pictures the program opens.
bool app_is_picture_type(int32_t type);

// The speckle filter's largest size, in pixels, as zarir-trace takes it.
enum { SPECKLE_MAX_PX = 1000000 };

// Menu command ids of the main window's bar.
enum {
  CMD_OPEN_BITMAP = 40001,
  CMD_SAVE_VECTOR = 40002,
  CMD_EXIT = 40003,
  CMD_DO_ZARIR = 40004,
  CMD_IMAGE_INFO = 40005,
  CMD_ABOUT = 40006,
  CMD_ZOOM = 40007,
  CMD_SETTINGS = 40008,
  CMD_HELP = 40009,
};

struct AppState {
  // The bitmap the trace reads (a reduced copy of the picture when the
  // picture has more colours than the trace takes) and the vector image.
  TracerDocument doc;
  // Owned: the picture as read, when doc.bitmap is a reduced copy of it;
  // null when the trace reads the picture itself. The bitmap pane shows
  // this one (app_shown_picture).
  BitmapImage *as_read;
  PictureFacts facts;            // the loaded picture's: what it is, how it was reduced
  char bitmap_path[PATH_BYTES];  // the loaded bitmap's file, expanded; empty with none
  int32_t bitmap_width;          // pixels
  int32_t bitmap_height;
  int32_t picture_width;   // W: the bitmap's size in toolkit units
  int32_t picture_height;  // H
  int32_t zoom_numerator;  // the panes show W x n / d by H x n / d
  int32_t zoom_denominator;
  double error_setting;  // fraction of a pixel
  bool exact_setting;    // trace every pixel in its own colour (zarir-trace --exact)
  // Merge regions of fewer pixels first (--filter-speckle), or
  // PICTURE_SPECKLE_AUTOMATIC: the picture's default, as zarir-trace's.
  int32_t speckle_setting;
  // The colours a picture is reduced to (--colours): 2 to 256, or
  // QUANTISE_AUTOMATIC.
  int32_t colours_setting;
  int32_t divider;              // the split, in 1/65536 of the main window's width
  int32_t save_choice;          // the save dialog's current choice
  bool tracing;                 // a trace is running: no other command starts
  bool vector_exact;            // the vector image came from the exact trace
  uint32_t vector_outline;      // its SVG outline (svg.h flags), by the picture it came from
  bool unsaved;                 // the vector image has not been saved since the trace
  char picture_path[MAX_PATH];  // the loaded picture's path, "" with none
  char status[128];             // what the last trace did, for the title; "" for nothing
  HWND key_pane;                // the pane the arrow and page keys scroll
  HWND main;
  HWND bitmap_pane;
  HWND vector_pane;
  HWND image_info;
  HWND zoom;
  HWND settings;
};

extern AppState app;

// Start-up; never returns. A first argument is a picture to open.
[[noreturn]] void tracer_main(int argc, char **argv);

// The picture the bitmap pane shows and Image Info describes: as read,
// whatever the trace reads of it. Null with none loaded.
const BitmapImage *app_shown_picture();

// Remakes the reduced copy the trace reads when the colour setting has
// changed since it was made (nothing for a picture traced as it is). On an
// error the copy made before stays and the next trace tries again.
ErrorBlock *app_settle_colours();

// The main window's title: the picture's leaf name, the trace's progress or
// outcome (app.status) and the program's name.
void app_update_title();

// Asks before an unsaved tracing is thrown away (closing, opening another
// picture): Yes saves it first, No goes on. *go_on is false for Cancel and
// for a save that was cancelled or failed (whose error is returned).
ErrorBlock *app_confirm_discard(HWND owner, bool *go_on);

// The question box (MessageBox, Yes / No / Cancel); tests replace it.
typedef int (*QuestionFn)(HWND owner, const char *text);
void app_set_question(QuestionFn question);

// Registers the application's error, template, menu and file-type tables and
// its interactive help, stopping at the first failure.
ErrorBlock *app_register_tables();

// The application record as the program starts.
void app_reset();

ErrorBlock *create_main_windows();
ErrorBlock *layout_panes(HWND main, intptr_t user, const OpenBlock *open);
ErrorBlock *layout_panes_state(const WindowState *main_state);
ErrorBlock *draw_bitmap_pane(HWND window, intptr_t user);
ErrorBlock *draw_vector_pane(HWND window, intptr_t user);
ErrorBlock *draw_new_paths(const PathList *list, int32_t first_word);
ErrorBlock *divider_drag_end(intptr_t window, intptr_t user, const int32_t *box);

// Commands.
ErrorBlock *tracer_menu_select(const int32_t *path, HWND window);
ErrorBlock *load_bitmap(const char *path);
ErrorBlock *cmd_open_bitmap(HWND owner);
ErrorBlock *cmd_save_vector(HWND owner);
ErrorBlock *cmd_do_zarir();
// Saves the vector image as an Enhanced Metafile recorded for the screen
// (FILETYPE_EMF) or as an SVG document (FILETYPE_SVG), as zarir-trace writes
// them with the same settings.
ErrorBlock *save_vector_file(const char *path, int32_t type = FILETYPE_EMF);
// The name Save Vector As proposes: the picture's path with the extension of
// the type ("tracing" with none), into path of size bytes.
void proposed_save_name(int32_t type, char *path, int32_t size);
// Reads a number typed in a field: "0.3", "0,3" (the decimal comma many
// users type) or with the user's own separator, spaces around it allowed.
// False for anything else.
bool parse_decimal(const char *text, double *value);

// The Zarir and Help menus' windows.
ErrorBlock *image_info_open(HWND owner);
ErrorBlock *zoom_open(HWND owner);
ErrorBlock *settings_open(HWND owner);
ErrorBlock *cmd_help(HWND owner);
ErrorBlock *cmd_about(HWND owner);

// The zoom of both panes: their work areas follow and they are redrawn.
ErrorBlock *zoom_set(int32_t numerator, int32_t denominator);
// The largest zoom that shows the whole picture in both panes; nothing
// without a bitmap or when the picture is empty.
ErrorBlock *zoom_fit();

// The Escape key ends a running trace; keys typed ahead stay queued. Open to
// tests, which replace it.
typedef int32_t (*CancelCheckFn)(void *user);
void app_set_cancel_check(CancelCheckFn check);

#endif
