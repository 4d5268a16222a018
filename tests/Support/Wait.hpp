#pragma once

#include <chrono>
#include <functional>

namespace support {

// Waits until `condition` holds or `bound` has passed, checking it about every
// millisecond; returns the condition's last value. For work that ends on other
// threads; on the main thread, where queued blocks must run, use pumpUntil
// (EventLoop.hpp). The bound only matters when a test fails.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = std::chrono::minutes(2));

}
