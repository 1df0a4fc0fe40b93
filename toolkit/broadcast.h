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

#endif
