// The event registry: walks that stay correct while handlers register and
// deregister, the delivery rule of each kind, growth of the table, and the
// service and user message broadcasts. Window events go to real windows.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "services/memblock.h"
#include "tests/toolkit/toolkit_test.h"
#include "toolkit/broadcast.h"
#include "toolkit/events.h"
#include "toolkit/handlers.h"

namespace {

// What the handlers of a test were called with, in order: one letter each.
std::string calls;

// Each test starts from an empty table and two fresh toolkit windows; SetUp also clears the shared
// record, so every expectation on calls covers only that test's deliveries.
class Registry : public testing::Test {
 protected:
  void SetUp() override {
    // handlers_init returns nullptr on success and leaves the table empty; tests call it again
    // whenever they need a fresh table in the middle of a test.
    ASSERT_EQ(handlers_init(), nullptr);
    calls.clear();
    window = test_toolkit_window(10, 10, 60, 40);
    other = test_toolkit_window(80, 10, 60, 40);
    ASSERT_TRUE(window && other);
  }
  HWND window = nullptr, other = nullptr;
};

// The table keys handlers by an integer handle, so window handles are turned into intptr_t words
// for the calls that take them and for comparisons with handler_entry()->handle.
intptr_t word(HWND w) { return reinterpret_cast<intptr_t>(w); }

// Handlers that write their letter (the user word) into calls.
ErrorBlock *note_window(HWND, intptr_t user) {
  calls += (char)user;
  return nullptr;
}
ErrorBlock *note_pointer(HWND, intptr_t user, PointerBlock *) {
  calls += (char)user;
  return nullptr;
}
ErrorBlock *note_caret(HWND, intptr_t user, int32_t) {
  calls += (char)user;
  return nullptr;
}
ErrorBlock *note_activate(HWND, intptr_t user, HWND, int32_t) {
  calls += (char)user;
  return nullptr;
}
ErrorBlock *note_cursor(HWND, intptr_t user, PointerBlock *, intptr_t *) {
  calls += (char)user;
  return nullptr;
}
ErrorBlock *note_edit_change(HWND, int32_t, intptr_t user) {
  calls += (char)user;
  return nullptr;
}
ErrorBlock *note_edit_focus(HWND, int32_t, int32_t, intptr_t user) {
  calls += (char)user;
  return nullptr;
}
ErrorBlock *note_wheel(HWND, intptr_t user, int32_t, int32_t, int32_t, int32_t *) {
  calls += (char)user;
  return nullptr;
}
ErrorBlock *note_app_command(HWND, intptr_t user, HWND, int32_t, int32_t, int32_t, int32_t *) {
  calls += (char)user;
  return nullptr;
}
ErrorBlock *note_open(HWND, intptr_t user, const OpenBlock *) {
  calls += (char)user;
  return nullptr;
}
ErrorBlock *note_key(HWND, intptr_t user, int32_t, int32_t *) {
  calls += (char)user;
  return nullptr;
}
ErrorBlock *note_hotkey(HWND, intptr_t user, int32_t) {
  // The user word of a hot key handler is the hot key identifier (7 or 8 below), not a letter, so
  // this handler writes a fixed 'h'.
  calls += 'h';
  (void)user;
  return nullptr;
}

// A dialog's close handler: takes all of its window's handlers away while
// its own close event is being delivered.
ErrorBlock *close_and_deregister(HWND window, intptr_t user) {
  // Because close is delivered only to the first matching handler, and this handler claims the
  // request, the window must stay visible afterwards.
  calls += 'C';
  // Removes its own entry, the one the walk stands on, plus two later entries of the same window,
  // all while the close walk is still running.
  deregister_close(close_and_deregister, window, user);
  deregister_click(note_pointer, window, 'k');
  deregister_key(note_key, window, 'y');
  return nullptr;
}

TEST_F(Registry, CloseHandlerDeregistersItsOwnEntriesDuringDelivery) {
  ASSERT_EQ(register_redraw(note_window, window, 'r'), nullptr);
  ASSERT_EQ(register_close(close_and_deregister, window, 'c'), nullptr);
  ASSERT_EQ(register_click(note_pointer, window, 'k'), nullptr);
  ASSERT_EQ(register_key(note_key, window, 'y'), nullptr);
  ASSERT_EQ(register_close(note_window, other, 'o'), nullptr);
  ShowWindow(window, SW_SHOWNA);

  SendMessageA(window, WM_CLOSE, 0, 0);
  // Only 'C' is recorded: the click and key handlers are gone, and the redraw handler is not
  // reached by a close.
  EXPECT_EQ(calls, "C");
  EXPECT_TRUE(IsWindowVisible(window)) << "the handler took the close request";
  // Five entries minus three removed leaves two: the window's redraw at 0 and the other window's
  // close at 1.
  ASSERT_EQ(handler_count(), 2);
  EXPECT_EQ(handler_entry(0)->kind, EV_REDRAW);
  EXPECT_EQ(handler_entry(1)->handle, word(other));

  // The other window's close handler and the redraw handler still work.
  SendMessageA(other, WM_CLOSE, 0, 0);
  // event_redraw returns how many handlers it called: here only 'r'.
  EXPECT_EQ(event_redraw(window), 1);
  EXPECT_EQ(calls, "Cor");
  // With no close handler left, a close request hides the window.
  SendMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_TRUE(IsWindow(window)) << "hidden, not destroyed";
}

// Removes itself and the entry after it, adds one at the end.
ErrorBlock *churn(HWND window, intptr_t user) {
  calls += (char)user;
  // Removes the very entry being delivered (redraw, this window, this user word, churn).
  handler_remove<EV_REDRAW>(0, word(window), user, churn, nullptr);
  // Appended at the end of the table, behind every entry the running walk has still to visit.
  register_redraw(note_window, window, 'z');
  // The key entry sits right after churn's own entry in the first test, so the walk must not step
  // over the redraw entry that follows it.
  deregister_key(note_key, window, 'n');
  return nullptr;
}

// Declared ahead because the test below uses it before its definition, together with the window it
// redraws.
ErrorBlock *redraw_other_inside(HWND, intptr_t user);
HWND nested_target;

TEST_F(Registry, WalksSurviveRemovalAdditionAndNesting) {
  // Every entry is reached once, the one removed during the walk is skipped,
  // and the one appended during the walk is reached by it.
  register_redraw(note_window, window, 'a');
  register_redraw(churn, window, 'b');
  register_key(note_key, window, 'n');
  register_redraw(note_window, window, 'd');
  // Traced: a, then b (churn removes itself and 'n', appends 'z'), then d, then the appended z, so
  // 4 calls.
  EXPECT_EQ(event_redraw(window), 4);
  EXPECT_EQ(calls, "abdz");

  // A redraw of another window inside a handler has its own cursor; the
  // entries it removes are accounted for in the outer walk.
  ASSERT_EQ(handlers_init(), nullptr);
  calls.clear();
  nested_target = other;
  register_redraw(redraw_other_inside, window, 'A');
  register_redraw(note_window, window, 'B');
  register_redraw(churn, other, 'x');
  register_redraw(note_window, other, 'y');
  register_redraw(note_window, window, 'C');
  // The inner walk over other calls x (churn removes x, appends z for other), then y and z. The
  // outer walk goes on with B and C; its own cursor at A sits before the removed slot, so nothing
  // is skipped or repeated. Window's count is 3.
  EXPECT_EQ(event_redraw(window), 3);
  EXPECT_EQ(calls, "AxyzBC");
}

ErrorBlock *redraw_other_inside(HWND, intptr_t user) {
  calls += (char)user;
  event_redraw(nested_target);
  return nullptr;
}

// Adds a handler of the kind for a window (handle) with a user word.
template <int32_t Kind>
std::function<ErrorBlock *(intptr_t, intptr_t)> adder(typename HandlerOf<Kind>::Fn handler) {
  // Wraps handler_add for one kind so that rows of different handler types share one add
  // signature.
  return [handler](intptr_t handle, intptr_t user) {
    return handler_add<Kind>(0, handle, user, handler, nullptr);
  };
}

TEST_F(Registry, EachKindReachesFirstOrEveryHandler) {
  PointerBlock pointer = {0, 0, 4, window, -1};
  struct Row {
    const char *name;
    std::function<ErrorBlock *(intptr_t handle, intptr_t user)> add;
    std::function<void()> deliver;
    const char *expected;
  };
  const Row rows[] = {
      {"redraw", adder<EV_REDRAW>(note_window), [&] { event_redraw(window); }, "12"},
      {"open", adder<EV_OPEN>(note_open), [&] { event_open(window, nullptr); }, "12"},
      {"close", adder<EV_CLOSE>(note_window), [&] { event_close(window); }, "1"},
      {"click", adder<EV_CLICK>(note_pointer), [&] { event_click(window, &pointer); }, "1"},
      {"caret", adder<EV_CARET>(note_caret), [&] { event_caret(window, 1); }, "12"},
      {"pointer", adder<EV_POINTER>(note_pointer), [&] { event_pointer(window, &pointer); }, "12"},
      {"activate", adder<EV_ACTIVATE>(note_activate), [&] { event_activate(window, other, 1); },
       "12"},
      {"cursor", adder<EV_CURSOR>(note_cursor), [&] { event_cursor(window, &pointer); }, "12"},
      {"edit change", adder<EV_EDIT_CHANGE>(note_edit_change),
       [&] { event_edit_change(window, 5); }, "12"},
      {"edit focus", adder<EV_EDIT_FOCUS>(note_edit_focus), [&] { event_edit_focus(window, 5, 1); },
       "12"},
      {"deleted", adder<EV_DELETED>(note_window), [&] { event_deleted(window); }, "1"},
      {"hidden", adder<EV_HIDDEN>(note_window), [&] { event_hidden(window); }, "1"},
      {"wheel", adder<EV_WHEEL>(note_wheel), [&] { event_wheel(window, 120, 0, 0); }, "1"},
      {"app command", adder<EV_APP_COMMAND>(note_app_command),
       [&] { event_app_command(window, window, 1, 0, 0); }, "1"},
  };
  // Each row gets a fresh table, so the handlers of one kind cannot be reached by the delivery of
  // another.
  for (const Row &row : rows) {
    ASSERT_EQ(handlers_init(), nullptr);
    calls.clear();
    // Two handlers of the window, around one of another window that must
    // never be reached.
    ASSERT_EQ(row.add(word(window), '1'), nullptr);
    ASSERT_EQ(row.add(word(other), 'X'), nullptr);
    ASSERT_EQ(row.add(word(window), '2'), nullptr);
    // "12" means every matching handler of the window is called in order; "1" means delivery stops
    // at the first. 'X' belongs to the other window and must never appear.
    row.deliver();
    EXPECT_EQ(calls, row.expected) << row.name;
  }

  // Hot keys match the window and the hot key identifier in the user word.
  ASSERT_EQ(handlers_init(), nullptr);
  calls.clear();
  handler_add<EV_HOTKEY>(0, word(window), 7, note_hotkey, nullptr);
  handler_add<EV_HOTKEY>(0, word(window), 8, note_hotkey, nullptr);
  // Only the entry whose user word equals 7 matches, so one 'h', not two.
  event_hotkey(window, 7);
  EXPECT_EQ(calls, "h");
}

ErrorBlock *key_note(HWND, intptr_t user, int32_t, int32_t *code) {
  calls += (char)user;
  return nullptr;
}
// Setting the code to -1 is what claims the key: the walk stops there and event_key returns true.
ErrorBlock *key_claim(HWND, intptr_t user, int32_t, int32_t *code) {
  calls += (char)user;
  *code = -1;
  return nullptr;
}

TEST_F(Registry, KeyHandlersStopAtTheOneThatClaims) {
  register_key(key_note, window, 'a');
  register_key(key_claim, window, 'b');
  register_key(key_note, window, 'c');
  int32_t code = 'x';
  // 'c' is never reached because 'b' claimed the key.
  EXPECT_TRUE(event_key(window, -1, &code));
  EXPECT_EQ(calls, "ab");

  deregister_key(key_claim, window, 'b');
  calls.clear();
  code = 'x';
  // With no claimer every handler runs, event_key returns false and the code keeps its value.
  EXPECT_FALSE(event_key(window, -1, &code));
  EXPECT_EQ(calls, "ac");
  EXPECT_EQ(code, 'x');
}

TEST_F(Registry, TableGrowsAndShrinksInStepsOf64Entries) {
  // An empty table already has a block of 64 entries.
  EXPECT_EQ(handler_capacity(), 64);
  for (int i = 0; i < 63; i++) ASSERT_EQ(register_redraw(note_window, window, i), nullptr);
  EXPECT_EQ(handler_capacity(), 64);
  // The 64th entry would fill the block, so it grows to 128. The block keeps at least one free
  // slot past the last entry.
  ASSERT_EQ(register_redraw(note_window, window, 63), nullptr);
  EXPECT_EQ(handler_capacity(), 128) << "the block always keeps room beyond the last entry";
  for (int i = 64; i < 130; i++) register_redraw(note_window, window, i);
  // 130 entries do not fit in 128 with a free slot, so the next step, 192, is taken.
  EXPECT_EQ(handler_capacity(), 192);
  for (int i = 0; i < 100; i++) deregister_close(note_window, window, i);
  // Close removals do not match redraw entries, so all 130 stay.
  EXPECT_EQ(handler_count(), 130) << "nothing of that kind to remove";
  for (int i = 0; i < 100; i++) handler_remove<EV_REDRAW>(0, word(window), i, note_window, nullptr);
  // Removing the user words 0 to 99 leaves 100 to 129 in slots 0 to 29.
  EXPECT_EQ(handler_count(), 30);
  // The next addition sizes the block down to the step that holds it.
  register_redraw(note_window, window, 500);
  EXPECT_EQ(handler_capacity(), 64);
  EXPECT_EQ(handler_entry(0)->user, 100) << "order kept";
  EXPECT_EQ(handler_entry(30)->user, 500);
}

TEST_F(Registry, DuplicatesMissingEntriesAndRefusedGrowth) {
  int added = -1, removed = -1;
  ASSERT_EQ(handler_add<EV_CLICK>(0, word(window), 1, note_pointer, &added), nullptr);
  // The out flag reports whether an entry was really added: 1 the first time, 0 for the identical
  // duplicate.
  EXPECT_EQ(added, 1);
  ASSERT_EQ(handler_add<EV_CLICK>(0, word(window), 1, note_pointer, &added), nullptr);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(handler_count(), 1);
  // Removing an entry that does not exist is no error; the flag reports 0.
  EXPECT_EQ(handler_remove<EV_CLICK>(0, word(window), 2, note_pointer, &removed), nullptr);
  EXPECT_EQ(removed, 0);

  // The 64th entry needs a bigger block; a refusing heap leaves the table as
  // it was.
  for (int i = 2; i <= 63; i++) register_click(note_pointer, window, i);
  ASSERT_EQ(handler_count(), 63);
  // Refusal is switched on only around the one addition that needs a bigger block, and switched
  // off before the checks.
  memory_refuse_from(1);
  ErrorBlock *e = handler_add<EV_CLICK>(0, word(window), 64, note_pointer, &added);
  memory_refuse_from(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, ERR_MEMORY);
  EXPECT_EQ(added, 0);
  // On the failed growth the count, the flag and the last entry (user word 63 in slot 62) are all
  // unchanged.
  EXPECT_EQ(handler_count(), 63);
  EXPECT_EQ(handler_entry(62)->user, 63);
}

// Declared ahead for the find test; defined with the service broadcast test below.
ErrorBlock *service_ok(int32_t number, intptr_t handle, intptr_t a, intptr_t b);
ErrorBlock *service_fails(int32_t number, intptr_t handle, intptr_t a, intptr_t b);

TEST_F(Registry, FindAndCursorPatterns) {
  register_click(note_pointer, window, 1);
  register_redraw(note_window, other, 2);
  register_redraw(note_window, window, 3);
  register_service(0x77, service_ok, 9);
  // Table: 0 click (window, 1), 1 redraw (other, 2), 2 redraw (window, 3), 3 service 0x77 (handle
  // 9). HANDLER_ANY matches any value, so the first redraw is slot 1.
  EXPECT_EQ(handler_find(EV_REDRAW, HANDLER_ANY, HANDLER_ANY, HANDLER_ANY), 1);
  EXPECT_EQ(handler_find(EV_REDRAW, HANDLER_ANY, word(window), HANDLER_ANY), 2);
  EXPECT_EQ(handler_find(HANDLER_ANY, HANDLER_ANY, HANDLER_ANY, 3), 2);
  // The handler function is part of the match: the same service with service_fails gives -1.
  EXPECT_EQ(handler_find<EV_SERVICE>(0x77, 9, 0, service_ok), 3);
  EXPECT_EQ(handler_find<EV_SERVICE>(0x77, 9, 0, service_fails), -1);
  EXPECT_EQ(handler_find(EV_KEY, HANDLER_ANY, HANDLER_ANY, HANDLER_ANY), -1);

  HandlerCursor c;
  cursor_open(&c);
  // The cursor remembers its place, so repeated calls give the next match and -1 at the end.
  EXPECT_EQ(cursor_next(&c, EV_REDRAW, 0, HANDLER_ANY, HANDLER_ANY), 1);
  EXPECT_EQ(cursor_next(&c, EV_REDRAW, 0, HANDLER_ANY, HANDLER_ANY), 2);
  EXPECT_EQ(cursor_next(&c, EV_REDRAW, 0, HANDLER_ANY, HANDLER_ANY), -1);
  cursor_restart(&c);
  EXPECT_EQ(cursor_next(&c, HANDLER_ANY, HANDLER_ANY, HANDLER_ANY, HANDLER_ANY), 0);
  // Removing the entry the cursor stands on: the next one is not skipped.
  handler_remove<EV_CLICK>(0, word(window), 1, note_pointer, nullptr);
  // Removing slot 0 while the cursor stands on it moves the cursor back to -1, so the entry that
  // slides into slot 0 (user word 2) is still returned next.
  EXPECT_EQ(c.index, -1);
  EXPECT_EQ(cursor_next(&c, HANDLER_ANY, HANDLER_ANY, HANDLER_ANY, HANDLER_ANY), 0);
  EXPECT_EQ(handler_entry(0)->user, 2);
  cursor_close(&c);
}

// Counts every call in *result and claims only for the window hook 'W'.
ErrorBlock *raw_hook(const WinMessage *message, intptr_t user, int32_t *claimed, intptr_t *result,
                     intptr_t *deflt) {
  calls += (char)user;
  if (user == 'W') *claimed = 1;
  (*result)++;
  return nullptr;
}

TEST_F(Registry, RawHooksRunThreeWalksInOrder) {
  handler_add<EV_QUEUE_ALL>(0, 0, 'A', raw_hook, nullptr);
  handler_add<EV_QUEUE_WINDOW>(0, word(window), 'W', raw_hook, nullptr);
  handler_add<EV_QUEUE_MSG>(WM_USER, word(window), 'M', raw_hook, nullptr);
  handler_add<EV_QUEUE_MSG>(WM_USER + 1, word(window), 'x', raw_hook, nullptr);
  handler_add<EV_QUEUE_MSG>(WM_USER, word(other), 'o', raw_hook, nullptr);
  // An entry with no function is stepped over by the walks.
  handler_add<EV_QUEUE_MSG>(WM_USER, word(window), 'N', nullptr, nullptr);  // skipped
  handler_add<EV_WINPROC_ALL>(0, 0, 'p', raw_hook, nullptr);
  WinMessage m = {window, WM_USER, 0, 0};
  intptr_t result = 1, deflt = 0;
  // 'x' has another message number, 'o' another window, and 'p' is not a queue hook, so three
  // hooks run. A claim does not stop the later walks: 'A' still runs after 'W'. The result goes 1
  // to 4, and the call returns true because 'W' claimed.
  EXPECT_TRUE(event_raw_hooks(RAW_HOOKS_QUEUE, &m, &result, &deflt));
  EXPECT_EQ(calls, "MWA") << "message hooks, window hooks, then hooks for all";
  EXPECT_EQ(result, 4);

  calls.clear();
  m.window = other;
  // For the other window only its message hook and the hook for all match, and neither claims.
  EXPECT_FALSE(event_raw_hooks(RAW_HOOKS_QUEUE, &m, &result, &deflt));
  EXPECT_EQ(calls, "oA");
}

ErrorBlock *service_ok(int32_t number, intptr_t handle, intptr_t a, intptr_t b) {
  // Registration passes the letter as the handle, which is what this writes.
  calls += (char)handle;
  return nullptr;
}
ErrorBlock *service_fails(int32_t number, intptr_t handle, intptr_t a, intptr_t b) {
  calls += (char)handle;
  // The error text is built from the arguments, so the expected "service 3 refused (5, 6)" carries
  // SERVICE_APP_READY's number and the two broadcast words.
  return error_make(1234, "service %d refused (%d, %d)", (int)number, (int)a, (int)b);
}

TEST_F(Registry, ServiceBroadcastCallsInOrderAndStopsAtAFailure) {
  register_service(SERVICE_APP_READY, service_ok, '1');
  register_service(SERVICE_APP_EXIT, service_ok, 'x');
  register_service(SERVICE_APP_READY, service_ok, '2');
  // Only the handlers of the broadcast service are called, in registration order; 'x' is for exit.
  EXPECT_EQ(service_broadcast(SERVICE_APP_READY, 5, 6), nullptr);
  EXPECT_EQ(calls, "12");

  calls.clear();
  deregister_service(SERVICE_APP_READY, service_ok, '2');
  register_service(SERVICE_APP_READY, service_fails, 'f');
  register_service(SERVICE_APP_READY, service_ok, '3');
  ErrorBlock *e = service_broadcast(SERVICE_APP_READY, 5, 6);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 1234);
  EXPECT_STREQ(e->text, "service 3 refused (5, 6)");
  EXPECT_EQ(calls, "1f") << "the handler after the failing one is not called";
}

ErrorBlock *message_note(MessageBlock *block, int32_t *claimed) {
  // Writes the action as a digit, so "0" below shows MESSAGE_QUIT is delivered as action 0.
  calls += (char)('0' + block->action);
  return nullptr;
}
ErrorBlock *message_claim(MessageBlock *block, int32_t *claimed) {
  calls += 'c';
  *claimed = 1;
  return nullptr;
}

TEST_F(Registry, UserMessagesReachEveryHandlerOfTheirAction) {
  register_message(message_note, MESSAGE_PALETTE_CHANGED);
  register_message(message_note, MESSAGE_QUIT);
  register_message(message_note, MESSAGE_QUIT + 1);
  EXPECT_EQ(message_send(MESSAGE_QUIT), 0);
  EXPECT_EQ(calls, "0");

  calls.clear();
  register_message(message_claim, MESSAGE_PALETTE_CHANGED);
  // The note handler for action 9 is already there ("9" in the calls shows PALETTE_CHANGED is 9),
  // so this registration changes nothing.
  register_message(message_note, 9 + 0);  // a duplicate: not added twice
  MessageBlock block = {};
  block.action = MESSAGE_PALETTE_CHANGED;
  // message_deliver gives 0 when a handler claimed and 1 when none did. Both handlers of the
  // action run, in registration order.
  EXPECT_EQ(message_deliver(&block), 0) << "claimed";
  EXPECT_EQ(calls, "9c");
  block.action = 5;
  EXPECT_EQ(message_deliver(&block), 1) << "nobody claimed";
}

}  // namespace
