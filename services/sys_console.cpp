/*
 * Puts standard output in binary mode on Windows, tests whether standard error is a terminal, and
 * turns SIGINT into a flag that callers poll.
 */
#include "services/sys_console.h"

#include <csignal>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#else
#include <unistd.h>
#endif

namespace {

volatile std::sig_atomic_t interrupted = 0;

void on_interrupt(int) { interrupted = 1; }

}  // namespace

void sys_stdout_binary() {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

bool sys_stderr_is_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(2) != 0;
#endif
}

// From here on, SIGINT only sets the flag that sys_interrupted reads.
void sys_catch_interrupt() { std::signal(SIGINT, on_interrupt); }

bool sys_interrupted() { return interrupted != 0; }
