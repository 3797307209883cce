#pragma once

#include <cstddef>
#include <functional>

class ProgressScope;

// The processor cores this process may run on (its affinity, so `taskset` is honoured).
int UsableCores();

// Runs body(i) for every i in [0, count) on all usable cores, the calling thread included, in no
// fixed order; body must be safe to run on several threads at once for different i. Only the
// calling thread reports to the progress scope (done of count), so a GUI display stays on its
// own thread; null reports nothing. Returns false when the progress was cancelled: the items not
// begun by then are left out. An exception thrown by body stops the run and leaves here once
// every thread has stopped.
bool ParallelFor(std::size_t count, const std::function<void(std::size_t)>& body,
                 ProgressScope* progress);
