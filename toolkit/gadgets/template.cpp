#include "toolkit/gadgets/template.h"

#include <cstdio>
#include <cstring>

#include "services/memblock.h"
#include "services/sys.h"
#include "services/sys_win32.h"
#include "services/text.h"
#include "toolkit/gadgets/abx.h"
#include "toolkit/gadgets/winops.h"
#include "toolkit/task.h"
#include "toolkit/window.h"
#include "toolkit/winproc.h"

namespace {

// Head of the list of registered template tables; newest first.
TemplateTableLink *table_list = nullptr;

// The program-wide table of every dialog resource: its link, its row block
// (grown in steps of 8 rows) and the number the last row was given.
TemplateTableLink program_link = {nullptr, nullptr};
int32_t program_count = 0;
int32_t program_counter = TEMPLATE_ENUM_BASE;
const int64_t kRowStep = 8 * sizeof(TemplateRow);

// The system colour COLOR_BTNFACE as a class brush is its index + 1.
HBRUSH button_face_brush() { return reinterpret_cast<HBRUSH>((INT_PTR)(COLOR_BTNFACE + 1)); }

void push_table(TemplateTableLink *link) {
  link->next = table_list;
  table_list = link;
}

// The bytes of the dialog resource `name`.
ErrorBlock *load_template(const char *name, const void **data) {
  uint32_t size;
  return sys_resource_data(name, reinterpret_cast<const char *>(RT_DIALOG), data, &size);
}

// The rows of the program-wide table and the error that stopped the
// enumeration, for the enumeration callback.
struct EnumState {
  ErrorBlock *error;
};

// Adds one dialog resource to the program-wide table. Every step is checked
// before the table changes, so a failure leaves the rows already added and a
// 0 row after them.
BOOL CALLBACK add_enumerated(HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
  EnumState *state = reinterpret_cast<EnumState *>(param);
  char numbered[16];
  const char *text = name;
  if (IS_INTRESOURCE(name)) {
    // FindResource takes a numbered resource written as "#n".
    snprintf(numbered, sizeof numbered, "#%u",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(name)));
    text = numbered;
  }
  const void *data;
  if ((state->error = load_template(text, &data))) return FALSE;
  size_t length = strlen(text);
  char *copy = nullptr;
  if ((state->error = heap_alloc(&copy, static_cast<int64_t>(length) + 1))) return FALSE;
  memcpy(copy, text, length + 1);
  int64_t needed = static_cast<int64_t>(program_count + 2) * sizeof(TemplateRow);
  if ((state->error = heap_reserve(&program_link.rows, needed, kRowStep))) {
    heap_free(&copy);
    return FALSE;
  }
  TemplateRow &row = program_link.rows[program_count];
  row.tag = ++program_counter;
  row.flags = 0;
  row.data = data;
  row.name = copy;
  program_link.rows[++program_count] = TemplateRow{0, 0, nullptr, nullptr};
  return TRUE;
}

ErrorBlock *register_program_table() {
  if (!program_link.rows) {
    if (ErrorBlock *e = heap_alloc(&program_link.rows, kRowStep)) return e;
    program_link.rows[0] = TemplateRow{0, 0, nullptr, nullptr};
    push_table(&program_link);
  }
  EnumState state = {nullptr};
  ErrorBlock *e = sys_enum_resource_names(task_instance(), RT_DIALOG, add_enumerated,
                                          reinterpret_cast<LONG_PTR>(&state));
  // A step that failed stops the enumeration; should the system still call
  // that a success, the step's own error is the answer.
  return e ? e : state.error;
}

}  // namespace

ErrorBlock *templates_init() {
  table_list = nullptr;
  HINSTANCE instance = task_instance();
  WNDCLASSA task_class = {};
  task_class.style = CS_DBLCLKS;
  task_class.lpfnWndProc = winproc;
  // Dialogs made from templates keep the dialog manager's words here; their
  // size depends on the pointer size.
  task_class.cbWndExtra = DLGWINDOWEXTRA;
  task_class.hInstance = instance;
  task_class.hIcon = LoadIconA(instance, task_icon_name());
  task_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  task_class.hbrBackground = button_face_brush();
  task_class.lpszClassName = TEMPLATE_TASK_CLASS;
  if (ErrorBlock *e = sys_register_class(&task_class, nullptr)) return e;

  WNDCLASSA gadget_class = {};
  gadget_class.style = CS_DBLCLKS;
  gadget_class.lpfnWndProc = abx_window_proc;
  gadget_class.cbWndExtra = sizeof(LONG_PTR);
  gadget_class.hInstance = instance;
  gadget_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  gadget_class.hbrBackground = button_face_brush();
  gadget_class.lpszClassName = TEMPLATE_GADGET_CLASS;
  return sys_register_class(&gadget_class, nullptr);
}

ErrorBlock *template_register(TemplateRow *rows, TemplateTableLink *link) {
  if (!rows) return register_program_table();
  if (link) {
    link->rows = rows;
    push_table(link);
  }
  for (TemplateRow *row = rows; row->tag != 0; row++) {
    if (ErrorBlock *e = load_template(row->name, &row->data)) return e;
  }
  return nullptr;
}

ErrorBlock *template_find(int32_t tag, const void **data) {
  for (TemplateTableLink *link = table_list; link; link = link->next) {
    for (const TemplateRow *row = link->rows; row->tag != 0; row++) {
      if (row->tag == tag) {
        *data = row->data;
        return nullptr;
      }
    }
  }
  *data = nullptr;
  return error_raisef(ERR_TEMPLATE_TAG, tag);
}

int32_t template_tag_of(const char *name) {
  for (TemplateTableLink *link = table_list; link; link = link->next) {
    for (const TemplateRow *row = link->rows; row->tag != 0; row++) {
      if (row->name && text_compare_nocase(row->name, name) == 0) return row->tag;
    }
  }
  return 0;
}

ErrorBlock *template_create(int32_t tag, const char *title, HWND owner, HWND *window) {
  *window = nullptr;
  const void *data;
  if (ErrorBlock *e = template_find(tag, &data)) return e;
  if (ErrorBlock *e = window_create(data, window, owner)) return e;
  return title ? window_set_title(*window, title) : nullptr;
}

void template_forget_program_table() {
  if (!program_link.rows) return;
  for (TemplateRow *row = program_link.rows; row->tag != 0; row++) {
    char *name = const_cast<char *>(row->name);
    heap_free(&name);
  }
  heap_free(&program_link.rows);
  for (TemplateTableLink **at = &table_list; *at; at = &(*at)->next) {
    if (*at == &program_link) {
      *at = program_link.next;
      break;
    }
  }
  program_count = 0;
  program_counter = TEMPLATE_ENUM_BASE;
}
