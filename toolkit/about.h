// The About window: the program's name, version, author, ownership notice
// and three links (e-mail, web site, home page), all texts from the messages
// file, so any program on the toolkit can use it. Made from the template
// with tag 3 ("Info"), which the program registers.
//
// Owned here: the About window's handle while it is open (at most one).
#ifndef ZARIR_TOOLKIT_ABOUT_H
#define ZARIR_TOOLKIT_ABOUT_H

#include <windows.h>

#include <cstdint>

#include "services/error.h"

enum {
  ABOUT_TEMPLATE = 3,  // the template's tag, also the window's help number
  ABOUT_OK = 1,
  ABOUT_WEB = 1000,
  ABOUT_NAME = 1012,
  ABOUT_VERSION = 1013,
  ABOUT_AUTHOR = 1014,
  ABOUT_COPY = 1015,
  ABOUT_EMAIL = 1016,
  ABOUT_HOME = 1018,
};

// Opens the About window owned by parent, or shows the open one again. The
// version line reads "2.20 (04-February-18)" for version 220 and that text;
// name null shows "{NAME}" from the messages file. Escape, OK and the close
// box close it; a click on a link hands its address to the shell. The error
// of creating the window or of registering its handlers (nothing stays open
// then).
ErrorBlock *about_open(HWND parent, int32_t version, const char *version_text, const char *name);
// Removes the window's handlers, deletes it and forgets it. Nothing when it
// is not open. Always null.
ErrorBlock *about_close();
// The open About window, or null.
HWND about_window();

// Test seam: the function that opens a link's address (null: the shell's
// "open" verb, with the program's window shown normally).
typedef void (*AboutOpenFn)(HWND window, const char *target);
void about_replace_opener(AboutOpenFn opener);

#endif
