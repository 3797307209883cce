#pragma once

#include <cstddef>
#include <functional>

class ProgressScope;

// Which threads run what. ParallelFor runs the per-person work (the gallery's refresh, the cache
// file's faces, the lbp decision's scores) on helper threads kept for the process's life, one
// fewer than UsableCores(), with the calling thread, which alone reports progress: so the GUI
// thread, which starts recognition from the dialogs and owns every window, keeps drawing the
// progress display and nothing else touches a window. Face detection runs on OpenCV's own pool
// instead (cv::parallel_for_ in FaceSearch, cv::getNumThreads() workers): the cascade's inner
// loops are OpenCV's too, and a nested OpenCV loop runs on the worker that calls it, so the
// detectors never wait for one another's threads; from ParallelFor's threads each search would
// spread over OpenCV's pool as well, far more threads than cores. The trainer's Load reads,
// decodes and scales its six pictures on six threads of their own (std::async) while the
// detectors load, and each picture is searched as soon as it is ready. A camera or video
// capture reads its frames on a thread of its own, so that none is missed while others are
// searched.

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
