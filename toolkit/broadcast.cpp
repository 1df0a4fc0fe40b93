#include "toolkit/broadcast.h"

#include "toolkit/task.h"

ErrorBlock *service_broadcast(int32_t number, intptr_t arg1, intptr_t arg2) {
  ErrorBlock *failure = nullptr;
  handlers_walk(EV_SERVICE, number, HANDLER_ANY, HANDLER_ANY, false, [&](const HandlerEntry &e) {
    failure = handler_as<EV_SERVICE>(e)(number, e.handle, arg1, arg2);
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
  return claimed_any ? 0 : 1;
}

int32_t message_send(int32_t action) {
  MessageBlock block = {};
  block.action = action;
  message_deliver(&block);
  return 0;
}
