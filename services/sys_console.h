// The console, for the command-line tracer: whether standard error is a
// terminal (to show a progress line there) and Ctrl+C.
#ifndef ZARIR_SERVICES_SYS_CONSOLE_H
#define ZARIR_SERVICES_SYS_CONSOLE_H

// Standard output writes its bytes as they are: no CR before each LF on
// Windows, so text written there is the same on every platform.
void sys_stdout_binary();

// True when standard error is an interactive terminal.
bool sys_stderr_is_terminal();

// From now on Ctrl+C (SIGINT, or the console's Ctrl+C event) only sets a
// flag that sys_interrupted() reports, so a long job can stop cleanly.
void sys_catch_interrupt();
bool sys_interrupted();

#endif
