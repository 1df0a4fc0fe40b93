// Pointer shapes and the two key-state questions. The busy count lets nested
// busy periods (a trace inside a command) show the busy shape until the
// outermost one ends. busy_push and busy_pop are plain functions so that the
// application can hand them to the tracing engine as callbacks.
//
// Owned here: the pointer-shape state (loaded shapes, busy count, help mode).
#ifndef ZARIR_TOOLKIT_GADGETS_POINTER_H
#define ZARIR_TOOLKIT_GADGETS_POINTER_H

#include <windows.h>

#include <cstdint>

#include "services/error.h"

// System shapes by number, for pointer_set. 16 and 1 name cursor resources;
// -1 hides the pointer; -2 changes nothing.
enum {
  POINTER_NONE = -2,
  POINTER_HIDE = -1,
  POINTER_ARROW = 0,
  POINTER_RESOURCE = 1,
  POINTER_WAIT = 15,
  POINTER_PROGRAM = 16,
};

// Loads the normal, busy and help shapes (system cursors). Always null.
ErrorBlock *pointers_load();

// Busy count + 1, showing the busy shape (the help shape in help mode).
void busy_push();
// Busy count - 1 (not below 0); at 0 the normal shape shows again.
void busy_pop();
// The number of unfinished busy periods.
int32_t busy_count();

// Switches help mode; answers the previous setting.
bool help_mode_set(bool on);

// For WM_SETCURSOR: while busy, shows the busy (or help) shape and answers
// true; otherwise answers false and changes nothing.
bool busy_setcursor();

// Shows a shape at once. number: a system shape (0, 2-15), 16 the program's
// cursor resource name, 1 the cursor resource name of module (the program's
// when module is null). A cursor that does not exist hides the pointer.
// Always null.
ErrorBlock *pointer_set(int32_t number, const char *name, HMODULE module);

// code -1: 1 while a Shift key is down, else 0; -2: the same for Ctrl. Any
// other code answers -1 ("no key"): there is no keyboard buffer to read.
int32_t key_query(int32_t code);

#endif
