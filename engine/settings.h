// What a trace is asked to do: the error setting, the threads and how the
// growing picture reaches the screen. Shared by the trace driver and the
// fitting threads.
#ifndef ZARIR_ENGINE_SETTINGS_H
#define ZARIR_ENGINE_SETTINGS_H

#include <cstdint>

#include "engine/pathlist.h"
#include "services/error.h"

// The error setting when the user has chosen none: a fraction of a pixel.
constexpr double TRACE_ERROR_DEFAULT = 0.6;

// How a trace reaches the screen. The application installs one record for
// the trace; every member may be null, and without callbacks the engine
// draws nothing.
struct TraceCallbacks {
  void *user;  // borrowed: handed back to every callback
  // Called once before the trace starts its work and once after it has
  // freed it, in pairs: show and restore the busy pointer.
  void (*busy_push)(void *user);
  void (*busy_pop)(void *user);
  // A region's path is complete in list from word first_word up to the word
  // count (the list has no PL_END yet): draw it at once, so the picture grows
  // while the trace runs. An error ends the trace like any other.
  ErrorBlock *(*draw_new_paths)(void *user, const PathList *list, int32_t first_word);
  // The trace has ended, whatever the outcome: redraw the whole vector pane.
  // doc->vector is already the final result (null after a failure).
  void (*invalidate_vector)(void *user);
  // Asked after each region. Non-zero stops the trace: the paths appended so
  // far are kept, the list is ended with PL_END and the trace reports that it
  // was cancelled.
  int32_t (*cancel_requested)(void *user);
};

struct TraceSettings {
  double error_setting;             // fraction of a pixel, 0.001 to 10
  const TraceCallbacks *callbacks;  // borrowed; null draws nothing
  // Threads fitting outlines while the scan goes on; 1 fits each outline on
  // the calling thread as it is found. The vector image is the same either
  // way; with more, callbacks still come on the calling thread, in region
  // order, but a region may be drawn a few regions after its cancel check.
  int32_t threads = 1;
  // With more than one thread: the outlines in flight, and the outline
  // points waiting for a worker, at most; 0 takes the default (fitpool.h).
  // The defaults keep every worker busy on big pictures with little memory
  // and a cancel that ends soon; tests set small ones to make the scan wait.
  int32_t fit_slots = 0;
  int64_t fit_points = 0;
};

#endif
