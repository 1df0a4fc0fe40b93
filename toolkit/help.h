// Showing interactive help: the help request of a window (F1, a right click,
// or Shift+F1 and then a click), the text popup and the compiled help file,
// both through HTML Help. The texts come from the help tables of
// services/help.h, or from the window's own EV_HELP handler.
//
// Owned here: the click-for-help mode flag and HTML Help's entry point,
// loaded from hhctrl.ocx on first use (the program does not link against
// HTML Help's import library, so it starts where HTML Help is missing).
#ifndef ZARIR_TOOLKIT_HELP_H
#define ZARIR_TOOLKIT_HELP_H

#include <windows.h>

#include <cstdint>

#include "services/error.h"

// The help popup shows at most this many characters of a text.
enum { HELP_POPUP_CHARS = 256 };

// Help for a control of the window (control -1 and no control window: the
// window itself). The window's first EV_HELP registration says where the
// text comes from: its handler, or else help_lookup of its user word (the
// window's template number). A text found is shown at the top-left corner of
// the control's client area (the window's for the window itself). A window
// without a registration, or without a text, gets nothing. The handler's
// error, or the popup's, is returned.
ErrorBlock *help_request(HWND window, int32_t control, HWND control_window);

// Shows text (bar escapes decoded, at most HELP_POPUP_CHARS characters) in
// HTML Help's text popup at the screen point (x, y) in pixels, in the font of
// the window. An error when HTML Help cannot be loaded.
ErrorBlock *help_popup(HWND window, const char *text, int32_t x, int32_t y);

// Starts click-for-help mode (Shift+F1): the help pointer shows, and the next
// button press on a window's client area or frame is taken from that window
// and gives help for the window and control under the pointer instead. Does
// nothing while the mode is on. The error of installing the mouse hook.
ErrorBlock *help_click_mode(HWND window);
bool help_click_mode_on();

// Opens the compiled help file at path (registry and environment references
// expanded first) with HTML Help. The error of the expansion or of loading
// HTML Help.
ErrorBlock *help_open_file(HWND window, const char *path);
// The same, and *shown tells whether the viewer opened a window for it.
ErrorBlock *help_open_file_shown(HWND window, const char *path, bool *shown);

// What F1 does where no help text applies (the window has no help entry, or
// none for the control): typically open the user's guide. Null: nothing.
typedef ErrorBlock *(*HelpFallbackFn)(HWND window);
void help_set_fallback(HelpFallbackFn fallback);

// The window procedure's rows: WM_HELP (info from lParam) and WM_CONTEXTMENU
// (the window clicked and the screen position). help_context_menu answers the
// result word: 1 lets the default procedure show the system menu.
void help_message(HWND window, const HELPINFO *info);
intptr_t help_context_menu(HWND window, HWND clicked, LPARAM position);

// Test seams. HtmlHelpA's type; a replacement gets every call instead of the
// system (null: the system's again). A library name makes the next loading
// use that file instead of hhctrl.ocx (null: hhctrl.ocx), so a missing HTML
// Help can be tested.
typedef HWND(WINAPI *HtmlHelpFn)(HWND caller, LPCSTR file, UINT command, DWORD_PTR data);
void help_replace_html_help(HtmlHelpFn replacement);
void help_html_help_library(const char *name);

#endif
