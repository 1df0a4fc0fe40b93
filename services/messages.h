// Message tokens: "{NAME}" in any user-visible text is replaced by the text
// stored for NAME in the messages store. The store is filled from messages
// files of "TOKEN:text" lines ("//" lines are comments), loaded from a
// directory or from the program's resources of type "MESSAGES".
#ifndef ZARIR_SERVICES_MESSAGES_H
#define ZARIR_SERVICES_MESSAGES_H

#include "services/error.h"

// Makes the store empty. Called once at start-up before any load; calling it
// again forgets (and frees) what was loaded.
void messages_init();

// Appends the entries of a messages file to the store. With a directory,
// reads directory\name; a missing file is error 28 ("Messages file not
// found." while the store is still empty, else the path). Without one
// (directory null), reads the program's resource of type "MESSAGES" called
// name; a missing resource adds nothing and is success. On any error the
// store keeps what it had.
ErrorBlock *messages_load(const char *directory, const char *name);
// Appends the entries of a messages file already in memory (size bytes), as
// a program does that carries its messages inside itself.
ErrorBlock *messages_load_memory(const char *data, int64_t size);

// The text of the first entry whose token equals token exactly, or token
// itself when the store has none (or does not exist). Points into the store
// or at the argument: valid until the next load.
const char *messages_lookup(const char *token);

// Replaces the token references in text in place, never letting the text
// reach capacity characters; what would not fit stays as written. "{{" gives
// "{". Always null.
ErrorBlock *messages_expand(char *text, int capacity);

// Expands the format's tokens (in a 1024-byte work buffer), printf's it into
// output (at most capacity - 1 characters, always terminated) and expands the
// output's tokens. A format over 1023 characters is error 30 and stays
// unexpanded, but the output is still formatted.
// No printf format check: the format is usually a token ("{ETEMP}") whose
// text holds the conversions.
ErrorBlock *messages_sprintf(int capacity, char *output, const char *format, ...);

#endif
