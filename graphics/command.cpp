#include "graphics/command.h"

#include <cstring>

namespace {

// The command at `at`: its letter and where its argument starts. A backslash
// at the very end of the string is a command with no letter, so no walk ever
// reads past the terminating NUL.
char command_head(const char *at, const char **argument) {
  if (*at != '\\') {
    *argument = at;
    return 's';
  }
  if (at[1] == '\0') {
    *argument = at + 1;
    return '\0';
  }
  *argument = at + 2;
  return at[1];
}

// The end of the escaped argument starting at `at`: the next single backslash
// or the end of the string.
const char *argument_end(const char *at) {
  while (*at != '\0') {
    if (*at == '\\') {
      if (at[1] != '\\') break;
      at += 2;
    } else {
      at++;
    }
  }
  return at;
}

// Copies the escaped argument [from, end) to `to`, undoing the doubling.
// `to` may lie at or before `from` in the same buffer.
void unescape(const char *from, const char *end, char *to) {
  while (from < end) {
    if (*from == '\\') from++;  // the first of a doubled pair
    *to++ = *from++;
  }
  *to = '\0';
}

// The first command with `letter`: sets [*start, *end) to its escaped
// argument and returns true; false when there is none, with *end at the end
// of the string.
bool walk_to(const char *string, char letter, const char **start, const char **end) {
  const char *at = string;
  while (*at != '\0') {
    const char *argument;
    char found = command_head(at, &argument);
    const char *stop = argument_end(argument);
    if (found == letter && found != '\0') {
      *start = argument;
      *end = stop;
      return true;
    }
    at = stop;
  }
  *end = at;
  return false;
}

}  // namespace

char command_next(const char *at, char *argument, const char **next) {
  const char *from;
  char letter = command_head(at, &from);
  const char *end = argument_end(from);
  unescape(from, end, argument);
  *next = end;
  return letter;
}

char *command_find(const char *string, char letter, char *buffer) {
  const char *start, *end;
  if (!walk_to(string, letter, &start, &end)) return nullptr;
  unescape(start, end, buffer);
  return buffer;
}

bool command_locate(char letter, const char *string, const char **start, const char **end,
                    const char **string_end) {
  const char *stop;
  bool found = walk_to(string, letter, start, &stop);
  if (found) *end = stop;
  *string_end = found ? stop + strlen(stop) : stop;
  return found;
}

void command_replace(char letter, const char *argument, char *string) {
  const char *start, *end, *string_end;
  if (!command_locate(letter, string, &start, &end, &string_end)) return;
  char *to = string + (start - string);
  size_t length = strlen(argument);
  // Move the tail (with its NUL) first so that the new argument fits exactly.
  memmove(to + length, end, static_cast<size_t>(string_end - end) + 1);
  memcpy(to, argument, length);
}

char *command_escape(char *destination, const char *source, size_t capacity) {
  if (capacity == 0) return destination;
  size_t used = 0;
  for (const char *from = source; *from != '\0'; from++) {
    size_t width = *from == '\\' ? 2 : 1;
    // A backslash whose pair does not fit ends the copy before it: a single
    // backslash at the end would take the next command's letter as escaped.
    if (used + width >= capacity) break;
    destination[used++] = *from;
    if (width == 2) destination[used++] = '\\';
  }
  destination[used] = '\0';
  return destination;
}

bool command_condition(const char *argument, uint32_t flags, bool *condition) {
  bool term = false;  // the value of the term before
  bool negate = false;
  char combine = 0;  // '+', '-' or none
  bool mentions_g = false;
  for (const char *at = argument; *at != '\0'; at++) {
    char c = *at;
    if (c == '!') {
      negate = !negate;
      continue;
    }
    if (c == '+' || c == '-') {
      combine = c;
      continue;
    }
    bool value = term;
    switch (c) {
      case 'F':
        value = (flags & GADGET_FOCUS) != 0;
        break;
      case 'P':
        value = (flags & GADGET_PRESSED) != 0;
        break;
      case 'S':
        value = (flags & GADGET_SELECTED) != 0;
        break;
      case 'M':
        value = (flags & GADGET_MARKED) != 0;
        break;
      case 'G':
        value = (flags & GADGET_DISABLED) != 0;
        mentions_g = true;
        break;
      case '1':
        value = true;
        break;
      case '0':
        value = false;
        break;
      default:
        break;
    }
    if (negate) value = !value;
    if (combine == '+') {
      *condition = *condition || value;
    } else if (combine == '-') {
      *condition = *condition && value;
    } else {
      *condition = value;
    }
    term = value;
    negate = false;
    combine = 0;
  }
  return mentions_g;
}
