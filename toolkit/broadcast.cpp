/*
 * Builds the broadcast protocols on handlers_walk. A service broadcast stops at the first handler
 * error. A user message reaches every handler and reports errors locally. Loading calls the first
 * load handler of a type and, only on success, the first load-done handler.
 */
#include "toolkit/broadcast.h"

#include "toolkit/task.h"

ErrorBlock *service_broadcast(int32_t number, intptr_t arg1, intptr_t arg2) {
  ErrorBlock *failure = nullptr;
  handlers_walk(EV_SERVICE, number, HANDLER_ANY, HANDLER_ANY, false, [&](const HandlerEntry &e) {
    failure = handler_as<EV_SERVICE>(e)(number, e.handle, arg1, arg2);
    // Answering false ends the walk with that handler's error still in failure.
    return failure == nullptr;
  });
  return failure;
}

int32_t message_deliver(MessageBlock *message) {
  bool claimed_any = false;
  handlers_walk(EV_MESSAGE, message->action, HANDLER_ANY, HANDLER_ANY, false,
                [&](const HandlerEntry &e) {
                  int32_t claimed = 0;
                  error_report(handler_as<EV_MESSAGE>(e)(message, &claimed));
                  if (claimed) claimed_any = true;
                  return true;
                });
  // The sense is inverted: 0 means some handler claimed the message.
  return claimed_any ? 0 : 1;
}

int32_t message_send(int32_t action) {
  MessageBlock block = {};
  block.action = action;
  message_deliver(&block);
  // Whether anyone claimed the message is dropped.
  return 0;
}

ErrorBlock *load_file_now(const char *path, int32_t type, intptr_t extra, int32_t *handled) {
  if (handled) *handled = 0;
  ErrorBlock *failure = nullptr;
  int32_t loaded =
      handlers_walk(EV_LOAD, HANDLER_ANY, type, HANDLER_ANY, true, [&](const HandlerEntry &e) {
        failure = handler_as<EV_LOAD>(e)(path, type, 0, extra);
        return true;
      });
  // No load handler matched: *handled stays 0 and the missing handler is not an error.
  if (loaded == 0) return nullptr;
  if (handled) *handled = 1;
  // A failed load skips the load-done handler, but *handled is already 1.
  if (failure) return failure;
  handlers_walk(EV_LOAD_DONE, HANDLER_ANY, type, HANDLER_ANY, true, [&](const HandlerEntry &e) {
    failure = handler_as<EV_LOAD_DONE>(e)(0);
    return true;
  });
  return failure;
}

ErrorBlock *register_load(int32_t type, LoadEventFn handler) {
  return handler_add<EV_LOAD>(0, type, 0, handler, nullptr);
}

ErrorBlock *register_load_done(int32_t type, LoadDoneEventFn handler) {
  return handler_add<EV_LOAD_DONE>(0, type, 0, handler, nullptr);
}
