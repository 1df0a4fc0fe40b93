#include <windows.h>
// The headers below need windows.h first.

#include <fcntl.h>
#include <io.h>

#include <csignal>
#include <cstdio>

#include "cli/console.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

void on_interrupt(int) { interrupted = 1; }

// Ctrl+C and Ctrl+Break, as the C run-time delivers them.
const int ENDING_SIGNALS[] = {SIGINT, SIGBREAK};

}  // namespace

void console_stdout_binary() { _setmode(_fileno(stdout), _O_BINARY); }

bool console_stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

// The C run-time turns the console's Ctrl+C event into SIGINT and its
// Ctrl+Break into SIGBREAK.
void console_catch_interrupt() {
  for (int number : ENDING_SIGNALS) {
    // Ignored when the program started (a console with Ctrl+C turned off for
    // this process group): leave it so.
    if (std::signal(number, on_interrupt) == SIG_IGN) std::signal(number, SIG_IGN);
  }
}

bool console_interrupted() { return interrupted != 0; }

void console_end_if_interrupted() {
  if (!interrupted) return;
  fflush(nullptr);
  // The exit code of a console program that Ctrl+C ended, 0xC000013A.
  ExitProcess(CONTROL_C_EXIT);
}
