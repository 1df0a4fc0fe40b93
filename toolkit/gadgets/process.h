// The program's process identifier, which tells the program's own windows
// from other programs' windows.
#ifndef ZARIR_TOOLKIT_GADGETS_PROCESS_H
#define ZARIR_TOOLKIT_GADGETS_PROCESS_H

#include <cstdint>

#include "services/error.h"

// Stores GetCurrentProcessId. Always null.
ErrorBlock *process_id_init();
// The stored identifier; 0 before process_id_init.
uint32_t process_id();

#endif
