// Interactive help: a short text for a window or for one control of it, from
// help files of lines like
//   Settings,1010:Average error measured in pixels.
// (a window's template name, its control numbers, a colon, the text). "/"
// lines and empty lines are comments. The texts may hold bar escapes ("|M"
// for a line break), decoded when the file is loaded.
//
// Owned here: the three help tables (index, entries, texts), for the whole
// run. Showing a text is the toolkit's (toolkit/help.h).
#ifndef ZARIR_SERVICES_HELP_H
#define ZARIR_SERVICES_HELP_H

#include <cstdint>

#include "services/error.h"

enum {
  HELP_WINDOW_ITSELF = 255,  // the entry's text is for the window, not a control
  HELP_ANY_CONTROL = 254,    // the entry's text is for every control of the window
  HELP_LINE_CHARS = 1023,    // longer lines are cut
};

// The window number (template number) of a window name, letter case
// ignored; below 1 when the name is not known. The help files name windows,
// the program asks by number: the toolkit hands in its template lookup.
typedef int32_t (*HelpWindowNumberFn)(const char *name);

// Adds the entries of a help file to the tables; entries of a window already
// known go behind its earlier ones. With a directory, reads directory\name
// (a missing file is error 28 naming the path); without one, the program's
// resource of type "INTHELP" called name (a missing one is the FindResource
// error). Lines for windows that window_number does not know are skipped. A
// line whose control numbers end without a colon ends the loading there,
// with nothing of that line kept (success). Without memory: error 2, and
// every line before the one that failed stays usable.
ErrorBlock *helpfile_load(const char *directory, const char *name,
                          HelpWindowNumberFn window_number);
// The same for a help file already in memory (size bytes), read as the
// resource is.
ErrorBlock *helpfile_load_memory(const char *data, int64_t size, HelpWindowNumberFn window_number);

// The text for a control of a window (control -1: the window itself), or
// null: the first of the window's entries, in file order, that names the
// control, that names the window itself when control is -1, or that is for
// any control. Points into the tables: valid until the next load.
const char *help_lookup(int32_t window, int32_t control);

// Frees the tables, as before the first load.
void help_forget();

#endif
