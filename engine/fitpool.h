// Fitting outlines on worker threads while the scan goes on.
//
// The scan, the boundary walk and the fill stay on the calling thread and
// in order. Each outline long enough for a path is copied into one of a
// fixed number of slots and fitted by the next free worker into a list of
// its own; the calling thread appends the finished parts to the vector
// image strictly in the order the regions were found, with their colour,
// path start and fill, and draws each at once. A fit depends on nothing but
// its outline and the error setting, so the vector image is the same word
// for word however many threads fit.
#ifndef ZARIR_ENGINE_FITPOOL_H
#define ZARIR_ENGINE_FITPOOL_H

#include <cstdint>

#include "engine/fit.h"
#include "engine/pathlist.h"
#include "engine/settings.h"
#include "services/error.h"

struct FitPool;

// Whether this build can start threads at all (its C++ library may lack
// std::thread); without them every trace fits in line.
bool fit_pool_available();

// The processors the system offers, at least 1 (1 without threads).
int32_t fit_pool_cores();

// Starts settings->threads workers (2 or more) fitting at the settings'
// error for list, within the settings' limits on what is in flight (4096
// outlines and 32,768 waiting points per worker unless they say otherwise),
// drawing through the settings' callbacks (may be null). On error nothing
// is left running and *pool is null.
ErrorBlock *fit_pool_start(FitPool **pool, const TraceSettings *settings, PathList *list);

// Hands over the outline of a region of colour word w (its low 8 bits
// clear). Appends the parts finished in order so far, and waits for the
// oldest when every slot is taken. Errors: memory for the copy, or the
// first error of an earlier region's fit, append or drawing.
ErrorBlock *fit_pool_add(FitPool *pool, int32_t colour_word, const OutlinePoint *points, int32_t n);

// Waits for every outline handed over and appends them in order.
ErrorBlock *fit_pool_finish(FitPool *pool);

// Stops the workers once their current fit is done, drops what is not yet
// appended and frees everything; *pool becomes null. Safe on null.
void fit_pool_free(FitPool **pool);

#endif
