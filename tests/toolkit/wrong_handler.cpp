// Compiled, not run: each CASE_n registers a handler of the wrong type for
// its kind, which must not compile. CASE_0 registers every handler with its
// right type and must compile, so a failure of the others is the type check
// and not a broken build of this file.
#include "toolkit/handlers.h"
#include "toolkit/hook.h"
#include "toolkit/timer.h"

namespace {

ErrorBlock *window_handler(HWND, intptr_t) { return nullptr; }
ErrorBlock *key_handler(HWND, intptr_t, int32_t, int32_t *) { return nullptr; }
ErrorBlock *poll_handler(intptr_t) { return nullptr; }
void poll_handler_without_result(intptr_t) {}
ErrorBlock *service_handler(int32_t, intptr_t, intptr_t, intptr_t) { return nullptr; }
ErrorBlock *mouse_handler(intptr_t, intptr_t, HWND, MOUSEHOOKSTRUCT *, int32_t, int32_t *) {
  return nullptr;
}

}  // namespace

ErrorBlock *wrong_handler_registrations(HWND window);
ErrorBlock *wrong_handler_registrations(HWND window) {
  (void)window_handler;
  (void)key_handler;
  (void)poll_handler;
  (void)poll_handler_without_result;
  (void)service_handler;
  (void)mouse_handler;
#if defined(CASE_0)
  if (ErrorBlock *e = register_redraw(window_handler, window, 0)) return e;
  if (ErrorBlock *e = register_key(key_handler, window, 0)) return e;
  if (ErrorBlock *e = handler_add<EV_PRE_POLL>(0, 0, 0, poll_handler, nullptr)) return e;
  if (ErrorBlock *e = call_after(poll_handler, 0, 10)) return e;
  if (ErrorBlock *e = register_service(1, service_handler, 0)) return e;
  return register_mouse_hook(mouse_handler, 0, 0);
#elif defined(CASE_1)
  // A window handler as a key handler.
  return register_key(window_handler, window, 0);
#elif defined(CASE_2)
  // A poll handler of the old form, with no result.
  return handler_add<EV_PRE_POLL>(0, 0, 0, poll_handler_without_result, nullptr);
#elif defined(CASE_3)
  // A window handler as a timed call.
  return call_after(window_handler, 0, 10);
#elif defined(CASE_4)
  // A key handler removed as a window's close handler.
  return deregister_close(key_handler, window, 0);
#elif defined(CASE_5)
  // A service handler as a mouse hook.
  return register_mouse_hook(service_handler, 0, 0);
#elif defined(CASE_6)
  // A poll handler where a raw hook is expected.
  return handler_add<EV_QUEUE_ALL>(0, 0, 0, poll_handler, nullptr);
#else
#error "compile with one of CASE_0 to CASE_6"
#endif
}
