// Everyday operations on toolkit windows and their gadgets (controls, named by
// their identifiers, "icons" in the toolkit's blocks), in toolkit units: the
// program calls these rather than the system.
#ifndef ZARIR_TOOLKIT_GADGETS_WINOPS_H
#define ZARIR_TOOLKIT_GADGETS_WINOPS_H

#include <windows.h>

#include <cstdint>

#include "services/error.h"
#include "toolkit/handlers.h"
#include "toolkit/window.h"

// A window's state with the screen position of its work area's origin.
struct WindowInfo {
  int32_t x0, y0, x1, y1;
  int32_t scroll_x, scroll_y;
  intptr_t behind;
  uint32_t state_flags;
  int32_t origin_x;  // x0 - scroll_x
  int32_t origin_y;  // y1 - scroll_y
};

// The pointer now: its position in units, the buttons held (4 left, else 1
// right, else 0), the toolkit window under it (or another program's window
// as it is) and the control under it inside that window, or -1.
ErrorBlock *pointer_read(PointerBlock *pointer);
// The process of the window (icon -1) or of its control `icon`.
ErrorBlock *window_process_id(HWND window, int32_t icon, uint32_t *process);

ErrorBlock *window_enable(HWND window, bool enable);
int32_t window_activate(HWND window);
ErrorBlock *window_parent(HWND window, HWND *parent);
ErrorBlock *window_info(HWND window, WindowInfo *info);
// The state that opens the window with the info's origin and scroll offsets.
void window_info_to_open(HWND window, const WindowInfo *info, WindowState *state);
ErrorBlock *window_set_extent(HWND window, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
ErrorBlock *window_outline(HWND window, int32_t box[4]);
// Marks the whole visible work area for redrawing.
ErrorBlock *window_redraw_all(HWND window);
// Centred on the screen, moved by the cascade index (right in four steps of a
// scroll bar's height, down in five of its width), on top.
ErrorBlock *window_open_centred(HWND window, int32_t cascade);
// Closes and deletes the window when there is one, and forgets its handle.
ErrorBlock *window_discard(HWND *window);
// Sets the window's text to `title` with its tokens expanded (within 1024
// bytes, as much as fits).
ErrorBlock *window_set_title(HWND window, const char *title);

// The control's text in one buffer of the toolkit's, valid until the next call.
ErrorBlock *gadget_text(HWND window, int32_t icon, const char **text);
ErrorBlock *gadget_text_read(HWND window, int32_t icon, char *buffer, int32_t capacity);
ErrorBlock *gadget_text_set(HWND window, int32_t icon, const char *text);
// printf into 1024 bytes (cut beyond), tokens expanded, then set.
ErrorBlock *gadget_text_setf(HWND window, int32_t icon, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Puts the caret in the window (icon -1) or its field with both selection
// ends at `index`; caret_to_end puts it after the field's last character.
ErrorBlock *caret_place(HWND window, int32_t icon, int32_t x, int32_t y, int32_t height,
                        int32_t index);
ErrorBlock *caret_to_end(HWND window, int32_t icon);

// Expands environment references ("%TEMP%"); source and destination may be
// the same buffer. Always null.
ErrorBlock *env_expand(const char *source, char *destination, int32_t capacity);

#endif
