#pragma once

#include "Platform/Foundation/MainQueue.hpp"
#include "Support/EventLoop.hpp"

#include <chrono>
#include <memory>

namespace support {

// Waits until every block already queued for the main thread has run: one queued
// now runs after them. Proves that nothing already on its way is still to come.
// Main thread only; header-only, as only binaries that link Platform use it.
inline bool drainMainQueue(std::chrono::milliseconds bound = std::chrono::minutes(1))
{
    auto drained = std::make_shared<bool>(false);
    platform::foundation::MainQueue::async([drained] { *drained = true; });
    return pumpUntil([drained] { return *drained; }, bound);
}

// As drainMainQueue, for blocks given to MainQueue::asyncAfter too: one given now
// without a delay runs after every one given before it whose time has come.
inline bool drainDelayedMainQueue(std::chrono::milliseconds bound = std::chrono::minutes(1))
{
    auto drained = std::make_shared<bool>(false);
    platform::foundation::MainQueue::asyncAfter(std::chrono::nanoseconds::zero(), [drained] { *drained = true; });
    return pumpUntil([drained] { return *drained; }, bound);
}

}
