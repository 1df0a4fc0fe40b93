// Gadget command strings: the window text of an "abx" gadget is a sequence of
// commands, each a backslash, one letter and an argument running to the next
// single backslash ("\L\V\sX 1200 x Y 600\KD1"). Inside an argument a doubled
// backslash stands for one backslash. Text before the first backslash is the
// argument of an implied `s` command, so plain text is simply what the gadget
// shows.
//
// Everything here works on NUL-terminated byte strings and never allocates;
// the caller owns every buffer.
#ifndef ZARIR_GRAPHICS_COMMAND_H
#define ZARIR_GRAPHICS_COMMAND_H

#include <cstddef>
#include <cstdint>

// The longest command string a gadget keeps (its text buffers hold 1024 bytes).
#define COMMAND_MAX 1023

// Reads the command at `at`: returns its letter, copies its argument with the
// doubled backslashes made single into `argument` (which must hold the whole
// argument) and sets *next to the backslash that starts the next command, or
// to the end of the string. A string that ends in a single backslash gives a
// command with letter NUL and an empty argument, and *next at the end.
char command_next(const char *at, char *argument, const char **next);

// Copies the argument of the first command with `letter`, unescaped, into
// `buffer` and returns buffer; returns nullptr when no command has the letter.
// The buffer may be `string` itself: the copy never runs ahead of the reading.
char *command_find(const char *string, char letter, char *buffer);

// Where the first command with `letter` keeps its argument: [*start, *end) in
// `string`, still escaped. *string_end is the end of the string in every case.
// Returns false, leaving *start and *end unset, when no command has the letter.
bool command_locate(char letter, const char *string, const char **start, const char **end,
                    const char **string_end);

// Puts `argument`, unchanged (its backslashes are not doubled), in place of the
// argument of the first command with `letter`, moving the rest of the string.
// Nothing happens when the letter is absent. The caller guarantees room.
void command_replace(char letter, const char *argument, char *string);

// Copies `source` into `destination` doubling every backslash, writing at most
// capacity - 1 characters and the NUL. The copy ends before a backslash
// whose pair does not fit, so the result never ends in a single backslash.
char *command_escape(char *destination, const char *source, size_t capacity);

// A gadget's state flags (one word per gadget), as the `O` condition names
// them: F focus, P pressed, S selected, M (never set), G disabled.
enum : uint32_t {
  GADGET_FOCUS = 1,
  GADGET_PRESSED = 2,
  GADGET_SELECTED = 4,
  GADGET_MARKED = 8,
  GADGET_DISABLED = 16,
};

// Evaluates the condition of an `O` command against the gadget's flags,
// starting from *condition (the condition so far) and leaving the result
// there. Terms are read left to right: prefixes `!` (negate), `+` (OR with
// the condition so far), `-` (AND; the last of `+` and `-` counts), then one
// letter: F P S M G, 1 true, 0 false, any other the value of the term before
// it (false for the first). A term without `+` or `-` replaces the condition.
// Answers whether the argument mentions `G`, which turns off the automatic
// greying of a disabled gadget's text and sprites.
bool command_condition(const char *argument, uint32_t flags, bool *condition);

#endif
