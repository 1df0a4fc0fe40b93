// The system call wrappers: the only code that includes the platform's
// headers. sys_win32.cpp is the Windows backend, sys_posix.cpp the POSIX one
// for the portable subset; both report failures the same way.
#ifndef ZARIR_SERVICES_SYS_H
#define ZARIR_SERVICES_SYS_H

#include <cstddef>

// The usable size the C run-time's heap reports for a block from malloc.
size_t sys_heap_block_size(void *block);

#endif
