#pragma once

#include <chrono>
#include <functional>

namespace platform::foundation {

// The main thread's queue: blocks run on the thread of the QCoreApplication, in
// the order posted, when its event loop gets to them. Callable from any thread.
// Blocks posted while no QCoreApplication exists (after shutdown) are dropped.
struct MainQueue {
    static void async(std::function<void()> block);
    static void asyncAfter(std::chrono::nanoseconds delay, std::function<void()> block);
    static bool isMainThread();
};

}
