// zarir-trace: traces pictures (BMP, PNG, JPEG, GIF) into EMF or SVG files,
// or dumps the path list, from the command line.
#ifndef ZARIR_CLI_TRACER_H
#define ZARIR_CLI_TRACER_H

#include <cstdio>

// Runs the program with its arguments (argv[0] is the program name); output
// goes to out, messages and progress to err. Returns the exit status: 0 when
// every input was done, 1 when anything failed.
int tracer_main_cli(int argc, char **argv, FILE *out, FILE *err);

#endif
