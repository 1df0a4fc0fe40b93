/*
 * Sets a window's title from a bounded local copy whose tokens are expanded in place before the
 * text goes out.
 */
#include "gadgets/winops.h"

#include "services/messages.h"
#include "services/sys_win32.h"
#include "services/text.h"

ErrorBlock *window_set_title(HWND window, const char *title) {
  char text[1024];
  text_copy_bounded(text, title, sizeof text);
  if (ErrorBlock *e = messages_expand(text, sizeof text)) return e;
  return sys_set_window_text(window, text);
}
