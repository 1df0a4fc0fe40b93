// Growable heap blocks reached through an anchor: the owner's pointer
// variable, passed by address, so that a block that moves on growth is always
// found again through it. Two families:
//   memblock_*  records its own user size in a small header;
//   heap_*      bare heap blocks whose size is what the heap reports.
// Every operation returns null on success or an error block:
//   error 5 ("Memory is corrupt!") for a negative size, nothing changed;
//   error 2 ("Not enough memory.") when the heap refuses; the old block and
//   its anchor are kept, so the owner's data survives a failed growth.
#ifndef ZARIR_SERVICES_MEMBLOCK_H
#define ZARIR_SERVICES_MEMBLOCK_H

#include <cstdint>

#include "services/error.h"

// Allocates size zero bytes into the anchor. An anchor that already holds a
// block is overwritten without freeing it: owners free first.
ErrorBlock *memblock_alloc(void **anchor, int64_t size);
// Resizes the block the anchor holds. New bytes are not cleared. Shrinking
// is allowed. A null anchor gets a new block, as from memblock_alloc, so a
// list that starts without a block grows the same way as one that has one.
ErrorBlock *memblock_extend(void **anchor, int64_t size);
// Frees the block, if any, and nulls the anchor.
ErrorBlock *memblock_free(void **anchor);
// The user size last asked for (0 for a null anchor).
ErrorBlock *memblock_size(void **anchor, int64_t *size);
// Makes the block hold more than needed bytes, growing or shrinking in
// multiples of step (see memblock.cpp for the exact rule).
ErrorBlock *memblock_reserve(void **anchor, int64_t needed, int64_t step);

// Allocates max(size, 1) zero bytes; null is stored on failure.
ErrorBlock *heap_alloc(void **anchor, int64_t size);
ErrorBlock *heap_extend(void **anchor, int64_t size);
ErrorBlock *heap_free(void **anchor);
ErrorBlock *heap_reserve(void **anchor, int64_t needed, int64_t step);
// What the heap reports as the block's usable size (0 for null).
int64_t heap_size(void *block);

// Typed anchors: the same operations for any T *, without aliasing tricks at
// every call site.
template <class T>
ErrorBlock *memblock_alloc(T **anchor, int64_t size) {
  void *p = *anchor;
  ErrorBlock *e = memblock_alloc(&p, size);
  *anchor = static_cast<T *>(p);
  return e;
}
template <class T>
ErrorBlock *memblock_extend(T **anchor, int64_t size) {
  void *p = *anchor;
  ErrorBlock *e = memblock_extend(&p, size);
  *anchor = static_cast<T *>(p);
  return e;
}
template <class T>
ErrorBlock *memblock_free(T **anchor) {
  void *p = *anchor;
  ErrorBlock *e = memblock_free(&p);
  *anchor = static_cast<T *>(p);
  return e;
}
template <class T>
ErrorBlock *memblock_size(T **anchor, int64_t *size) {
  void *p = *anchor;
  return memblock_size(&p, size);
}
template <class T>
ErrorBlock *memblock_reserve(T **anchor, int64_t needed, int64_t step) {
  void *p = *anchor;
  ErrorBlock *e = memblock_reserve(&p, needed, step);
  *anchor = static_cast<T *>(p);
  return e;
}
template <class T>
ErrorBlock *heap_alloc(T **anchor, int64_t size) {
  void *p = *anchor;
  ErrorBlock *e = heap_alloc(&p, size);
  *anchor = static_cast<T *>(p);
  return e;
}
template <class T>
ErrorBlock *heap_extend(T **anchor, int64_t size) {
  void *p = *anchor;
  ErrorBlock *e = heap_extend(&p, size);
  *anchor = static_cast<T *>(p);
  return e;
}
template <class T>
ErrorBlock *heap_free(T **anchor) {
  void *p = *anchor;
  ErrorBlock *e = heap_free(&p);
  *anchor = static_cast<T *>(p);
  return e;
}
template <class T>
ErrorBlock *heap_reserve(T **anchor, int64_t needed, int64_t step) {
  void *p = *anchor;
  ErrorBlock *e = heap_reserve(&p, needed, step);
  *anchor = static_cast<T *>(p);
  return e;
}

// Test seam. Heap requests (allocations and resizes through the operations
// above) are numbered from 1 after this call; request n and every later one
// is refused as if the heap were exhausted. 0 refuses nothing.
void memory_refuse_from(int64_t n);
// Heap requests made since the last memory_refuse_from.
int64_t memory_requests();
// The largest of them in bytes (refused ones too), so a test can show that a
// hostile file never made the program ask for much.
int64_t memory_largest_request();
// Blocks of both families currently allocated, for leak checks in tests.
int64_t memory_live_blocks();

#endif
