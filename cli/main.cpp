#include <cstdio>

#include "cli/tracer.h"

int main(int argc, char **argv) { return tracer_main_cli(argc, argv, stdout, stderr); }
