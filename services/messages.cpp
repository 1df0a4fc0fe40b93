// Placeholder until the messages store arrives: every token reference becomes
// its bare name, which is what a store without that token gives.
#include "services/messages.h"

#include <cstring>

ErrorBlock *messages_expand(char *text, int capacity) {
  (void)capacity;  // the text only shrinks here
  char *out = text;
  for (const char *p = text; *p;) {
    const char *close = p[0] == '{' ? strchr(p + 1, '}') : nullptr;
    if (close && close - p - 1 <= 30) {
      size_t n = (size_t)(close - p - 1);
      memmove(out, p + 1, n);
      out += n;
      p = close + 1;
    } else {
      *out++ = *p++;
    }
  }
  *out = '\0';
  return nullptr;
}
