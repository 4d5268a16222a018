#pragma once

#include <cstdint>
#include <functional>

namespace internal {

// Stops the program with "Code at <file>:<line> must run on main thread!" when
// called off the main thread, in every build. The caller's file and line are
// filled in by default.
void assertMainThread(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE());

// Runs `block` at once on the main thread; from any other thread queues it on the
// main queue and returns at once (blocks of one thread keep their order).
void mainly(std::function<void()> block);

// How many operations a processing queue should run at once: the processors
// this process may run on (its affinity), at least 1. An impossible count is logged as an error.
std::int64_t processorCount();
// The same rule for a given reported count.
std::int64_t processorCount(std::int64_t reported);

}
