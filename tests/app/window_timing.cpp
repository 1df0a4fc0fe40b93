// Times Do Zarir in the tracer's window against the engine alone: the same
// picture traced with the window's live drawing (each region drawn into the
// vector pane as it is found, then the whole pane redrawn) and with no
// callbacks at all, both fitting on one thread per processor. Prints one line per run and the
// medians; used by bench/window-trace.
//
// Usage: window_timing.exe PICTURE.bmp [RUNS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/app.h"
#include "engine/fitpool.h"
#include "tests/support/screen.h"
#include "toolkit/task.h"

namespace {

double seconds_since(const LARGE_INTEGER &start) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: window_timing PICTURE.bmp [RUNS]\n");
    return 2;
  }
  int runs = argc > 2 ? atoi(argv[2]) : 3;
  if (runs < 1) runs = 1;
  app_reset();
  ErrorBlock *e = task_init("Zarir", "Zarir", "!Zarir", nullptr, 0, nullptr);
  if (!e) e = app_register_tables();
  if (!e) e = create_main_windows();
  if (!e) e = load_bitmap(argv[1]);
  if (e) {
    fprintf(stderr, "window_timing: %s\n", e->text);
    return 1;
  }
  // The window as a user would have it: large, the picture at 100 %.
  SetWindowPos(app.main, HWND_TOP, 40, 40, 1000, 720, SWP_SHOWWINDOW);
  testsupport_pump();
  std::vector<double> window, engine;
  for (int i = 0; i < runs; i++) {
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    e = cmd_do_zarir();
    testsupport_pump();
    double t = seconds_since(start);
    if (e) break;
    window.push_back(t);

    // The engine on as many threads as the window fits on.
    TraceSettings alone = {app.error_setting, nullptr};
    alone.threads = fit_pool_cores();
    QueryPerformanceCounter(&start);
    e = trace_bitmap(&app.doc, &alone, nullptr);
    double u = seconds_since(start);
    if (e) break;
    engine.push_back(u);
    printf("run %d: window %.3f s, engine alone %.3f s (%d threads)\n", i + 1, t, u,
           (int)alone.threads);
    fflush(stdout);
  }
  if (e) {
    fprintf(stderr, "window_timing: %s\n", e->text);
    return 1;
  }
  double w = median(window), g = median(engine);
  printf("median: window %.3f s, engine alone %.3f s, live drawing adds %.1f %%\n", w, g,
         100.0 * (w - g) / g);
  return 0;
}
