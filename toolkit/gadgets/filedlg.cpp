#include "toolkit/gadgets/filedlg.h"

#include <cstring>

#include "services/filetype.h"
#include "services/messages.h"
#include "services/text.h"
#include "toolkit/broadcast.h"

namespace {

// Builds a filter: pairs of texts, each with its NUL, ended by an empty text.
// Two bytes are always kept back, for the NUL of the text being written and
// the empty text that ends the list, so a cut filter is still a whole one.
struct FilterWriter {
  char *buffer;
  int32_t size;
  int32_t position = 0;
  bool full = false;

  FilterWriter(char *b, int32_t s) : buffer(b), size(s) {
    if (size >= 2) {
      buffer[0] = 0;
      buffer[1] = 0;
    } else {
      full = true;
    }
  }
  // Appends text to the text being written, cut to the room left.
  void add(const char *text) {
    if (full) return;
    int32_t room = size - 2 - position;
    int32_t length = (int32_t)strlen(text);
    if (length > room) length = room;
    if (length < 0) length = 0;
    memcpy(buffer + position, text, length);
    position += length;
  }
  // Ends the text being written; the list stays ended behind it.
  void end_text() {
    if (full) return;
    buffer[position++] = 0;
    buffer[position] = 0;
    if (position > size - 2) full = true;
  }
};

// Copies a label with its tokens expanded.
void add_expanded(FilterWriter *writer, const char *label) {
  char text[FILE_SAVE_FILTER_SIZE];
  text_copy_bounded(text, label ? label : "", sizeof text);
  messages_expand(text, sizeof text);
  writer->add(text);
}

void add_pattern(FilterWriter *writer, int32_t type, const char *format) {
  char extension[32];
  filetype_extension(type, extension, sizeof extension, 0, nullptr);
  char pattern[48];
  buf_printf(sizeof pattern, nullptr, pattern, format, extension);
  writer->add(pattern);
}

// "*.jpg;*.jpeg;": one pattern for each extension a type has (a type of
// several rows, as JPEG), so the open dialog shows all its files.
void add_every_pattern(FilterWriter *writer, int32_t type) {
  for (int n = 0;; n++) {
    char extension[32];
    int found = 0;
    filetype_extension(type, extension, sizeof extension, n, &found);
    // A type without a row of its own: the default row's extension, once.
    if (!found && n > 0) return;
    char pattern[48];
    buf_printf(sizeof pattern, nullptr, pattern, "*.%s;", extension);
    writer->add(pattern);
    if (!found) return;
  }
}

// Save side: the choice list armed for the next dialog and the type the
// dialog in progress will use.
struct SaveState {
  const SaveChoice *choices = nullptr;
  int32_t count = 0;
  int32_t *current = nullptr;
  bool armed = false;
  int32_t type = FILETYPE_DATA;
  FileSaveFn save = nullptr;
};
SaveState save_state;

char open_filter[FILE_OPEN_FILTER_SIZE];
char save_filter[FILE_SAVE_FILTER_SIZE];
FileDialogRunner runner = nullptr;

// The file-name field of the dialogs: a combo box on later systems, an edit
// field on earlier ones.
enum { FIELD_NAME_COMBO = 1148, FIELD_NAME_EDIT = 1152 };
const UINT SELECT_NAME = WM_APP + 0x5A;

// Gives the file-name field the focus with all its text selected, so what
// the user types replaces the proposed name.
void select_name(HWND dialog) {
  if (HWND combo = GetDlgItem(dialog, FIELD_NAME_COMBO)) {
    SetFocus(combo);
    SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
    return;
  }
  if (HWND edit = GetDlgItem(dialog, FIELD_NAME_EDIT)) {
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
  }
}

// The user picked another entry of the type list: the choice's function may
// rewrite the typed name, and the save will use the choice's type. Once the
// dialog is laid out (it puts the caret at the start of the name), the name
// is selected.
UINT_PTR CALLBACK save_hook(HWND hook, UINT message, WPARAM, LPARAM lparam) {
  if (message == SELECT_NAME) {
    select_name(GetParent(hook));
    return 0;
  }
  if (message != WM_NOTIFY) return 0;
  const OFNOTIFYA *notify = (const OFNOTIFYA *)lparam;
  if (notify->hdr.code == CDN_INITDONE) {
    PostMessageA(hook, SELECT_NAME, 0, 0);
    return 0;
  }
  if (notify->hdr.code != CDN_TYPECHANGE) return 0;
  int32_t i = (int32_t)notify->lpOFN->nFilterIndex - 1;
  HWND dialog = GetParent(hook);
  char text[MAX_PATH] = "";
  SendMessageA(dialog, CDM_GETSPEC, sizeof text, (LPARAM)text);
  text[sizeof text - 1] = 0;
  int32_t type = save_state.type;
  if (i >= 0 && i < save_state.count && save_state.choices[i].choose) {
    save_state.choices[i].choose(i, &type, text, sizeof text);
    text[sizeof text - 1] = 0;
  }
  save_state.type = type;
  if (save_state.current && i >= 0 && i < save_state.count) *save_state.current = i;
  SendMessageA(dialog, CDM_SETCONTROLTEXT, 1152, (LPARAM)fs_leaf(text));
  return 0;
}

// What both dialogs are given: the leaf of the proposed path in the name
// field, the folder before it, the filter and the owner.
struct DialogStart {
  char name[MAX_PATH];
  char folder[MAX_PATH];
  OPENFILENAMEA dialog;
};

void dialog_start(DialogStart *start, const char *path, const char *filter, HWND owner) {
  text_copy_bounded(start->name, fs_leaf(path), sizeof start->name);
  file_initial_folder(path, start->folder, sizeof start->folder);
  start->dialog = OPENFILENAMEA();
  start->dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
  start->dialog.hwndOwner = owner;
  start->dialog.lpstrFilter = filter;
  start->dialog.nFilterIndex = 1;
  start->dialog.lpstrFile = start->name;
  start->dialog.nMaxFile = sizeof start->name;
  start->dialog.lpstrInitialDir = start->folder;
}

BOOL run_dialog(OPENFILENAMEA *dialog, bool save) {
  if (runner) return runner(dialog, save);
  return save ? GetSaveFileNameA(dialog) : GetOpenFileNameA(dialog);
}

}  // namespace

void file_initial_folder(const char *path, char *folder, int32_t size) {
  const char *leaf = fs_leaf(path);
  int32_t length = (int32_t)(leaf - path);
  if (length > 0) length--;  // the separator before the leaf
  if (length > size - 1) length = size - 1;
  if (length < 0) length = 0;
  memcpy(folder, path, length);
  folder[length] = 0;
}

void file_open_filter(const FileGroup *groups, int32_t group_count, char *filter, int32_t size) {
  FilterWriter writer(filter, size);
  for (int32_t g = 0; g < group_count; g++) {
    add_expanded(&writer, groups[g].name);
    writer.end_text();
    for (int32_t t = 0; t < groups[g].count; t++) {
      if (groups[g].types[t] == -1)
        writer.add("*.*;");
      else
        add_every_pattern(&writer, groups[g].types[t]);
    }
    writer.end_text();
  }
}

ErrorBlock *file_open_dialog(char *path, const FileGroup *groups, int32_t group_count,
                             FileLoadFn load, intptr_t argument, HWND owner) {
  file_open_filter(groups, group_count, open_filter, sizeof open_filter);
  DialogStart start;
  dialog_start(&start, path, open_filter, owner);
  start.dialog.Flags = OFN_FILEMUSTEXIST;
  if (!run_dialog(&start.dialog, false)) return nullptr;  // cancelled: nothing to do

  text_copy_bounded(path, start.name, MAX_PATH);
  int32_t type = fs_file_type(path);
  if (load) return load(path, type, argument, 0);
  load_file_now(path, type, 0, nullptr);
  return nullptr;
}

void save_choices_set(int32_t count, const SaveChoice *choices, int32_t *current) {
  save_state.choices = choices;
  save_state.count = count;
  save_state.current = current;
  save_state.armed = count > 0;
}

int32_t file_save_current_type() { return save_state.type; }

ErrorBlock *file_save_filter(int32_t default_type, char *filter, int32_t size) {
  FilterWriter writer(filter, size);
  if (save_state.armed) {
    save_state.armed = false;
  } else {
    save_state.count = 0;
  }
  if (save_state.count == 0) {
    save_state.type = default_type;
    char description[256];
    filetype_description_copy(default_type, description, sizeof description);
    add_expanded(&writer, description);
    writer.end_text();
    add_pattern(&writer, default_type, "*.%s");
    writer.end_text();
    return nullptr;
  }
  int32_t c = save_state.current ? *save_state.current : 0;
  if (c < 0 || c >= save_state.count) c = 0;
  for (int32_t i = 0; i < save_state.count; i++) {
    const SaveChoice &choice = save_state.choices[i];
    int32_t type = FILETYPE_DATA;
    char text[MAX_PATH] = "";
    if (choice.choose) {
      if (ErrorBlock *e = choice.choose(i, &type, text, sizeof text)) return e;
    }
    if (i == c) save_state.type = type;
    add_expanded(&writer, choice.label);
    writer.end_text();
    add_pattern(&writer, type, "*.%s");
    writer.end_text();
  }
  const SaveChoice &chosen = save_state.choices[c];
  if (chosen.choose) {
    int32_t type = save_state.type;
    char text[MAX_PATH] = "";
    if (ErrorBlock *e = chosen.choose(c, &type, text, sizeof text)) return e;
  }
  return nullptr;
}

ErrorBlock *file_save_dialog(char *path, int32_t capacity, int32_t default_type, FileSaveFn save,
                             HWND owner) {
  save_state.save = save;
  if (ErrorBlock *e = file_save_filter(default_type, save_filter, sizeof save_filter)) return e;
  DialogStart start;
  dialog_start(&start, path, save_filter, owner);
  OPENFILENAMEA &dialog = start.dialog;
  dialog.nFilterIndex = save_state.count > 0 && save_state.current ? *save_state.current + 1 : 1;
  dialog.lpfnHook = save_hook;
  dialog.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_HIDEREADONLY;
  if (!run_dialog(&dialog, true)) return nullptr;  // cancelled: nothing saved

  text_copy_bounded(path, start.name, capacity);
  // A name typed with the extension of another choice ("bus.svg" while the
  // list shows EMF) picks that choice.
  for (int32_t i = 0; i < save_state.count; i++) {
    const SaveChoice &choice = save_state.choices[i];
    int32_t type = FILETYPE_DATA;
    char unused[MAX_PATH] = "";
    if (!choice.choose || choice.choose(i, &type, unused, sizeof unused)) continue;
    char other[32];
    filetype_extension(type, other, sizeof other, 0, nullptr);
    if (other[0] && !fs_ext_differs(path, other)) {
      save_state.type = type;
      if (save_state.current) *save_state.current = i;
      break;
    }
  }
  char extension[32];
  filetype_extension(save_state.type, extension, sizeof extension, 0, nullptr);
  if (extension[0] && fs_ext_differs(path, extension)) {
    if (ErrorBlock *e = fs_set_ext(path, capacity, extension)) return e;
  }
  char chosen[MAX_PATH];
  text_copy_bounded(chosen, path, sizeof chosen);
  if (save) return save(chosen, save_state.type);
  return nullptr;
}

void file_dialog_set_runner(FileDialogRunner replacement) { runner = replacement; }
