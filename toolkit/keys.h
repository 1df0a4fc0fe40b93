// Key events: each key-down or character message of a toolkit window becomes
// one key code offered to the window's EV_KEY handlers until one claims it.
#ifndef ZARIR_TOOLKIT_KEYS_H
#define ZARIR_TOOLKIT_KEYS_H

#include <cstdint>

#include "toolkit/events.h"

// Modifier bits of a key code; given only with KEY_VIRTUAL.
enum : int32_t {
  KEY_SHIFT = 0x1000000,
  KEY_CTRL = 0x2000000,
  KEY_VIRTUAL = 0x4000000,
  KEY_ALT = 0x8000000,
  KEY_WIN = 0x10000000,
};

// Which field of which toolkit window has the focus, and its selection (in
// characters; -1 when the field reports none). icon is -1 for the window
// itself; window is null when the focus is outside the toolkit's windows.
struct CaretBlock {
  HWND window;
  int32_t icon;
  int32_t x, y, height;  // carried for callers
  int32_t sel_start, sel_end;
};

void caret_get(CaretBlock *caret);
// Gives the focus to the window (icon -1) or to its field, and sets an edit
// field's or combo box's selection.
ErrorBlock *caret_set(const CaretBlock *caret);

// Before a press is handled: a pane (WF_PANE) that has the focus hands it to
// the window it belongs to.
ErrorBlock *focus_on_click(HWND window);

// Offers the key or character message to the EV_KEY handlers of its window.
// 0 when a handler claimed it, 1 otherwise (and at once while the poll loop
// redispatches a key-down the handlers have already seen).
int32_t key_dispatch(const WinMessage *message, int32_t reserved);

#endif
