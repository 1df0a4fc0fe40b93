#include "services/sys.h"

#include <malloc.h>

size_t sys_heap_block_size(void *block) { return malloc_usable_size(block); }
