// Service messages and user messages: the two broadcasts built on the handler
// table. A service broadcast stops at the first handler that fails and hands
// that error to the broadcaster; a user message reaches every handler of its
// action and reports their errors itself.
#ifndef ZARIR_TOOLKIT_BROADCAST_H
#define ZARIR_TOOLKIT_BROADCAST_H

#include <cstdint>

#include "services/error.h"
#include "toolkit/events.h"

// Service message numbers.
enum {
  SERVICE_APP_READY = 3,
  SERVICE_APP_EXIT = 4,
  SERVICE_SPRITES_LOADED = 0x10000,
  SERVICE_MESSAGES_LOADED = 0x10001,
  SERVICE_BEFORE_MESSAGES = 0x10006,
  SERVICE_TASK_STARTED = 0x10007,
};

// User message actions raised by the toolkit.
enum {
  MESSAGE_QUIT = 0,
  MESSAGE_PALETTE_CHANGED = 9,
  MESSAGE_FONTS_CHANGED = 0x88000,
};

// Calls the EV_SERVICE handlers of the number in table order with (number,
// their handle word, arg1, arg2). The first error stops the broadcast and is
// returned; null when every handler succeeded (or there was none).
ErrorBlock *service_broadcast(int32_t number, intptr_t arg1, intptr_t arg2);

// Calls every EV_MESSAGE handler of the block's action, each with its own
// claimed flag cleared first, and reports their errors. 0 when any handler
// claimed the message, else 1.
int32_t message_deliver(MessageBlock *message);

// Delivers a block whose only meaningful field is the action. Always 0.
int32_t message_send(int32_t action);

// Loading a file through the handler registered for its type: the first
// EV_LOAD handler of the type is called with (path, type, 0, extra) and, when
// it succeeds, the first EV_LOAD_DONE handler of the type with 0. *handled
// (if asked) says whether a load handler was found. The first error, else
// null; null as well when no handler knows the type.
ErrorBlock *load_file_now(const char *path, int32_t type, intptr_t extra, int32_t *handled);
ErrorBlock *register_load(int32_t type, LoadEventFn handler);
ErrorBlock *register_load_done(int32_t type, LoadDoneEventFn handler);

#endif
