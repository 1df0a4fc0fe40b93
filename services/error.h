// Error blocks: every fallible operation returns a pointer to one of the two
// static blocks below, or null for success. Callers never own or free a block,
// and never keep the pointer across another call that may fail. Each thread
// has its own pair, so a block is read on the thread that raised it; another
// thread gets a copy through error_copy.
#ifndef ZARIR_SERVICES_ERROR_H
#define ZARIR_SERVICES_ERROR_H

#include <cstdint>

enum { ERROR_TEXT_BYTES = 252 };  // 251 characters and the terminator

struct ErrorBlock {
  int32_t number;
  char text[ERROR_TEXT_BYTES];
};

// One row of an error table. A table is an array of rows ended by a row whose
// number is 0. The text is a literal message or a {TOKEN} of the messages file.
struct ErrorTableRow {
  int32_t number;
  const char *text;
};

// Owned by whoever registers the table (a static object); never freed.
struct ErrorTableLink {
  ErrorTableLink *next;
  const ErrorTableRow *rows;
};

// Number 0 is success: returns null and touches nothing. Otherwise fills the
// toolkit block with the number and its expanded table text (not a format).
ErrorBlock *error_raise(int32_t number);

// The table text of the number, expanded, is used as a printf format.
ErrorBlock *error_raisef(int32_t number, ...);

// As error_raisef with the caller's format. Never returns null, even for 0.
ErrorBlock *error_make(int32_t number, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// The text of the newest registered row for the number, or "{ENOE}".
const char *error_token(int32_t number);

// Puts the table at the head of the list, so it is searched first. Always null.
ErrorBlock *error_table_register(const ErrorTableRow *rows, ErrorTableLink *link);

// Forgets every registered table (the links are left as they are). Always null.
ErrorBlock *error_tables_reset();

// Expands the {TOKEN}s of text in place, within capacity bytes. The messages
// store installs its expansion when it starts (messages_init), so error texts
// read as messages without this module knowing the store; until then texts
// are kept as they are written.
typedef void (*ErrorExpandFn)(char *text, int capacity);
void error_set_expander(ErrorExpandFn expand);

// The second static block, filled only by the system call wrappers.
ErrorBlock *error_system_block();

// Fills this thread's toolkit block with the number and text of a block
// copied from another thread, word for word (no expansion). Never null.
ErrorBlock *error_copy(const ErrorBlock *from);

// The error table of the toolkit and its services, ended by a 0 row.
extern const ErrorTableRow error_toolkit_rows[];

// Error numbers raised by name in the code.
enum {
  ERR_MEMORY = 2,          // {EME} Not enough memory.
  ERR_READ = 3,            // {ERD} Error reading data.
  ERR_WRITE = 4,           // {EWR} Error writing data.
  ERR_CORRUPT_MEMORY = 5,  // negative block size
  ERR_EVENT = 20,          // {ENOEVENT}
  ERR_TEMPLATE_TAG = 21,   // {ETEMPX} Bad template tag %d.
  ERR_REPORT_SILENT = 23,  // never shown by the error report
  ERR_GRAPHICS = 25,       // failed graphics call (system block only)
  ERR_SAVE_CANCELLED = 24,
  ERR_LOAD_CANCELLED = 26,
  ERR_NOT_FOUND = 28,   // {ENOTFOUND}
  ERR_MAX_STRING = 30,  // {EMAXSTRING}
};

#endif
