// The Zarir menu's three windows (Image Info, Zoom, Settings) and the Help
// menu's commands. Each window is opened once: asking again brings it to
// the front. Zoom and Settings keep the main window from taking input while
// they are open.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "app/app.h"
#include "resources/tracer/ids.h"
#include "services/filetype.h"
#include "services/reg.h"
#include "services/stream.h"
#include "services/text.h"
#include "toolkit/about.h"
#include "toolkit/gadgets/template.h"
#include "toolkit/gadgets/winops.h"
#include "toolkit/help.h"
#include "zarir_version.h"

namespace {

enum { KEY_RETURN = 13, KEY_ESCAPE = 27, KEY_CLAIMED = -1, FIELD_TEXT = 256 };

// Where the Help command looks for the user's guide first: the folder the
// installation wrote into the program's App Paths entry.
const char HELP_FILE_INSTALLED[] =
    "<HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App "
    "Paths\\DAVivaz.exe\\Path>\\Zarir.chm";
const char HELP_FILE_NAME[] = "Zarir.chm";

bool is_file(const char *path) {
  FileInfo info;
  return !fs_info(path, &info) && info.kind == FS_KIND_FILE;
}

// The handlers a window of this file is opened with; closing removes them.
struct WindowHandlers {
  HWND *slot;
  PointerEventFn click;
  WindowEventFn close;
  KeyEventFn key;
  bool disables_main;
  int32_t help;  // template tag for the interactive help, 0 for none
};

ErrorBlock *close_window(const WindowHandlers &h) {
  HWND window = *h.slot;
  if (!window) return nullptr;
  deregister_click(h.click, window, 0);
  deregister_close(h.close, window, 0);
  deregister_key(h.key, window, 0);
  if (h.help) deregister_help(nullptr, window, h.help);
  if (h.disables_main) window_enable(app.main, true);
  *h.slot = nullptr;
  window_close(window);
  return window_delete(window);
}

// Creates the window from its template, fills it, registers its handlers,
// opens it centred and on top and puts the caret in its first control.
ErrorBlock *open_window(int32_t tag, HWND owner, const WindowHandlers &h, ErrorBlock *(*fill)(HWND),
                        int32_t first_control) {
  if (*h.slot) return window_front(*h.slot, 0, nullptr);
  HWND window = nullptr;
  if (ErrorBlock *e = template_create(tag, nullptr, owner, &window)) {
    if (window) window_delete(window);
    return e;
  }
  *h.slot = window;
  ErrorBlock *e = fill(window);
  if (!e) e = register_click(h.click, window, 0);
  if (!e) e = register_close(h.close, window, 0);
  if (!e) e = register_key(h.key, window, 0);
  if (!e && h.help) e = register_help(nullptr, window, h.help);
  if (!e) e = window_open_centred(window, 0);
  if (!e) e = caret_to_end(window, first_control);
  if (e) {
    close_window(h);
    return e;
  }
  if (h.disables_main) window_enable(app.main, false);
  return nullptr;
}

// ---------------------------------------------------------------- Image Info

ErrorBlock *info_click(HWND, intptr_t, PointerBlock *pointer);
ErrorBlock *info_close(HWND, intptr_t);
ErrorBlock *info_key(HWND, intptr_t, int32_t, int32_t *code);
const WindowHandlers info_handlers = {&app.image_info, info_click, info_close, info_key, false, 0};

// The picture as read (its file's format and depth, its size and colours)
// and what the trace reads of it.
ErrorBlock *info_fill(HWND window) {
  const BitmapImage *image = app_shown_picture();
  ErrorBlock *e = nullptr;
  auto set = [&](int32_t icon, const char *format, auto... values) {
    ErrorBlock *f = gadget_text_setf(window, icon, format, values...);
    if (!e) e = f;
  };
  if (image) {
    const BitmapFrame &frame = image->image.frame;
    char text[96];
    image_describe(&app.facts.file, text, sizeof text);
    set(ID_INFO_FORMAT, "%s", text);
    set(ID_INFO_SIZE, "X %d Y %d", frame.width, frame.height);
    set(ID_INFO_MEMORY, "%s", format_size((int32_t)((int64_t)frame.row_stride * frame.height)));
    set(ID_INFO_RESOLUTION, "X %d Y %d", frame.x_resolution, frame.y_resolution);
    picture_colours_text(&app.facts.file, &frame, text, sizeof text);
    set(ID_INFO_COLOURS, "%s", text);
    picture_traced_text(&app.facts, text, sizeof text);
    set(ID_INFO_TRACED, "%s", text);
  } else {
    for (int32_t icon : {ID_INFO_FORMAT, ID_INFO_SIZE, ID_INFO_MEMORY, ID_INFO_RESOLUTION,
                         ID_INFO_COLOURS, ID_INFO_TRACED})
      set(icon, "-");
  }
  if (app.doc.vector)
    set(ID_INFO_VECTOR_MEMORY, "%s", format_size(app.doc.vector->word_count * 4));
  else
    set(ID_INFO_VECTOR_MEMORY, "-");
  return e;
}

// An open Image Info follows a picture reduced again.
ErrorBlock *image_info_refresh() { return app.image_info ? info_fill(app.image_info) : nullptr; }

ErrorBlock *info_click(HWND, intptr_t, PointerBlock *pointer) {
  if (pointer->icon == IDOK) return close_window(info_handlers);
  return nullptr;
}
ErrorBlock *info_close(HWND, intptr_t) { return close_window(info_handlers); }
ErrorBlock *info_key(HWND, intptr_t, int32_t, int32_t *code) {
  if (*code != KEY_ESCAPE) return nullptr;
  *code = KEY_CLAIMED;
  return close_window(info_handlers);
}

// ---------------------------------------------------------------- Zoom

ErrorBlock *zoom_click(HWND, intptr_t, PointerBlock *pointer);
ErrorBlock *zoom_close(HWND, intptr_t);
ErrorBlock *zoom_key(HWND, intptr_t, int32_t, int32_t *code);
const WindowHandlers zoom_handlers = {&app.zoom, zoom_click, zoom_close, zoom_key, true, 0};

ErrorBlock *zoom_show(HWND window) {
  return gadget_text_setf(window, ID_ZOOM_CUSTOM, "%d%%",
                          (int32_t)((int64_t)app.zoom_numerator * 100 / app.zoom_denominator));
}

// A zoom chosen in the window: both panes follow, the field shows it.
ErrorBlock *zoom_change(HWND window, int32_t numerator, int32_t denominator) {
  ErrorBlock *e = zoom_set(numerator, denominator);
  ErrorBlock *e2 = zoom_show(window);
  return e ? e : e2;
}

ErrorBlock *zoom_custom(HWND window) {
  char text[FIELD_TEXT];
  if (ErrorBlock *e = gadget_text_read(window, ID_ZOOM_CUSTOM, text, sizeof text)) return e;
  int value;
  if (sscanf(text, "%d", &value) != 1) return nullptr;
  if (value < 10) value = 10;
  if (value > 1000) value = 1000;
  return zoom_change(window, value, 100);
}

ErrorBlock *zoom_fit_in(HWND window) {
  ErrorBlock *e = zoom_fit();
  ErrorBlock *e2 = zoom_show(window);
  return e ? e : e2;
}

ErrorBlock *zoom_click(HWND window, intptr_t, PointerBlock *pointer) {
  static const int32_t steps[][2] = {{1, 10}, {1, 5}, {1, 2}, {1, 1}, {2, 1}, {4, 1}};
  int32_t icon = pointer->icon;
  if (icon >= ID_ZOOM_10 && icon <= ID_ZOOM_400)
    return zoom_change(window, steps[icon - ID_ZOOM_10][0], steps[icon - ID_ZOOM_10][1]);
  if (icon == ID_ZOOM_FIT) return zoom_fit_in(window);
  if (icon == IDOK) return zoom_custom(window);
  if (icon == IDCANCEL) return close_window(zoom_handlers);
  return nullptr;
}
ErrorBlock *zoom_close(HWND, intptr_t) { return close_window(zoom_handlers); }
ErrorBlock *zoom_key(HWND window, intptr_t, int32_t, int32_t *code) {
  if (*code == KEY_RETURN) {
    *code = KEY_CLAIMED;
    return zoom_custom(window);
  }
  if (*code == KEY_ESCAPE) {
    *code = KEY_CLAIMED;
    return close_window(zoom_handlers);
  }
  return nullptr;
}

// ---------------------------------------------------------------- Settings

ErrorBlock *settings_click(HWND, intptr_t, PointerBlock *pointer);
ErrorBlock *settings_close(HWND, intptr_t);
ErrorBlock *settings_key(HWND, intptr_t, int32_t, int32_t *code);
const WindowHandlers settings_handlers = {&app.settings, settings_click, settings_close,
                                          settings_key,  true,           TEMPLATE_SETTINGS};

// The colour count and the speckle size may be left to the picture: the
// field then reads "automatic", as zarir-trace's defaults.
const char AUTOMATIC_TEXT[] = "automatic";

ErrorBlock *set_count_field(HWND window, int32_t icon, int32_t value, int32_t automatic) {
  if (value == automatic) return gadget_text_set(window, icon, AUTOMATIC_TEXT);
  return gadget_text_setf(window, icon, "%d", value);
}

ErrorBlock *settings_fill(HWND window) {
  ErrorBlock *e = gadget_text_setf(window, ID_SETTINGS_ERROR, "%2.2f", app.error_setting);
  ErrorBlock *e2 =
      set_count_field(window, ID_SETTINGS_SPECKLE, app.speckle_setting, PICTURE_SPECKLE_AUTOMATIC);
  if (!e) e = e2;
  e2 = set_count_field(window, ID_SETTINGS_COLOURS, app.colours_setting, QUANTISE_AUTOMATIC);
  if (!e) e = e2;
  CheckDlgButton(window, ID_SETTINGS_EXACT, app.exact_setting ? BST_CHECKED : BST_UNCHECKED);
  return e;
}

// A field of a whole number or "automatic" (any letter case; also empty or
// any start of the word from "a"), spaces around it allowed. *automatic says
// which; false for anything else.
bool parse_count(const char *text, double *value, bool *automatic) {
  char word[FIELD_TEXT];
  int32_t n = 0;
  for (const char *c = text; *c && n < (int32_t)sizeof word - 1; c++)
    if (*c != ' ') word[n++] = (char)tolower((unsigned char)*c);
  word[n] = 0;
  *automatic = n == 0 || strncmp(AUTOMATIC_TEXT, word, (size_t)n) == 0;
  if (*automatic) return true;
  return parse_decimal(text, value) && *value == std::floor(*value) && *value >= 0;
}

// Shows what is wrong with a field under the fields and selects its text for
// typing again.
ErrorBlock *settings_problem(HWND window, int32_t icon, const char *text) {
  ErrorBlock *e = gadget_text_set(window, ID_SETTINGS_PROBLEM, text);
  HWND field = GetDlgItem(window, icon);
  if (field) {
    SetFocus(field);
    SendMessageA(field, EM_SETSEL, 0, -1);
  }
  return e;
}

// Reads the fields. The error is kept within 0.001 to 10 (0 becomes 0.001),
// the speckle size within 0 to SPECKLE_MAX_PX; the colours must be 2 to 256.
// Text that is no number changes nothing and is named in the window, which
// stays open: *ok false. A new colour count remakes the loaded picture's
// reduced copy at once, so Image Info tells what the next trace reads.
ErrorBlock *settings_apply(HWND window, bool *ok) {
  *ok = false;
  char text[FIELD_TEXT];
  if (ErrorBlock *e = gadget_text_read(window, ID_SETTINGS_ERROR, text, sizeof text)) return e;
  double error;
  if (!parse_decimal(text, &error))
    return settings_problem(window, ID_SETTINGS_ERROR,
                            "The error must be a number from 0.001 to 10, such as 0.6.");
  if (ErrorBlock *e = gadget_text_read(window, ID_SETTINGS_SPECKLE, text, sizeof text)) return e;
  double speckle = 0;
  bool speckle_automatic;
  if (!parse_count(text, &speckle, &speckle_automatic))
    return settings_problem(
        window, ID_SETTINGS_SPECKLE,
        "The speck size must be a whole number of pixels, such as 0 or 5, or automatic.");
  if (ErrorBlock *e = gadget_text_read(window, ID_SETTINGS_COLOURS, text, sizeof text)) return e;
  double colours = 0;
  bool colours_automatic;
  if (!parse_count(text, &colours, &colours_automatic) ||
      (!colours_automatic && (colours < QUANTISE_COLOURS_MIN || colours > QUANTISE_COLOURS_MAX)))
    return settings_problem(window, ID_SETTINGS_COLOURS,
                            "The colours must be a whole number from 2 to 256, or automatic.");
  if (error < 0.001) error = 0.001;
  if (error > 10) error = 10;
  // Single precision, as the field has always been read.
  app.error_setting = (float)error;
  app.speckle_setting = speckle_automatic          ? (int32_t)PICTURE_SPECKLE_AUTOMATIC
                        : speckle > SPECKLE_MAX_PX ? (int32_t)SPECKLE_MAX_PX
                                                   : (int32_t)speckle;
  app.colours_setting = colours_automatic ? (int32_t)QUANTISE_AUTOMATIC : (int32_t)colours;
  app.exact_setting = IsDlgButtonChecked(window, ID_SETTINGS_EXACT) == BST_CHECKED;
  *ok = true;
  return nullptr;
}

// OK and Return: the values taken, the window closed, then the picture
// reduced again if the colours changed (an error then is reported, the
// settings stay).
ErrorBlock *settings_accept(HWND window) {
  bool ok;
  ErrorBlock *e = settings_apply(window, &ok);
  if (e || !ok) return e;
  e = close_window(settings_handlers);
  ErrorBlock *e2 = app_settle_colours();
  if (ErrorBlock *e3 = image_info_refresh()) e2 = e2 ? e2 : e3;
  return e ? e : e2;
}

ErrorBlock *settings_click(HWND window, intptr_t, PointerBlock *pointer) {
  if (pointer->icon == IDOK) return settings_accept(window);
  // Cancel leaves the values unchanged, as its help text says.
  if (pointer->icon == IDCANCEL) return close_window(settings_handlers);
  return nullptr;
}
ErrorBlock *settings_close(HWND, intptr_t) { return close_window(settings_handlers); }
// Return is OK, as in the Zoom window: a value typed and Return takes it.
ErrorBlock *settings_key(HWND window, intptr_t, int32_t, int32_t *code) {
  if (*code == KEY_ESCAPE) {
    *code = KEY_CLAIMED;
    return close_window(settings_handlers);
  }
  if (*code == KEY_RETURN) {
    *code = KEY_CLAIMED;
    return settings_accept(window);
  }
  return nullptr;
}

}  // namespace

ErrorBlock *image_info_open(HWND owner) {
  return open_window(TEMPLATE_IMAGEINFO, owner, info_handlers, info_fill, IDOK);
}

ErrorBlock *zoom_open(HWND owner) {
  return open_window(TEMPLATE_ZOOM, owner, zoom_handlers, zoom_show, ID_ZOOM_CUSTOM);
}

ErrorBlock *settings_open(HWND owner) {
  return open_window(TEMPLATE_SETTINGS, owner, settings_handlers, settings_fill, ID_SETTINGS_ERROR);
}

bool parse_decimal(const char *text, double *value) {
  // The user's own separator, if it is neither of the two always taken.
  char separator[8] = "";
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof separator);
  char number[FIELD_TEXT];
  int32_t n = 0;
  const char *c = text;
  while (*c == ' ') c++;
  for (; *c && n < (int32_t)sizeof number - 1; c++) {
    size_t own = strlen(separator);
    if (*c == ',') {
      number[n++] = '.';
    } else if (own && own < 4 && strncmp(c, separator, own) == 0) {
      number[n++] = '.';
      c += own - 1;
    } else {
      number[n++] = *c;
    }
  }
  while (n > 0 && number[n - 1] == ' ') n--;
  number[n] = 0;
  // Only digits, one point and a leading sign: no exponents, no hex, no
  // "inf" or "nan", nothing after the number.
  int32_t digits = 0, points = 0;
  for (int32_t i = 0; i < n; i++) {
    char d = number[i];
    if (d >= '0' && d <= '9')
      digits++;
    else if (d == '.')
      points++;
    else if (!((d == '-' || d == '+') && i == 0))
      return false;
  }
  if (digits == 0 || points > 1 || digits > 15) return false;
  *value = strtod(number, nullptr);
  return true;
}

ErrorBlock *cmd_help(HWND owner) {
  // The installed guide first, then the one beside the program (a build
  // folder, a copy without the setup program).
  char path[MAX_PATH] = "";
  char installed[MAX_PATH];
  if (!fs_expand_path(HELP_FILE_INSTALLED, installed, sizeof installed) && is_file(installed))
    text_copy_bounded(path, installed, sizeof path);
  if (!path[0]) {
    char beside[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, beside, sizeof beside);
    if (length > 0 && length < sizeof beside) {
      char *leaf = const_cast<char *>(fs_leaf(beside));
      if ((size_t)(leaf - beside) + sizeof HELP_FILE_NAME <= sizeof beside) {
        memcpy(leaf, HELP_FILE_NAME, sizeof HELP_FILE_NAME);
        if (is_file(beside)) text_copy_bounded(path, beside, sizeof path);
      }
    }
  }
  if (!path[0])
    return error_make(ERR_NO_HELP,
                      "The user's guide (%s) is not installed: it is neither in the program's "
                      "installation folder nor beside the program.",
                      HELP_FILE_NAME);
  // HTML Help takes a window type after ">"; none here.
  char topic[MAX_PATH + 2];
  snprintf(topic, sizeof topic, "%s>", path);
  bool shown = false;
  if (ErrorBlock *e = help_open_file_shown(owner, topic, &shown)) return e;
  if (!shown)
    return error_make(ERR_NO_HELP, "The help viewer could not open the user's guide %.200s.", path);
  return nullptr;
}

ErrorBlock *cmd_about(HWND owner) {
  return about_open(owner, ZARIR_VERSION_NUMBER, "(04-February-18)", nullptr);
}
