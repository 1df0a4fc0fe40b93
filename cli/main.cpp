#include <cstdio>

#include "cli/tracer.h"
#include "services/sys_console.h"

int main(int argc, char **argv) {
  sys_stdout_binary();
  return tracer_main_cli(argc, argv, stdout, stderr);
}
