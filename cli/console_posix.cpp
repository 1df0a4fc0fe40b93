#include <unistd.h>

#include <csignal>

#include "cli/console.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

void on_interrupt(int) { interrupted = 1; }

}  // namespace

// POSIX writes bytes as they are already.
void console_stdout_binary() {}

bool console_stderr_is_terminal() { return isatty(2) != 0; }

void console_catch_interrupt() { std::signal(SIGINT, on_interrupt); }

bool console_interrupted() { return interrupted != 0; }
