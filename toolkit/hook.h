// The system mouse hook: installed while at least one EV_MOUSE_HOOK handler
// is registered (interactive help's click-for-help mode uses it). Every
// registration is counted, also one equal to an existing entry, so each needs
// its own deregistration before the system hook goes.
//
// Owned here: the registration count and the system hook's handle.
#ifndef ZARIR_TOOLKIT_HOOK_H
#define ZARIR_TOOLKIT_HOOK_H

#include <cstdint>

#include "services/error.h"
#include "toolkit/events.h"

// Adds the entry (a MouseHookEventFn) and installs the hook with the first
// registration. The error of adding or of installing is returned (and the
// registration is then not counted).
ErrorBlock *register_mouse_hook(HandlerFn handler, intptr_t data, intptr_t user);
// Removes the entry; the last counted registration removes the hook. Null.
ErrorBlock *deregister_mouse_hook(HandlerFn handler, intptr_t data, intptr_t user);

// Counted registrations (for tests); the hook is installed while above 0.
int32_t mouse_hook_registrations();

#endif
