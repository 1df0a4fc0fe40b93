#include <fcntl.h>
#include <io.h>

#include <csignal>
#include <cstdio>

#include "cli/console.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

void on_interrupt(int) { interrupted = 1; }

}  // namespace

void console_stdout_binary() { _setmode(_fileno(stdout), _O_BINARY); }

bool console_stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

// The C run-time turns the console's Ctrl+C event into SIGINT.
void console_catch_interrupt() { std::signal(SIGINT, on_interrupt); }

bool console_interrupted() { return interrupted != 0; }
