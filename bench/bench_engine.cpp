// The tracing engine alone on real pictures: time per trace, and the peak
// memory of a process that loads the picture and traces it once.
//
//   bench_engine [google benchmark flags]    e.g. --benchmark_repetitions=5
//   bench_engine --peak file.bmp             (used by the benchmarks themselves)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "bench/bench_image.h"

namespace {

std::string self_path;

// Runs "--peak file" in a fresh process, so that no earlier picture's peak
// hides this one's: the whole process's peak, and how much the trace added to
// what the loaded picture already held. Both in MB; -1 on failure.
void measure_peak(const std::string &path, double *peak_mb, double *trace_mb) {
  *peak_mb = *trace_mb = -1;
  std::string command = "'" + self_path + "' --peak '" + path + "'";
  FILE *p = popen(command.c_str(), "r");
  if (!p) return;
  long long before = 0, after = 0;
  if (fscanf(p, "%lld %lld", &before, &after) == 2) {
    *peak_mb = after / 1024.0;
    *trace_mb = (after - before) / 1024.0;
  }
  pclose(p);
}

int peak_main(const char *path) {
  TracerDocument doc = TracerDocument();
  std::string problem = bench_load(path, &doc);
  if (!problem.empty()) {
    fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  int64_t before = bench_peak_rss_kb();
  ErrorBlock *e = trace_bitmap(&doc, nullptr, nullptr);
  int64_t after = bench_peak_rss_kb();
  if (e) {
    fprintf(stderr, "error %d %s\n", e->number, e->text);
    return 1;
  }
  printf("%lld %lld\n", (long long)before, (long long)after);
  return 0;
}

void BM_trace(benchmark::State &state, const char *name) {
  static std::map<std::string, std::pair<double, double>> peaks;
  std::string path = bench_image_path(name);
  TracerDocument doc = TracerDocument();
  std::string problem = bench_load(path, &doc);
  if (!problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  for (auto _ : state) {
    ErrorBlock *e = trace_bitmap(&doc, nullptr, nullptr);
    if (e) {
      state.SkipWithError(e->text);
      break;
    }
  }
  if (!peaks.count(path)) measure_peak(path, &peaks[path].first, &peaks[path].second);
  const BitmapFrame *frame = &doc.bitmap->image.frame;
  state.counters["pixels"] = (double)frame->width * frame->height;
  state.counters["words"] = doc.vector ? doc.vector->word_count : 0;
  state.counters["peak_MB"] = peaks[path].first;
  state.counters["trace_MB"] = peaks[path].second;
  pl_discard(&doc.vector);
  bitmap_free(&doc.bitmap);
}

BENCHMARK_CAPTURE(BM_trace, wizard16, "wizard-16.bmp")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_trace, logo16, "logo-16.bmp")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_trace, logo256, "logo-256.bmp")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_trace, plasma2k16, "plasma2k-16.bmp")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_trace, logo4k16, "logo4k-16.bmp")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  self_path = n > 0 ? std::string(buf, (size_t)n) : argv[0];
  if (argc == 3 && !strcmp(argv[1], "--peak")) return peak_main(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
