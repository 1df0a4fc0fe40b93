// The template registry and the toolkit's two window classes. Every toolkit
// window is made from a dialog-template resource; tables of rows map a
// template's numeric tag and its resource name to the template's bytes.
// Registered tables form a list, newest first, and every lookup walks it from
// the head, so a table registered later wins.
#ifndef ZARIR_TOOLKIT_GADGETS_TEMPLATE_H
#define ZARIR_TOOLKIT_GADGETS_TEMPLATE_H

#include <windows.h>

#include <cstdint>

#include "services/error.h"

// The class of every window made from a template, and of the gadget.
#define TEMPLATE_TASK_CLASS "Task"
#define TEMPLATE_GADGET_CLASS "abx"

// Tags given to the templates found by enumerating the program's dialogs
// start after this number.
#define TEMPLATE_ENUM_BASE 0x10000

// One row of a table; a row with tag 0 ends the table.
struct TemplateRow {
  int32_t tag;
  uint32_t flags;    // carried along, never interpreted here
  const void *data;  // the template bytes; filled by template_register
  const char *name;  // the dialog resource's name
};

// A registered table; the caller owns it and it is never freed.
struct TemplateTableLink {
  TemplateTableLink *next;
  TemplateRow *rows;
};

// Empties the list of template tables and registers the classes "Task" (with
// the task's icon) and "abx". The first registration failure is returned
// ("RegisterClass"); "abx" is not tried when "Task" failed.
ErrorBlock *templates_init();

// With rows: puts the table at the head of the list (through `link`, when
// given) and then fills each row's data from the dialog resource of its name,
// stopping at the first failure (rows before it keep their data).
// Without rows: adds every dialog resource of the program to one program-wide
// table, numbering them from TEMPLATE_ENUM_BASE + 1 in the order found.
ErrorBlock *template_register(TemplateRow *rows, TemplateTableLink *link);

// The data of the first row with `tag`; ERR_TEMPLATE_TAG when none has it.
ErrorBlock *template_find(int32_t tag, const void **data);

// The tag of the first row whose name equals `name` without regard to case;
// 0 when there is none.
int32_t template_tag_of(const char *name);

// Creates the window of template `tag`, owned by `owner` when given, and sets
// its title (tokens expanded) when `title` is given.
ErrorBlock *template_create(int32_t tag, const char *title, HWND owner, HWND *window);

// For tests: forgets the program-wide table (its blocks are freed).
void template_forget_program_table();

#endif
