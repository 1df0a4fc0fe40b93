#include <cstdio>

#include "cli/console.h"
#include "cli/tracer.h"

int main(int argc, char **argv) {
  console_stdout_binary();
  return tracer_main_cli(argc, argv, stdout, stderr);
}
