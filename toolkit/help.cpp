/*
 * Shows window help through HTML Help, whose HtmlHelpA entry is loaded from a library on first
 * use. WM_HELP reaches help_message and WM_CONTEXTMENU reaches help_context_menu. Both go to
 * help_request, which gets the text from find_text (the window's EV_HELP handler or help_lookup)
 * and has help_popup show it at a client-area corner. Shift+F1 starts click mode, which registers
 * click_for_help as a mouse hook handler. Its first qualifying press ends the mode and asks for
 * help on the window and icon under the pointer.
 */
#include "toolkit/help.h"

#include <htmlhelp.h>

#include <cstdio>

#include "services/help.h"
#include "services/reg.h"
#include "services/sys.h"
#include "services/text.h"
#include "toolkit/events.h"
#include "toolkit/gadgets/pointer.h"
#include "toolkit/gadgets/winops.h"
#include "toolkit/hook.h"
#include "toolkit/task.h"

namespace {

struct HtmlHelpState {
  HtmlHelpFn system;       // from the library, once loaded
  HtmlHelpFn replacement;  // test seam
  const char *library;     // test seam; null: hhctrl.ocx
};

HtmlHelpState html_help = {nullptr, nullptr, nullptr};

bool click_mode = false;
HelpFallbackFn fallback = nullptr;

// The help text for the window or its control (-1 for the window itself),
// null when none applies.
ErrorBlock *find_text(HWND window, int32_t control, const char **text) {
  *text = nullptr;
  int32_t at = handler_find(EV_HELP, HANDLER_ANY, reinterpret_cast<intptr_t>(window), HANDLER_ANY);
  if (at < 0) return nullptr;
  HandlerEntry entry = *handler_entry(at);
  if (entry.handler) return handler_as<EV_HELP>(entry)(window, entry.user, control, text);
  *text = help_lookup(static_cast<int32_t>(entry.user), control);
  return nullptr;
}

// HTML Help's entry point, loaded on first use and kept for the run.
ErrorBlock *html_help_entry(HtmlHelpFn *entry) {
  *entry = html_help.replacement;
  if (*entry) return nullptr;
  if (!html_help.system) {
    const char *name = html_help.library ? html_help.library : "hhctrl.ocx";
    HMODULE module = LoadLibraryA(name);
    // A failed load or lookup leaves system null, so the next call tries again; a module whose
    // lookup failed is freed first.
    if (!module) return syserr_last_always("LoadLibrary", "%s", name);
    FARPROC found = GetProcAddress(module, "HtmlHelpA");
    if (!found) {
      ErrorBlock *e = syserr_last_always("GetProcAddress", "HtmlHelpA in %s", name);
      FreeLibrary(module);
      return e;
    }
    // On success the module is never freed, which keeps the cached entry point valid for the run.
    html_help.system = reinterpret_cast<HtmlHelpFn>(reinterpret_cast<void (*)()>(found));
  }
  *entry = html_help.system;
  return nullptr;
}

// "face, points, ," for the popup: the window's font (kept from WM_SETFONT),
// its height turned into points at the screen's resolution, rounded.
void popup_font(HWND window, char *font, int size) {
  // The font handle sits in the window's DWLP_USER slot; zero there falls back to the stock GUI
  // font.
  HFONT handle = reinterpret_cast<HFONT>(GetWindowLongPtrA(window, DWLP_USER));
  if (!handle) handle = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  LOGFONTA face = {};
  GetObjectA(handle, sizeof face, &face);
  HDC screen = GetDC(nullptr);
  int ppi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  if (ppi <= 0) ppi = 96;
  // lfHeight is negative for a character height, so subtracting it times 72 gives positive points,
  // and adding half of ppi rounds: lfHeight -13 at 96 gives (48 + 936) / 96 = 10, where 9.75 is
  // exact.
  int points = (ppi / 2 - face.lfHeight * 72) / ppi;
  snprintf(font, static_cast<size_t>(size), "%s, %d, ,", face.lfFaceName, points);
}

// Undoes help_click_mode's pointer and help mode in reverse order; the flag check makes a second
// call do nothing.
void end_click_mode() {
  if (!click_mode) return;
  click_mode = false;
  busy_pop();
  help_mode_set(false);
}

// While the mode is on, the first press on a client area (either button) or
// on a frame (left press or double click, right press) is taken for help.
ErrorBlock *click_for_help(intptr_t, intptr_t, HWND, MOUSEHOOKSTRUCT *, int32_t message,
                           int32_t *claimed);

ErrorBlock *leave_click_mode() {
  end_click_mode();
  return deregister_mouse_hook(click_for_help, 0, 0);
}

ErrorBlock *click_for_help(intptr_t, intptr_t, HWND, MOUSEHOOKSTRUCT *, int32_t message,
                           int32_t *claimed) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
      break;
    default:
      return nullptr;
  }
  *claimed = 1;
  leave_click_mode();
  PointerBlock pointer;
  if (ErrorBlock *e = pointer_read(&pointer)) return e;
  // icon -1 means the pointer is on the window itself; with no control window, the popup goes to
  // the window's client corner.
  HWND control = pointer.icon != -1 ? GetDlgItem(pointer.window, pointer.icon) : nullptr;
  return help_request(pointer.window, pointer.icon, control);
}

}  // namespace

ErrorBlock *help_request(HWND window, int32_t control, HWND control_window) {
  const char *text = nullptr;
  if (ErrorBlock *e = find_text(window, control, &text)) return e;
  if (!text) return nullptr;
  POINT corner = {0, 0};
  // Client point (0, 0) turned into screen coordinates is the corner the popup opens at.
  ClientToScreen(control_window ? control_window : window, &corner);
  return help_popup(window, text, corner.x, corner.y);
}

ErrorBlock *help_popup(HWND window, const char *text, int32_t x, int32_t y) {
  HtmlHelpFn entry;
  if (ErrorBlock *e = html_help_entry(&entry)) return e;
  char shown[HELP_POPUP_CHARS + 1];
  text_decode_bars(shown, sizeof shown, text, nullptr);
  char font[LF_FACESIZE + 32];
  popup_font(window, font, sizeof font);
  HH_POPUP popup = {};
  popup.cbStruct = sizeof popup;
  popup.pszText = shown;
  popup.pt.x = x;
  popup.pt.y = y;
  popup.clrForeground = static_cast<COLORREF>(-1);
  popup.clrBackground = static_cast<COLORREF>(-1);
  popup.rcMargins = {-1, -1, -1, -1};
  popup.pszFont = font;
  // The window HtmlHelpA answers is ignored; only a failed load is an error here.
  entry(window, nullptr, HH_DISPLAY_TEXT_POPUP, reinterpret_cast<DWORD_PTR>(&popup));
  return nullptr;
}

ErrorBlock *help_click_mode(HWND window) {
  if (click_mode) return nullptr;
  // The hook is registered before the flag and pointer change, so a failed registration leaves the
  // mode off with nothing to undo.
  if (ErrorBlock *e = register_mouse_hook(click_for_help, 0, 0)) return e;
  click_mode = true;
  help_mode_set(true);
  busy_push();  // shows the help pointer while help mode is set
  return nullptr;
}

bool help_click_mode_on() { return click_mode; }

ErrorBlock *help_open_file(HWND window, const char *path) {
  bool shown;
  return help_open_file_shown(window, path, &shown);
}

ErrorBlock *help_open_file_shown(HWND window, const char *path, bool *shown) {
  *shown = false;
  char expanded[PATH_BYTES];
  if (ErrorBlock *e = fs_expand_path(path, expanded, sizeof expanded)) return e;
  HtmlHelpFn entry;
  if (ErrorBlock *e = html_help_entry(&entry)) return e;
  *shown = entry(window, expanded, HH_DISPLAY_TOPIC, 0) != nullptr;
  return nullptr;
}

void help_set_fallback(HelpFallbackFn replacement) { fallback = replacement; }

void help_message(HWND window, const HELPINFO *info) {
  // F1 held with Ctrl or Alt gives nothing and Shift+F1 starts click mode; plain F1, or a help
  // request made without F1 down, goes on to the text lookup.
  if (GetKeyState(VK_F1) < 0) {
    if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return;
    if (GetKeyState(VK_SHIFT) < 0) {
      error_report(help_click_mode(window));
      return;
    }
  }
  HWND item = static_cast<HWND>(info->hItemHandle);
  int32_t control = item == window ? -1 : info->iCtrlId;
  // F1 where no help text applies (also on a menu) opens the fallback, the
  // user's guide, rather than doing nothing.
  const char *text = nullptr;
  if (info->iContextType != HELPINFO_MENUITEM) {
    ErrorBlock *e = find_text(window, control, &text);
    if (e) {
      error_report(e);
      return;
    }
  }
  if (!text) {
    if (fallback) error_report(fallback(window));
    return;
  }
  error_report(help_request(window, control, item == window ? nullptr : item));
}

intptr_t help_context_menu(HWND window, HWND clicked, LPARAM position) {
  if (clicked == window) {
    // A right click on the window's own frame or caption is outside its client area: answering 1
    // leaves it to the default procedure's system menu.
    if (DefWindowProcA(window, WM_NCHITTEST, 0, position) != HTCLIENT) return 1;
    error_report(help_request(window, -1, nullptr));
    return 0;
  }
  error_report(help_request(window, GetDlgCtrlID(clicked), clicked));
  return 0;
}

void help_replace_html_help(HtmlHelpFn replacement) { html_help.replacement = replacement; }

void help_html_help_library(const char *name) {
  html_help.library = name;
  // Dropping the cached entry makes the next use load from the new name; the module loaded before
  // stays loaded.
  html_help.system = nullptr;
}
