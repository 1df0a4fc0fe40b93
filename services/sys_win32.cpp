#include "services/sys.h"

#include <malloc.h>
#include <windows.h>

size_t sys_heap_block_size(void *block) { return _msize(block); }
