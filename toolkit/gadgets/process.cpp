/*
 * Records the process identifier once; process_id then answers the stored value.
 */
#include "toolkit/gadgets/process.h"

#include <windows.h>

static uint32_t program_process_id = 0;

ErrorBlock *process_id_init() {
  program_process_id = GetCurrentProcessId();
  return nullptr;
}

uint32_t process_id() { return program_process_id; }
