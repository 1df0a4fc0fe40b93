#include <cstdio>

#include "cli/console.h"
#include "cli/tracer.h"

int main(int argc, char **argv) {
  console_stdout_binary();
  int status = tracer_main_cli(argc, argv, stdout, stderr);
  // Stopped by a signal: end by it, now that the program has cleaned up.
  console_end_if_interrupted();
  return status;
}
