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

// Offers the key or character message to the EV_KEY handlers of its window.
// 0 when a handler claimed it, 1 otherwise (and at once while the poll loop
// redispatches a key-down the handlers have already seen).
int32_t key_dispatch(const WinMessage *message, int32_t reserved);

#endif
