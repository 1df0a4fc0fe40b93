// Traces whose outlines are fitted on worker threads: the same words as the
// trace on one thread, callbacks on the calling thread in region order, a
// cancel that keeps exactly the regions found, and memory refusals that end
// cleanly wherever they strike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fitpool.h"
#include "engine/pathlist.h"
#include "engine/trace.h"
#include "graphics/bitmap.h"
#include "services/memblock.h"

#if defined(_GLIBCXX_HAS_GTHREADS) || !defined(__GLIBCXX__)
#include <atomic>
#include <thread>
#define HAVE_STD_THREAD 1
#endif

namespace {

// Which thread a callback came on; a build without std::thread fits in
// line and has only the one thread.
#ifdef HAVE_STD_THREAD
using ThreadId = std::thread::id;
ThreadId this_thread() { return std::this_thread::get_id(); }
#else
using ThreadId = int;
ThreadId this_thread() { return 0; }
#endif

using Words = std::vector<int32_t>;
using Rows = std::vector<std::vector<uint8_t>>;  // palette indices, top row first

BitmapImage *make_bitmap(const Rows &rows) {
  BitmapImage *image = nullptr;
  EXPECT_EQ(bitmap_new(&image), nullptr);
  BitmapImageRecord *record = bitmap_add_image(image);
  record->frame_count = 1;
  BitmapFrame *frame = &record->frame;
  int32_t height = (int32_t)rows.size();
  int32_t width = height ? (int32_t)rows[0].size() : 0;
  EXPECT_EQ(frame_setup(width, height, 8, frame), nullptr);
  frame->palette_count = 16;
  for (int32_t i = 0; i < 16; i++) frame->palette[i] = i * 0x111111;
  for (int32_t r = 0; r < height; r++) {
    uint8_t *line = frame_row(frame, r);
    for (int32_t x = 0; x < width; x++) line[x] = rows[r][x];
  }
  return image;
}

// Curved bands of 16 colours with a sprinkle of single pixels and small
// specks: many regions, long curved outlines, short ones and tiny ones.
Rows bands(int32_t width, int32_t height, uint32_t seed) {
  Rows rows((size_t)height, std::vector<uint8_t>((size_t)width));
  uint32_t r = seed;
  for (int32_t y = 0; y < height; y++)
    for (int32_t x = 0; x < width; x++) {
      int32_t dx = x - width / 3, dy = y - height / 2;
      int32_t v = (dx * dx + 2 * dy * dy) / 40 + (x * y) / 57;
      r = r * 1103515245u + 12345u;
      if ((r >> 24) < 6) v += (int32_t)(r >> 16);
      rows[(size_t)y][(size_t)x] = (uint8_t)(v & 15);
    }
  return rows;
}

// Nested rectangles and a comb: straight spans, corners, regions inside
// regions and an outline of many points.
Rows frames_and_comb() {
  const int32_t w = 120, h = 40;
  Rows rows((size_t)h, std::vector<uint8_t>((size_t)w, 0));
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) {
      int32_t ring = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y)) / 3;
      rows[(size_t)y][(size_t)x] = (uint8_t)(ring % 4);
      if (y > 10 && y < 30 && x > 20 && x < 100 && (y < 14 || x % 2 == 0))
        rows[(size_t)y][(size_t)x] = 9;
    }
  return rows;
}

struct Picture {
  const char *name;
  Rows rows;
};

std::vector<Picture> pictures() {
  return {{"bands 80x60", bands(80, 60, 1)},
          {"bands 150x110", bands(150, 110, 7)},
          {"frames and comb", frames_and_comb()},
          {"one colour", Rows(12, std::vector<uint8_t>(17, 5))}};
}

// Records the callbacks and the thread each came on.
struct ScreenLog {
  std::vector<std::string> calls;
  Words draw_marks;
  int32_t cancel_after = -1;  // regions to let pass before asking to stop
  int32_t regions = 0;
  ThreadId caller;
  bool off_thread = false;
};

TraceCallbacks logging_callbacks(ScreenLog *screen) {
  TraceCallbacks cb = TraceCallbacks();
  cb.user = screen;
  cb.busy_push = [](void *u) { static_cast<ScreenLog *>(u)->calls.push_back("push"); };
  cb.busy_pop = [](void *u) { static_cast<ScreenLog *>(u)->calls.push_back("pop"); };
  cb.draw_new_paths = [](void *u, const PathList *list, int32_t first) -> ErrorBlock * {
    ScreenLog *log = static_cast<ScreenLog *>(u);
    log->off_thread |= this_thread() != log->caller;
    log->draw_marks.push_back(first);
    EXPECT_EQ(list->words[list->word_count - 1], PL_PATH_FILL);
    return nullptr;
  };
  cb.invalidate_vector = [](void *u) {
    static_cast<ScreenLog *>(u)->calls.push_back("invalidate");
  };
  cb.cancel_requested = [](void *u) -> int32_t {
    ScreenLog *log = static_cast<ScreenLog *>(u);
    log->off_thread |= this_thread() != log->caller;
    return log->cancel_after >= 0 && ++log->regions > log->cancel_after;
  };
  return cb;
}

// What one trace gave.
struct Result {
  Words words;
  int32_t box[4] = {0, 0, 0, 0};
  Words draw_marks;
  int32_t cancelled = -1;
};

// Limits on what is in flight: the defaults, which these pictures never
// reach, and small ones that make the scan wait, for the oldest fits to
// free slots and for the workers to take the points waiting (an outline
// longer than the whole allowance still goes in when nothing else waits).
struct Limits {
  const char *name;
  int32_t slots;
  int64_t points;
};
const Limits LIMITS[] = {{"default limits", 0, 0},
                         {"3 slots", 3, 0},
                         {"100 points waiting", 0, 100},
                         {"2 slots, 20 points", 2, 20}};

class TraceThreadsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!fit_pool_available()) GTEST_SKIP() << "this build has no threads";
    live_at_start_ = memory_live_blocks();
  }
  void TearDown() override {
    memory_refuse_from(0);
    pl_discard(&doc_.vector);
    bitmap_free(&doc_.bitmap);
    EXPECT_EQ(memory_live_blocks(), live_at_start_);
  }

  void load(const Rows &rows) {
    bitmap_free(&doc_.bitmap);
    doc_.bitmap = make_bitmap(rows);
    trace_bitmap_loaded(&doc_);
  }

  Result trace(int32_t threads, double error_setting, int32_t cancel_after = -1) {
    Result r;
    ScreenLog log;
    log.cancel_after = cancel_after;
    log.caller = this_thread();
    TraceCallbacks cb = logging_callbacks(&log);
    TraceSettings settings = {error_setting, &cb};
    settings.threads = threads;
    settings.fit_slots = limits_.slots;
    settings.fit_points = limits_.points;
    EXPECT_EQ(trace_bitmap(&doc_, &settings, &r.cancelled), nullptr);
    EXPECT_FALSE(log.off_thread) << "a callback came on a fitting thread";
    EXPECT_EQ(log.calls, (std::vector<std::string>{"push", "pop", "invalidate"}));
    if (!doc_.vector) return r;
    r.words.assign(doc_.vector->words, doc_.vector->words + doc_.vector->word_count);
    r.box[0] = doc_.vector->min_x;
    r.box[1] = doc_.vector->min_y;
    r.box[2] = doc_.vector->max_x;
    r.box[3] = doc_.vector->max_y;
    r.draw_marks = log.draw_marks;
    return r;
  }

  TracerDocument doc_ = TracerDocument();
  Limits limits_ = {"default limits", 0, 0};  // for trace()
  int64_t live_at_start_ = 0;
};

void expect_same(const Result &a, const Result &b, const std::string &what) {
  EXPECT_EQ(a.words, b.words) << what;
  EXPECT_EQ(Words(a.box, a.box + 4), Words(b.box, b.box + 4)) << what;
  EXPECT_EQ(a.draw_marks, b.draw_marks) << what;
  EXPECT_EQ(a.cancelled, b.cancelled) << what;
}

TEST_F(TraceThreadsTest, EveryThreadCountGivesTheSameWordsBoxAndDraws) {
  for (const Limits &limits : LIMITS) {
    limits_ = limits;
    for (const Picture &p : pictures()) {
      load(p.rows);
      for (double error_setting : {0.1, 0.6, 2.0}) {
        Result one = trace(1, error_setting);
        ASSERT_FALSE(one.words.empty());
        for (int32_t threads : {2, 3, 4}) {
          std::string what = std::string(p.name) + ", error " + std::to_string(error_setting) +
                             ", " + std::to_string(threads) + " threads, " + limits.name;
          expect_same(trace(threads, error_setting), one, what);
        }
      }
    }
  }
}

TEST_F(TraceThreadsTest, CancellingKeepsExactlyTheRegionsFoundBeforeIt) {
  load(bands(150, 110, 7));
  for (int32_t after : {0, 1, 5, 40, 200}) {
    Result one = trace(1, TRACE_ERROR_DEFAULT, after);
    ASSERT_EQ(one.cancelled, 1) << after;
    for (int32_t threads : {2, 4})
      expect_same(
          trace(threads, TRACE_ERROR_DEFAULT, after), one,
          "cancelled after " + std::to_string(after) + ", " + std::to_string(threads) + " threads");
  }
}

TEST_F(TraceThreadsTest, ARefusedAllocationAnywhereEndsWithoutAVectorImageOrLeaks) {
  load(bands(24, 18, 3));
  Result reference = trace(1, TRACE_ERROR_DEFAULT);
  ASSERT_EQ(pl_discard(&doc_.vector), nullptr);
  for (const Limits &limits : {LIMITS[0], LIMITS[3]})
    for (int32_t threads : {2, 4}) {
      limits_ = limits;
      memory_refuse_from(0);
      Result whole = trace(threads, TRACE_ERROR_DEFAULT);
      const int64_t requests = memory_requests();
      ASSERT_EQ(pl_discard(&doc_.vector), nullptr);
      const int64_t live = memory_live_blocks();
      // The threads take their requests in no fixed order, so which block a
      // number refuses varies; every number must still end cleanly, and the
      // first trace with no refusal at all gives the words.
      bool succeeded = false;
      for (int64_t n = 1; n <= requests + 1 && !succeeded; n++) {
        ScreenLog log;
        log.caller = this_thread();
        TraceCallbacks cb = logging_callbacks(&log);
        TraceSettings settings = {TRACE_ERROR_DEFAULT, &cb};
        settings.threads = threads;
        settings.fit_slots = limits.slots;
        settings.fit_points = limits.points;
        memory_refuse_from(n);
        ErrorBlock *e = trace_bitmap(&doc_, &settings, nullptr);
        memory_refuse_from(0);
        if (!e) {
          succeeded = true;
          EXPECT_EQ(Words(doc_.vector->words, doc_.vector->words + doc_.vector->word_count),
                    reference.words);
          ASSERT_EQ(pl_discard(&doc_.vector), nullptr);
          continue;
        }
        EXPECT_EQ(e->number, ERR_MEMORY)
            << threads << " threads, " << limits.name << ", refused from " << n;
        EXPECT_EQ(doc_.vector, nullptr) << n;
        EXPECT_EQ(memory_live_blocks(), live) << n;
        EXPECT_FALSE(log.off_thread);
        EXPECT_EQ(log.calls.back(), "invalidate");
      }
      EXPECT_TRUE(succeeded) << threads << " threads, " << limits.name;
      EXPECT_EQ(whole.words, reference.words);
    }
}

TEST_F(TraceThreadsTest, AnErrorOnAFittingThreadReachesTheCallerWithItsText) {
  // Refusing from the very first request fails the visited map at once;
  // refusing later lands on blocks the workers ask for too. Whichever
  // thread met it, the caller reads the full text of a memory error.
  load(bands(80, 60, 5));
  memory_refuse_from(0);
  trace(1, TRACE_ERROR_DEFAULT);
  ASSERT_EQ(pl_discard(&doc_.vector), nullptr);
  const int64_t requests = memory_requests();
  TraceSettings settings = {TRACE_ERROR_DEFAULT, nullptr};
  settings.threads = 2;
  memory_refuse_from(requests / 2);
  ErrorBlock *e = trace_bitmap(&doc_, &settings, nullptr);
  memory_refuse_from(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, ERR_MEMORY);
  EXPECT_EQ(std::string(error_copy(e)->text), std::string(e->text));
  EXPECT_NE(std::string(e->text), "");
}

#ifdef HAVE_STD_THREAD
// Two documents traced at the same time, each on a thread of its own (a
// batch in one process, a library user): every trace has its own vector
// image and its own fitting workers, so each gives, word for word and draw
// for draw, what it gives alone. Both start together and run the whole
// trace side by side.
TEST_F(TraceThreadsTest, TwoDocumentsTracedAtOnceOnTwoThreadsEachGiveTheirOwnWords) {
  const Rows pictures[2] = {bands(150, 110, 7), frames_and_comb()};
  Result alone[2];
  for (int i = 0; i < 2; i++) {
    load(pictures[i]);
    alone[i] = trace(1, TRACE_ERROR_DEFAULT);
    ASSERT_FALSE(alone[i].words.empty());
  }
  for (int32_t fitting : {1, 2}) {
    for (int round = 0; round < 3; round++) {
      TracerDocument docs[2] = {TracerDocument(), TracerDocument()};
      Result got[2];
      int32_t errors[2] = {0, 0};
      bool off_thread[2] = {false, false};
      for (int i = 0; i < 2; i++) {
        docs[i].bitmap = make_bitmap(pictures[i]);
        trace_bitmap_loaded(&docs[i]);
      }
      std::atomic<int> ready(0);
      auto run = [&](int i) {
        ScreenLog log;
        log.caller = this_thread();
        TraceCallbacks cb = logging_callbacks(&log);
        TraceSettings settings = {TRACE_ERROR_DEFAULT, &cb};
        settings.threads = fitting;
        ready++;
        while (ready.load() < 2) std::this_thread::yield();
        ErrorBlock *e = trace_bitmap(&docs[i], &settings, &got[i].cancelled);
        errors[i] = e ? e->number : 0;  // the block is this thread's
        off_thread[i] = log.off_thread;
        got[i].draw_marks = log.draw_marks;
        if (const PathList *v = docs[i].vector) {
          got[i].words.assign(v->words, v->words + v->word_count);
          got[i].box[0] = v->min_x;
          got[i].box[1] = v->min_y;
          got[i].box[2] = v->max_x;
          got[i].box[3] = v->max_y;
        }
      };
      std::thread first(run, 0), second(run, 1);
      first.join();
      second.join();
      for (int i = 0; i < 2; i++) {
        const std::string what = "picture " + std::to_string(i) + ", " + std::to_string(fitting) +
                                 " fitting thread(s), round " + std::to_string(round);
        EXPECT_EQ(errors[i], 0) << what;
        EXPECT_FALSE(off_thread[i]) << what;
        expect_same(got[i], alone[i], what);
        pl_discard(&docs[i].vector);
        bitmap_free(&docs[i].bitmap);
      }
    }
  }
}
#endif

}  // namespace
