// The console, for the command-line tracer: whether standard error is a
// terminal (to show a progress line there), Ctrl+C and the signals to end.
#ifndef ZARIR_CLI_CONSOLE_H
#define ZARIR_CLI_CONSOLE_H

// Standard output writes its bytes as they are: no CR before each LF on
// Windows, so text written there is the same on every platform.
void console_stdout_binary();

// True when standard error is an interactive terminal.
bool console_stderr_is_terminal();

// From now on Ctrl+C and the signals that ask a program to end (SIGINT,
// SIGTERM and SIGHUP on POSIX; Ctrl+C and Ctrl+Break on Windows) only set a
// flag that console_interrupted() reports, so a long job can stop and clean
// up. A signal that was ignored when the program started (a job started in
// the background, or under nohup) stays ignored.
void console_catch_interrupt();
bool console_interrupted();
// After the clean-up: when a signal was caught, ends the program the way
// that signal would have, so whoever started it sees it was stopped (a
// POSIX shell sees 128 + the signal's number, 130 for Ctrl+C, and a shell
// loop stops; Windows sees STATUS_CONTROL_C_EXIT). Returns when none was.
void console_end_if_interrupted();

#endif
