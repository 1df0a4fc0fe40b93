// Toolkit windows: a window of the class "Task" made from a dialog template.
#ifndef ZARIR_TOOLKIT_WINDOW_H
#define ZARIR_TOOLKIT_WINDOW_H

#include <windows.h>

#include "services/error.h"

// Creates a window from the template bytes `data`, owned by `owner` when
// given (the owner is its parent window for the system). The dialog manager
// runs it with a dialog procedure that handles nothing, so the toolkit's
// window procedure does all the work. "CreateDialogIndirect" on failure.
ErrorBlock *window_create(const void *data, HWND *window, HWND owner);

// The owner given to the latest window_create: the window procedure reads it
// while the window is being created.
HWND window_creation_owner();

#endif
