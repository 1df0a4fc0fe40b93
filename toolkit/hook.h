// The system mouse hook: installed while at least one EV_MOUSE_HOOK handler
// is registered (interactive help's click-for-help mode uses it). Every
// registration is counted, also one equal to an existing entry, so each needs
// its own deregistration before the system hook goes.
//
// Owned here: the registration count and the system hook's handle. An entry
// keeps the number of its own registrations in its qualifier, so that it
// stays until the last of them is deregistered and a deregistration of
// something never registered changes nothing.
#ifndef ZARIR_TOOLKIT_HOOK_H
#define ZARIR_TOOLKIT_HOOK_H

#include <cstdint>

#include "services/error.h"
#include "toolkit/events.h"

// Adds the entry (or counts one more registration of an equal entry) and
// installs the hook with the first registration. The error of adding or of
// installing is returned; nothing is changed then.
ErrorBlock *register_mouse_hook(MouseHookEventFn handler, intptr_t data, intptr_t user);
// Counts down the registrations of the equal entry, removing it with its
// last one; the last registration of all removes the hook. Nothing happens
// when no such entry is registered. Null.
ErrorBlock *deregister_mouse_hook(MouseHookEventFn handler, intptr_t data, intptr_t user);

// Counted registrations (for tests); the hook is installed while above 0.
int32_t mouse_hook_registrations();

// Test seam: when set, the hook is asked for as a system-wide hook without a
// module, which the system refuses, so a failed installation can be tested.
void mouse_hook_refuse_install(bool refuse);

#endif
