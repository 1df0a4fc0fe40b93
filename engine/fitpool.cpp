#include "engine/fitpool.h"

#include <cstring>
#include <new>
#include <thread>

#include "services/memblock.h"

// GCC's library offers std::thread only where its threads model provides
// it (POSIX threads natively, the win32 model of the mingw-w64 build too);
// a library without it leaves the trace fitting in line.
#if defined(_GLIBCXX_HAS_GTHREADS) || !defined(__GLIBCXX__)
#define ZARIR_FIT_THREADS 1
#include <condition_variable>
#include <mutex>
#endif

#ifdef ZARIR_FIT_THREADS

namespace {

enum {
  // Outlines in flight, at most. The oldest one must be appended before its
  // slot is used again, so one long fit at the head holds up the scan once
  // the rest are used, and the other workers run dry. Enough slots to keep
  // them busy through the longest fits of a big picture.
  DEFAULT_SLOTS = 4096,
  MAX_THREADS = 64,
  // Outline points waiting for a worker, at most, per worker (256 KB),
  // beyond the one being handed over. Enough to keep the workers busy; not
  // so much that a cancelled trace, which still fits every outline handed
  // over, keeps the user waiting. Outlines being fitted or fitted do not
  // count: one long fit must not stop the others.
  DEFAULT_POINTS_PER_THREAD = 1 << 15,
  // A slot keeps the blocks of its last outline for the next one up to
  // these sizes (2 KB each); larger ones are freed once they are used.
  KEEP_POINTS = 256,
  KEEP_WORDS = 512,
};

// One outline in flight. The calling thread fills it and hands it over under
// the lock; the worker that takes it writes only the part, the error and
// done (and frees a large points block), and sets done under the lock.
struct FitSlot {
  OutlinePoint *points;  // owned MemBlock, room for room points
  int64_t room;
  int32_t n;
  int32_t colour_word;
  PathList part;  // owned words: the region's PL_MOVE and spans
  ErrorBlock error;
  bool failed;
  bool done;
};

}  // namespace

struct FitPool {
  std::mutex lock;
  std::condition_variable work_ready;  // workers wait here for outlines
  std::condition_variable part_done;   // the calling thread waits here
  std::thread workers[MAX_THREADS];
  int32_t worker_count = 0;
  FitSlot *slots = nullptr;  // owned MemBlock, slot_count entries
  int32_t slot_count = 0;
  // Sequence numbers of outlines: [head, tail) are handed over and not yet
  // appended, [next_fit, tail) not yet taken by a worker.
  int64_t head = 0;
  int64_t next_fit = 0;
  int64_t tail = 0;
  int64_t points_waiting = 0;  // outline points of [next_fit, tail)
  int64_t points_limit = 0;    // for points_waiting, unless nothing else waits
  // What the calling thread waits for, if anything: the fit of outline
  // awaited, or points_waiting at resume_points or below.
  int64_t awaited = -1;
  int64_t resume_points = -1;
  bool stopping = false;
  double error_setting = 0;
  PathList *list = nullptr;            // borrowed: the vector image
  const TraceCallbacks *cb = nullptr;  // borrowed, may be null
};

namespace {

void worker_main(FitPool *pool) {
  std::unique_lock<std::mutex> hold(pool->lock);
  for (;;) {
    pool->work_ready.wait(hold, [pool] { return pool->stopping || pool->next_fit < pool->tail; });
    if (pool->stopping) return;
    const int64_t seq = pool->next_fit++;
    FitSlot *slot = &pool->slots[seq % pool->slot_count];
    pool->points_waiting -= slot->n;
    if (pool->points_waiting <= pool->resume_points) pool->part_done.notify_one();
    hold.unlock();
    pl_part_empty(&slot->part);
    ErrorBlock *e = fit_outline(slot->points, 0, slot->n, pool->error_setting, &slot->part);
    // The block belongs to this thread: the appending thread gets a copy.
    if (e) slot->error = *e;
    if (slot->room > KEEP_POINTS) {
      memblock_free(&slot->points);
      slot->room = 0;
    }
    hold.lock();
    slot->failed = e != nullptr;
    slot->done = true;
    // Only the fit the scan waits for wakes it: waking it for every fit
    // would take a processor from the workers each time.
    if (seq == pool->awaited) pool->part_done.notify_one();
  }
}

// Waits until the fit of outline seq is done.
void wait_for_fit(FitPool *pool, int64_t seq) {
  FitSlot *slot = &pool->slots[seq % pool->slot_count];
  std::unique_lock<std::mutex> hold(pool->lock);
  pool->awaited = seq;
  pool->part_done.wait(hold, [slot] { return slot->done; });
  pool->awaited = -1;
}

// Appends the oldest outline handed over, waiting for its fit, then draws it.
ErrorBlock *append_oldest(FitPool *pool) {
  FitSlot *slot = &pool->slots[pool->head % pool->slot_count];
  wait_for_fit(pool, pool->head);
  pool->head++;
  if (slot->failed) return error_copy(&slot->error);
  PathList *list = pool->list;
  int32_t mark = pl_mark(list);
  int32_t w = slot->colour_word;
  ErrorBlock *e = pl_colour(w, w, list);
  if (!e) e = pl_path_start(list);
  if (!e) e = pl_append_part(list, &slot->part);
  if (!e) e = pl_path_fill(list);
  if (slot->part.capacity > KEEP_WORDS) pl_part_free(&slot->part);
  if (!e && pool->cb && pool->cb->draw_new_paths)
    e = pool->cb->draw_new_paths(pool->cb->user, list, mark);
  return e;
}

bool oldest_done(FitPool *pool) {
  std::lock_guard<std::mutex> hold(pool->lock);
  return pool->head < pool->tail && pool->slots[pool->head % pool->slot_count].done;
}

}  // namespace

bool fit_pool_available() { return true; }

int32_t fit_pool_cores() {
  unsigned n = std::thread::hardware_concurrency();
  if (n < 1) return 1;
  return n > MAX_THREADS ? MAX_THREADS : (int32_t)n;
}

ErrorBlock *fit_pool_start(FitPool **pool_slot, const TraceSettings *settings, PathList *list) {
  *pool_slot = nullptr;
  int32_t threads = settings->threads > MAX_THREADS ? (int32_t)MAX_THREADS : settings->threads;
  FitPool *pool = new (std::nothrow) FitPool;
  if (!pool) return error_raise(ERR_MEMORY);
  pool->error_setting = settings->error_setting;
  pool->list = list;
  pool->cb = settings->callbacks;
  pool->slot_count = settings->fit_slots > 0 ? settings->fit_slots : (int32_t)DEFAULT_SLOTS;
  pool->points_limit = settings->fit_points > 0 ? settings->fit_points
                                                : (int64_t)threads * DEFAULT_POINTS_PER_THREAD;
  ErrorBlock *e =
      memblock_alloc(&pool->slots, (int64_t)pool->slot_count * (int64_t)sizeof(FitSlot));
  if (e) {
    pool->slot_count = 0;
    fit_pool_free(&pool);
    return e;
  }
  for (int32_t i = 0; i < threads; i++) {
    try {
      pool->workers[i] = std::thread(worker_main, pool);
    } catch (...) {
      // A system out of threads is out of a resource like memory.
      fit_pool_free(&pool);
      return error_raise(ERR_MEMORY);
    }
    pool->worker_count = i + 1;
  }
  *pool_slot = pool;
  return nullptr;
}

ErrorBlock *fit_pool_add(FitPool *pool, int32_t colour_word, const OutlinePoint *points,
                         int32_t n) {
  ErrorBlock *e;
  // Draw what is ready, so the picture grows while the scan runs.
  while (oldest_done(pool))
    if ((e = append_oldest(pool))) return e;
  // With every slot taken, wait for the oldest fits until half the slots
  // are free again, and with too many points waiting, until the workers have
  // taken half of them: making room for one outline at a time would put the
  // scan to sleep and wake it again for every outline. Each wait is one
  // sleep.
  if (pool->tail - pool->head == pool->slot_count) {
    const int64_t end = pool->tail - pool->slot_count / 2;
    wait_for_fit(pool, end - 1);
    while (pool->head < end)
      if ((e = append_oldest(pool))) return e;
  }
  {
    std::unique_lock<std::mutex> hold(pool->lock);
    if (pool->points_waiting > 0 && pool->points_waiting + n > pool->points_limit) {
      const int64_t half = pool->points_limit / 2;
      pool->resume_points = n < half ? half - n : 0;
      pool->part_done.wait(hold, [pool] { return pool->points_waiting <= pool->resume_points; });
      pool->resume_points = -1;
    }
  }
  FitSlot *slot = &pool->slots[pool->tail % pool->slot_count];
  if (!slot->part.words && (e = pl_part_start(&slot->part))) return e;
  if (n > slot->room) {
    // The block may have been freed by the worker of its last outline.
    if ((e = memblock_extend(&slot->points, (int64_t)n * (int64_t)sizeof(OutlinePoint)))) return e;
    slot->room = n;
  }
  memcpy(slot->points, points, (size_t)n * sizeof(OutlinePoint));
  slot->n = n;
  slot->colour_word = colour_word;
  slot->failed = false;
  slot->done = false;
  std::lock_guard<std::mutex> hold(pool->lock);
  pool->tail++;
  pool->points_waiting += n;
  pool->work_ready.notify_one();
  return nullptr;
}

ErrorBlock *fit_pool_finish(FitPool *pool) {
  while (pool->head < pool->tail) {
    ErrorBlock *e = append_oldest(pool);
    if (e) return e;
  }
  return nullptr;
}

void fit_pool_free(FitPool **pool_slot) {
  FitPool *pool = *pool_slot;
  if (!pool) return;
  {
    std::lock_guard<std::mutex> hold(pool->lock);
    pool->stopping = true;
    pool->work_ready.notify_all();
  }
  for (int32_t i = 0; i < pool->worker_count; i++) pool->workers[i].join();
  for (int32_t i = 0; i < pool->slot_count; i++) {
    memblock_free(&pool->slots[i].points);
    pl_part_free(&pool->slots[i].part);
  }
  memblock_free(&pool->slots);
  delete pool;
  *pool_slot = nullptr;
}

#else  // no threads in this build: the trace fits every outline in line

struct FitPool {};

bool fit_pool_available() { return false; }

int32_t fit_pool_cores() { return 1; }

ErrorBlock *fit_pool_start(FitPool **pool, const TraceSettings *, PathList *) {
  *pool = nullptr;
  return error_raise(ERR_MEMORY);
}

ErrorBlock *fit_pool_add(FitPool *, int32_t, const OutlinePoint *, int32_t) {
  return error_raise(ERR_MEMORY);
}

ErrorBlock *fit_pool_finish(FitPool *) { return nullptr; }

void fit_pool_free(FitPool **pool) { *pool = nullptr; }

#endif
