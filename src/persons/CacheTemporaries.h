#pragma once

#include <string>

// The temporary files the recognition cache file is written under before it is renamed over its
// own name: "recognition.cache.tmp-PID-RAND" beside it, PID the writer's process id and RAND a
// random number, so that two writers never share one.
std::string NewCacheTemporaryPath(const std::string& cachePath);

// Removes the temporaries of the cache file that no writer will finish: those whose process is
// gone, and those nobody has written to for ten minutes (a writer writes the whole file within
// seconds, and a live process of that id may be another program). Only regular files whose name
// is exactly of that form go; nothing else is touched, and what cannot be removed stays.
void RemoveStaleCacheTemporaries(const std::string& cachePath);
