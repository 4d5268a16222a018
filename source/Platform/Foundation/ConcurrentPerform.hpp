#pragma once

#include <cstddef>
#include <functional>

namespace platform::foundation {

// Calls `block(0)` … `block(iterations − 1)` side by side, on the calling thread and
// on workers of the shared pool, and returns once every call has returned. The
// calling thread takes iterations too, so the work finishes even when every worker
// is busy (also when called from a worker). The first exception a call throws is
// rethrown here after the others have ended. Any thread.
void concurrentPerform(std::size_t iterations, const std::function<void(std::size_t)>& block);

}
