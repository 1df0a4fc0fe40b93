#include <signal.h>
#include <unistd.h>

#include <csignal>

#include "cli/console.h"

namespace {

// The signal that asked the program to end, or 0.
volatile std::sig_atomic_t caught = 0;

void on_signal(int number) {
  if (!caught) caught = number;
}

// Ctrl+C, kill's default, and a closed terminal.
const int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

// POSIX writes bytes as they are already.
void console_stdout_binary() {}

bool console_stderr_is_terminal() { return isatty(2) != 0; }

void console_catch_interrupt() {
  for (int number : ENDING_SIGNALS) {
    struct sigaction was;
    if (sigaction(number, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) continue;
    struct sigaction now = {};
    now.sa_handler = on_signal;
    sigemptyset(&now.sa_mask);
    now.sa_flags = SA_RESTART;
    sigaction(number, &now, nullptr);
  }
}

bool console_interrupted() { return caught != 0; }

void console_end_if_interrupted() {
  int number = caught;
  if (!number) return;
  // The default action, which ends the program; the signal is unblocked in
  // case it was delivered inside a handler's mask.
  signal(number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(number);
}
