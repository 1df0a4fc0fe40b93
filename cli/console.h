// The console, for the command-line tracer: whether standard error is a
// terminal (to show a progress line there) and Ctrl+C.
#ifndef ZARIR_CLI_CONSOLE_H
#define ZARIR_CLI_CONSOLE_H

// Standard output writes its bytes as they are: no CR before each LF on
// Windows, so text written there is the same on every platform.
void console_stdout_binary();

// True when standard error is an interactive terminal.
bool console_stderr_is_terminal();

// From now on Ctrl+C (SIGINT, or the console's Ctrl+C event) only sets a
// flag that console_interrupted() reports, so a long job can stop cleanly.
void console_catch_interrupt();
bool console_interrupted();

#endif
