// The system's file open and save dialogs, in file-type numbers: the caller
// names groups of types (opening) or save choices (saving), the dialogs'
// filters are built from the registered file-type tables, and the chosen
// file is handed to a callback with its type. A cancelled dialog is success.
#ifndef ZARIR_TOOLKIT_GADGETS_FILEDLG_H
#define ZARIR_TOOLKIT_GADGETS_FILEDLG_H

#include <windows.h>
// After windows.h, which it needs.
#include <commdlg.h>

#include <cstdint>

#include "services/error.h"

// One entry of the open dialog's type list.
struct FileGroup {
  const char *name;      // shown in the list; tokens expanded
  int32_t count;         // of types
  const int32_t *types;  // -1 stands for all files
};

// A choice function: the file type of choice index into *type; while the
// save dialog is open, text holds the typed name and may be rewritten.
typedef ErrorBlock *(*SaveChooseFn)(int32_t index, int32_t *type, char *text, int32_t capacity);

struct SaveChoice {
  const char *label;    // shown in the list; tokens expanded
  SaveChooseFn choose;  // may be null
};

typedef ErrorBlock *(*FileLoadFn)(const char *path, int32_t type, intptr_t argument, int32_t zero);
typedef ErrorBlock *(*FileSaveFn)(const char *path, int32_t type);

enum {
  FILE_OPEN_FILTER_SIZE = 256,
  FILE_SAVE_FILTER_SIZE = 512,
};

// path: 260 bytes holding the proposed path; receives the chosen one. Without
// a load callback the file goes to load_file_now. Null on success and on
// cancel, else the callback's error.
ErrorBlock *file_open_dialog(char *path, const FileGroup *groups, int32_t group_count,
                             FileLoadFn load, intptr_t argument, HWND owner);

// Offers the choices to the next save dialog only; current (owned by the
// caller) is the index the dialog starts on and follows the user's choice.
void save_choices_set(int32_t count, const SaveChoice *choices, int32_t *current);

// path: the proposed name or path, capacity bytes; receives the chosen path
// with the extension of the chosen type. Null on success and on cancel; a
// choice function's error (the dialog is then not shown); the callback's.
ErrorBlock *file_save_dialog(char *path, int32_t capacity, int32_t default_type, FileSaveFn save,
                             HWND owner);

// The filters, open to tests: pairs of NUL-terminated texts ended by an
// empty text, always ended even when cut to fit.
void file_open_filter(const FileGroup *groups, int32_t group_count, char *filter, int32_t size);
ErrorBlock *file_save_filter(int32_t default_type, char *filter, int32_t size);

// The save dialog's type as the user's choices leave it.
int32_t file_save_current_type();

// The initial folder a proposed path gives: all before its leaf, without the
// separator ("" for a bare name, "C:" for "C:\\x.bmp").
void file_initial_folder(const char *path, char *folder, int32_t size);

// Runs in place of the system's dialog when set: tests answer it. The
// structure is filled as the dialog would get it; return non-zero for OK.
typedef BOOL (*FileDialogRunner)(OPENFILENAMEA *dialog, bool save);
void file_dialog_set_runner(FileDialogRunner runner);

#endif
