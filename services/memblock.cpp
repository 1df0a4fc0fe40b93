#include "services/memblock.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "services/sys.h"

namespace {

// In front of every MemBlock's user bytes. 16 bytes keep the user bytes as
// aligned as malloc's own.
struct alignas(16) MemHeader {
  int64_t size;
};

// Shared by every thread that allocates (the tracer's fitting threads too).
std::atomic<int64_t> requests_made;
std::atomic<int64_t> refuse_from;
std::atomic<int64_t> live_blocks;
std::atomic<int64_t> largest_request;

bool refused(int64_t bytes) {
  int64_t largest = largest_request.load();
  while (bytes > largest && !largest_request.compare_exchange_weak(largest, bytes)) {
  }
  int64_t n = ++requests_made;
  int64_t from = refuse_from.load();
  return from > 0 && n >= from;
}

// Larger requests are refused without asking the heap: no real block of the
// program comes near it, and a size computed from a hostile file might.
const uint64_t MAX_REQUEST_BYTES = SIZE_MAX / 4;

// Every heap request of the program passes here, so tests can make any one
// of them fail.
void *seam_malloc(int64_t bytes) {
  if (refused(bytes) || (uint64_t)bytes > MAX_REQUEST_BYTES) return nullptr;
  void *p = calloc(1, (size_t)bytes);
  if (p) live_blocks++;
  return p;
}

void *seam_realloc(void *old, int64_t bytes) {
  if (refused(bytes) || (uint64_t)bytes > MAX_REQUEST_BYTES) return nullptr;
  return realloc(old, (size_t)bytes);
}

void seam_free(void *p) {
  if (!p) return;
  live_blocks--;
  free(p);
}

MemHeader *header_of(void *user) { return static_cast<MemHeader *>(user) - 1; }

// The one growth rule of both families: keep the block while it holds more
// than needed and at most one step more; otherwise the smallest multiple of
// step that is strictly greater than needed.
bool reserve_keeps(int64_t current, int64_t needed, int64_t step) {
  return needed < current && current <= needed + step;
}

int64_t reserve_size(int64_t needed, int64_t step) { return step * (needed / step + 1); }

}  // namespace

ErrorBlock *memblock_alloc(void **anchor, int64_t size) {
  if (size < 0) return error_raise(ERR_CORRUPT_MEMORY);
  if ((uint64_t)size > MAX_REQUEST_BYTES) return error_raise(ERR_MEMORY);
  void *raw = seam_malloc((int64_t)sizeof(MemHeader) + size);
  if (!raw) return error_raise(ERR_MEMORY);
  MemHeader *h = static_cast<MemHeader *>(raw);
  h->size = size;
  *anchor = h + 1;
  return nullptr;
}

ErrorBlock *memblock_extend(void **anchor, int64_t size) {
  if (!*anchor) return memblock_alloc(anchor, size);
  if (size < 0) return error_raise(ERR_CORRUPT_MEMORY);
  if ((uint64_t)size > MAX_REQUEST_BYTES) return error_raise(ERR_MEMORY);
  void *raw = seam_realloc(header_of(*anchor), (int64_t)sizeof(MemHeader) + size);
  if (!raw) return error_raise(ERR_MEMORY);
  MemHeader *h = static_cast<MemHeader *>(raw);
  h->size = size;
  *anchor = h + 1;
  return nullptr;
}

ErrorBlock *memblock_free(void **anchor) {
  if (*anchor) {
    seam_free(header_of(*anchor));
    *anchor = nullptr;
  }
  return nullptr;
}

ErrorBlock *memblock_size(void **anchor, int64_t *size) {
  *size = *anchor ? header_of(*anchor)->size : 0;
  return nullptr;
}

ErrorBlock *memblock_reserve(void **anchor, int64_t needed, int64_t step) {
  if (!*anchor) return memblock_alloc(anchor, needed > step ? needed : step);
  int64_t current = header_of(*anchor)->size;
  if (reserve_keeps(current, needed, step)) return nullptr;
  return memblock_extend(anchor, reserve_size(needed, step));
}

ErrorBlock *heap_alloc(void **anchor, int64_t size) {
  if (size < 0) return error_raise(ERR_CORRUPT_MEMORY);
  *anchor = seam_malloc(size > 0 ? size : 1);
  return *anchor ? nullptr : error_raise(ERR_MEMORY);
}

ErrorBlock *heap_extend(void **anchor, int64_t size) {
  if (size < 0) return error_raise(ERR_CORRUPT_MEMORY);
  void *p = seam_realloc(*anchor, size > 0 ? size : 1);
  if (!p) return error_raise(ERR_MEMORY);
  if (!*anchor) live_blocks++;  // realloc of null allocated a new block
  *anchor = p;
  return nullptr;
}

ErrorBlock *heap_free(void **anchor) {
  seam_free(*anchor);
  *anchor = nullptr;
  return nullptr;
}

ErrorBlock *heap_reserve(void **anchor, int64_t needed, int64_t step) {
  if (!*anchor) return heap_alloc(anchor, needed > step ? needed : step);
  if (reserve_keeps(heap_size(*anchor), needed, step)) return nullptr;
  return heap_extend(anchor, reserve_size(needed, step));
}

int64_t heap_size(void *block) { return block ? (int64_t)sys_heap_block_size(block) : 0; }

void memory_refuse_from(int64_t n) {
  refuse_from = n;
  requests_made = 0;
  largest_request = 0;
}

int64_t memory_largest_request() { return largest_request; }

int64_t memory_requests() { return requests_made; }

int64_t memory_live_blocks() { return live_blocks; }
