#pragma once

#include <chrono>
#include <cstdint>

namespace platform::foundation {

// How many processors this process may run on: its CPU affinity mask, so a
// process started under `taskset -c 0,1` counts 2 on an 8-core machine. Falls back
// to the online processors when the mask cannot be read; at least 1.
std::int64_t availableProcessorCount();

// When the running process started, to the kernel's clock tick (the start time in
// /proc/self/stat against the time since boot now); the current time when that
// cannot be read. Files last changed before it were left by an earlier process.
std::chrono::system_clock::time_point processStartTime();

}
