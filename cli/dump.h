// The path list as text, one entry per line, for scripts and tests.
#ifndef ZARIR_CLI_DUMP_H
#define ZARIR_CLI_DUMP_H

#include <cstdio>

#include "engine/pathlist.h"

// Writes "PATHLIST words=<count> box=<min x> <min y> <max x> <max y>", then
// one line per entry in list order (COLOUR, PATH_START, MOVE, LINE, CURVE,
// PATH_FILL, END) with its operands; every number a signed 32-bit decimal.
// A word that is no opcode is written as "WORD <value>". Returns false when
// the stream reported an error.
bool dump_pathlist(FILE *out, const PathList *list);

#endif
