// Timed calls on the one system timer, and the counted system mouse hook.
// Waiting is done by reading messages until the expected calls have come;
// a guard timer only keeps a broken build from hanging.
#include <gtest/gtest.h>

#include <string>

#include "services/memblock.h"
#include "services/text.h"
#include "tests/toolkit/toolkit_test.h"
#include "toolkit/handlers.h"
#include "toolkit/hook.h"
#include "toolkit/timer.h"

namespace {

std::string ran;
bool guard_fired;

void CALLBACK guard(HWND, UINT, UINT_PTR timer, DWORD) {
  guard_fired = true;
  KillTimer(nullptr, timer);
}

// Reads and dispatches messages until ran holds `count` letters.
void wait_for_calls(size_t count) {
  guard_fired = false;
  UINT_PTR g = SetTimer(nullptr, 0, 5000, guard);
  MSG m;
  while (ran.size() < count && !guard_fired && GetMessageA(&m, nullptr, 0, 0) > 0)
    DispatchMessageA(&m);
  KillTimer(nullptr, g);
}

ErrorBlock *note_call(intptr_t data) {
  ran += (char)data;
  return nullptr;
}

class TimedCalls : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(handlers_init(), nullptr);
    ran.clear();
  }
};

TEST_F(TimedCalls, ASecondCallOnlyMovesTheDueTime) {
  ASSERT_EQ(call_after(note_call, 'a', 50), nullptr);
  int32_t before = clock_cs();
  ASSERT_EQ(call_after(note_call, 'a', 10), nullptr);
  int32_t after = clock_cs();
  EXPECT_EQ(call_after_pending(), 1);
  ASSERT_EQ(handler_count(), 1);
  int32_t due = (int32_t)handler_entry(0)->user;
  EXPECT_GE(clock_diff(due, before + 10), 0);
  EXPECT_LE(clock_diff(due, after + 10), 0);
  EXPECT_TRUE(call_after_timer_running());

  EXPECT_EQ(cancel_call_after(note_call, 'a'), nullptr);
  EXPECT_EQ(call_after_pending(), 0);
  EXPECT_EQ(handler_count(), 0);
  EXPECT_FALSE(call_after_timer_running()) << "no timer while nothing is pending";
  EXPECT_EQ(cancel_call_after(note_call, 'a'), nullptr) << "nothing to cancel";
}

TEST_F(TimedCalls, CallsRunOnceInTheOrderTheyFallDue) {
  call_after(note_call, 'L', 150);  // far apart, so a slow start cannot make both due at once
  call_after(note_call, 'E', 10);
  wait_for_calls(2);
  EXPECT_EQ(ran, "EL");
  EXPECT_EQ(call_after_pending(), 0);
  EXPECT_EQ(handler_count(), 0);
  EXPECT_FALSE(call_after_timer_running());
}

TEST_F(TimedCalls, ACallAlreadyDueRunsFromTheTimerNotTheRegistration) {
  call_after(note_call, 'x', -5);
  EXPECT_EQ(ran, "");
  EXPECT_TRUE(call_after_timer_running());
  wait_for_calls(1);
  EXPECT_EQ(ran, "x");
}

// The clock as the timed calls see it: fixed, or running with the system's
// from a chosen start.
uint64_t clock_ms;
uint64_t clock_started;
bool clock_runs;
uint64_t test_clock() {
  return clock_runs ? clock_ms + (GetTickCount64() - clock_started) : clock_ms;
}

const uint64_t WRAP_MS = 0x100000000ull * 10;  // the clock wraps at 2^32 centiseconds

class TimedCallsOnTestClock : public TimedCalls {
 protected:
  void SetUp() override {
    TimedCalls::SetUp();
    clock_runs = false;
    clock_set_tick_source(test_clock);
  }
  void TearDown() override { clock_set_tick_source(nullptr); }
};

// The due time wraps with the clock, and the system timer waits the time
// that is left, whatever the clock's value; a wait longer than one system
// timer takes is cut to the longest one (which then only rearms).
TEST_F(TimedCallsOnTestClock, DueTimesAndTimerIntervalsAcrossTheWrap) {
  const struct {
    uint64_t now_ms;
    int32_t delay_cs, due_cs;
    uint32_t interval_ms;
  } cases[] = {
      {10000, 30, 1030, 300},
      {WRAP_MS - 100, 30, 20, 300},  // due after the wrap
      {WRAP_MS - 100, 10, 0, 100},   // due right at the wrap
      {WRAP_MS - 10, 0, -1, 1},      // already due: the shortest timer
      {WRAP_MS + 10, -5, -4, 1},
      {0x100000000ull - 20, 30, 429496757, 300},  // where a 32-bit millisecond count wraps
      {WRAP_MS - 100, 214748364, 214748354, 2147483640u},
      {WRAP_MS - 100, 214748365, 214748355, 0x7FFFFFFFu},  // 10 times as many ms no longer fit
      {WRAP_MS - 100, 429496730, 429496720, 0x7FFFFFFFu},  // wrapped to 4 ms once
      {WRAP_MS - 100, INT32_MAX, INT32_MAX - 10, 0x7FFFFFFFu},
  };
  for (const auto &c : cases) {
    clock_ms = c.now_ms;
    ASSERT_EQ(call_after(note_call, 'a', c.delay_cs), nullptr);
    ASSERT_EQ(handler_count(), 1);
    EXPECT_EQ((int32_t)handler_entry(0)->user, c.due_cs) << c.now_ms << " + " << c.delay_cs;
    EXPECT_EQ(call_after_timer_interval(), c.interval_ms) << c.now_ms << " + " << c.delay_cs;
    EXPECT_EQ(cancel_call_after(note_call, 'a'), nullptr);
    EXPECT_EQ(call_after_timer_interval(), 0u);
  }
  EXPECT_EQ(ran, "") << "a registration runs nothing";
}

// Calls registered just before the wrap run when they fall due, before and
// after it, in their order.
TEST_F(TimedCallsOnTestClock, CallsRunAcrossTheWrap) {
  clock_ms = WRAP_MS - 30;
  clock_started = GetTickCount64();
  clock_runs = true;
  ASSERT_EQ(call_after(note_call, 'a', 20), nullptr);  // due at 17 after the wrap
  ASSERT_EQ(call_after(note_call, 'b', 2), nullptr);   // due at -1, before it
  EXPECT_EQ(call_after_timer_interval(), 20u);
  wait_for_calls(2);
  EXPECT_EQ(ran, "ba");
  EXPECT_EQ(call_after_pending(), 0);
  EXPECT_FALSE(call_after_timer_running());
}

// Registers itself again with no delay every time it runs.
ErrorBlock *call_again(intptr_t data) {
  ran += (char)data;
  return call_after(call_again, data, 0);
}

TEST_F(TimedCalls, ACallRegisteringItselfAgainRunsOncePerTurn) {
  ASSERT_EQ(call_after(call_again, 'r', 0), nullptr);
  wait_for_calls(1);
  EXPECT_EQ(ran, "r") << "the new registration waits for the next turn";
  EXPECT_EQ(call_after_pending(), 1);
  EXPECT_TRUE(call_after_timer_running());
  wait_for_calls(2);
  EXPECT_EQ(ran, "rr") << "and runs in it";
  EXPECT_EQ(cancel_call_after(call_again, 'r'), nullptr);
  EXPECT_EQ(call_after_pending(), 0);
  EXPECT_FALSE(call_after_timer_running());
}

int hook_calls;
ErrorBlock *note_mouse(intptr_t, intptr_t, HWND, MOUSEHOOKSTRUCT *, int32_t message, int32_t *) {
  if (message == WM_MOUSEMOVE) {
    hook_calls++;
    ran += 'm';
  }
  return nullptr;
}

TEST_F(TimedCalls, MouseHookCountsEveryRegistration) {
  HWND window = test_toolkit_window(300, 300, 100, 100, true);
  ASSERT_TRUE(window);
  ASSERT_EQ(register_mouse_hook(note_mouse, 1, 2), nullptr);
  ASSERT_EQ(register_mouse_hook(note_mouse, 1, 2), nullptr);
  EXPECT_EQ(handler_count(), 1) << "one entry";
  EXPECT_EQ(mouse_hook_registrations(), 2);

  // A real pointer movement over our window reaches the hook.
  SetCursorPos(340, 340);
  INPUT move = {};
  move.type = INPUT_MOUSE;
  move.mi.dx = 5;
  move.mi.dy = 5;
  move.mi.dwFlags = MOUSEEVENTF_MOVE;
  ASSERT_EQ(SendInput(1, &move, sizeof move), 1u);
  wait_for_calls(1);
  EXPECT_GE(hook_calls, 1);

  deregister_mouse_hook(note_mouse, 1, 2);
  EXPECT_EQ(mouse_hook_registrations(), 1) << "still installed";
  deregister_mouse_hook(note_mouse, 1, 2);
  EXPECT_EQ(mouse_hook_registrations(), 0);
  EXPECT_EQ(handler_count(), 0);
}

TEST_F(TimedCalls, MouseHookFailuresChangeNothing) {
  // Taking away what was never registered leaves the live registrant alone.
  ASSERT_EQ(register_mouse_hook(note_mouse, 1, 2), nullptr);
  EXPECT_EQ(deregister_mouse_hook(note_mouse, 1, 3), nullptr);
  EXPECT_EQ(mouse_hook_registrations(), 1);
  EXPECT_EQ(handler_count(), 1);
  EXPECT_EQ(deregister_mouse_hook(note_mouse, 1, 2), nullptr);
  EXPECT_EQ(mouse_hook_registrations(), 0);
  EXPECT_EQ(handler_count(), 0);

  // The system refusing the hook leaves no entry behind.
  mouse_hook_refuse_install(true);
  ErrorBlock *e = register_mouse_hook(note_mouse, 1, 2);
  mouse_hook_refuse_install(false);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(handler_count(), 0);
  EXPECT_EQ(mouse_hook_registrations(), 0);

  // A table that cannot grow: no entry and no registration counted.
  for (int i = 0; i < 63; i++)
    ASSERT_EQ(handler_add<EV_PRE_POLL>(0, i, 0, note_call, nullptr), nullptr);
  memory_refuse_from(1);
  e = register_mouse_hook(note_mouse, 1, 2);
  memory_refuse_from(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, ERR_MEMORY);
  EXPECT_EQ(handler_count(), 63);
  EXPECT_EQ(mouse_hook_registrations(), 0);

  // Afterwards the hook comes and goes as usual.
  ASSERT_EQ(register_mouse_hook(note_mouse, 1, 2), nullptr);
  EXPECT_EQ(mouse_hook_registrations(), 1);
  EXPECT_EQ(deregister_mouse_hook(note_mouse, 1, 2), nullptr);
  EXPECT_EQ(mouse_hook_registrations(), 0);
  EXPECT_EQ(handler_count(), 63);
}

}  // namespace
