// Timed calls: a handler called with its data word once a delay has passed.
// All pending calls share one system timer, started for the earliest due
// call and restarted after every change, so a timer exists exactly while
// calls are pending.
//
// Owned here: the number of pending calls and the one system timer. The
// calls themselves are EV_CALL_AFTER entries of the handler table, with the
// data in the handle word and the due time (centiseconds) in the user word.
#ifndef ZARIR_TOOLKIT_TIMER_H
#define ZARIR_TOOLKIT_TIMER_H

#include <cstdint>

#include "services/error.h"
#include "toolkit/events.h"

// Calls handler with data after delay_cs centiseconds, at the earliest in the
// next timer turn; the handler's error is reported. A call of the same
// handler and data already pending only gets the new due time. The error of
// adding the entry is returned (nothing pending then).
ErrorBlock *call_after(PollEventFn handler, intptr_t data, int32_t delay_cs);

// Forgets the pending call of that handler and data, if any. Always null.
ErrorBlock *cancel_call_after(PollEventFn handler, intptr_t data);

// Calls pending, whether the system timer is running and its interval in
// milliseconds (0 when none runs), for tests.
int32_t call_after_pending();
bool call_after_timer_running();
uint32_t call_after_timer_interval();

#endif
