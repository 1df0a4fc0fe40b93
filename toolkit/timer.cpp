#include "toolkit/timer.h"

#include <windows.h>

#include "services/text.h"
#include "toolkit/task.h"

namespace {

struct TimerState {
  int32_t pending;    // EV_CALL_AFTER entries in the table
  UINT_PTR timer_id;  // 0 when no system timer runs
  UINT interval_ms;   // of the running system timer
};

TimerState timed = {0, 0, 0};

void CALLBACK timer_fired(HWND, UINT, UINT_PTR, DWORD);

// Runs the calls that are due (only when run is set: a registration never
// runs a call itself), then restarts the system timer for the earliest call
// still pending. A turn runs only the calls that were pending when it began:
// one registered during the turn, also a call registering itself again with
// no delay, waits for the next turn, so the message loop runs in between.
void rearm(bool run) {
  int32_t now = clock_cs();
  bool have_earliest = false;
  int32_t earliest = 0;
  int32_t still_pending = 0;
  if (timed.pending > 0) {
    // The last entry of the turn, as a cursor: removals during the turn
    // move it with the entries, additions land after it.
    HandlerCursor last;
    cursor_open(&last);
    last.index = handler_count() - 1;
    HandlerCursor cursor;
    cursor_open(&cursor);
    while (cursor_next(&cursor, EV_CALL_AFTER, HANDLER_ANY, HANDLER_ANY, HANDLER_ANY) >= 0) {
      HandlerEntry e = *handler_entry(cursor.index);
      int32_t due = (int32_t)e.user;
      if (run && cursor.index <= last.index && clock_diff(due, now) <= 0) {
        handler_remove_stored(e.kind, e.qualifier, e.handle, e.user, e.handler, nullptr);
        if (e.handler) error_report(handler_as<EV_CALL_AFTER>(e)(e.handle));
      } else {
        still_pending++;
        if (!have_earliest || clock_diff(due, earliest) < 0) {
          earliest = due;
          have_earliest = true;
        }
      }
    }
    cursor_close(&cursor);
    cursor_close(&last);
    // What the table holds is the truth, also after the table was started
    // afresh under pending calls.
    timed.pending = still_pending;
  }
  if (timed.timer_id) KillTimer(nullptr, timed.timer_id);
  timed.timer_id = 0;
  if (timed.pending > 0) {
    // In milliseconds the wait can pass what a system timer takes; a timer
    // that fires before the call is due only rearms.
    int64_t wait_ms = have_earliest ? (int64_t)clock_diff(earliest, now) * 10 : 0;
    timed.interval_ms = wait_ms <= 0                   ? 1
                        : wait_ms > USER_TIMER_MAXIMUM ? USER_TIMER_MAXIMUM
                                                       : (UINT)wait_ms;
    timed.timer_id = SetTimer(nullptr, 0, timed.interval_ms, timer_fired);
  }
}

void CALLBACK timer_fired(HWND, UINT, UINT_PTR, DWORD) { rearm(true); }

}  // namespace

ErrorBlock *call_after(PollEventFn handler, intptr_t data, int32_t delay_cs) {
  // Wraps with the clock.
  int32_t due = (int32_t)((uint32_t)clock_cs() + (uint32_t)delay_cs);
  int32_t at = handler_find<EV_CALL_AFTER>(HANDLER_ANY, data, HANDLER_ANY, handler);
  if (at >= 0) {
    handler_set_user(at, due);
  } else {
    int added = 0;
    if (ErrorBlock *e = handler_add<EV_CALL_AFTER>(0, data, due, handler, &added)) return e;
    if (added) timed.pending++;
  }
  rearm(false);
  return nullptr;
}

ErrorBlock *cancel_call_after(PollEventFn handler, intptr_t data) {
  int32_t at = handler_find<EV_CALL_AFTER>(HANDLER_ANY, data, HANDLER_ANY, handler);
  if (at < 0) return nullptr;
  HandlerEntry e = *handler_entry(at);
  handler_remove_stored(e.kind, e.qualifier, e.handle, e.user, e.handler, nullptr);
  timed.pending--;
  rearm(false);
  return nullptr;
}

int32_t call_after_pending() { return timed.pending; }
bool call_after_timer_running() { return timed.timer_id != 0; }
uint32_t call_after_timer_interval() { return timed.timer_id ? timed.interval_ms : 0; }
