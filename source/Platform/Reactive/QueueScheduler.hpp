#pragma once

#include "Platform/Reactive/Scheduler.hpp"

#include <memory>
#include <string>

namespace platform::foundation {
class SerialQueue;
}

namespace platform::reactive {

// Runs actions asynchronously, in order, on one serial queue: either the main queue (the
// shared `main()` scheduler; never inline, also when called on the main thread) or a
// labelled strand of the shared thread pool. Callable from any thread.
class QueueScheduler final : public DateScheduler {
public:
    static constexpr const char* defaultName = "platform.reactive.QueueScheduler";

    // The shared scheduler of the main queue.
    static const std::shared_ptr<QueueScheduler>& main();
    // A scheduler on a new serial queue of the shared pool.
    static std::shared_ptr<QueueScheduler> make(std::string label = defaultName);
    // A scheduler on `queue`.
    static std::shared_ptr<QueueScheduler> make(std::shared_ptr<platform::foundation::SerialQueue> queue);

    explicit QueueScheduler(std::shared_ptr<platform::foundation::SerialQueue> queue);

    DisposablePtr schedule(std::function<void()> action) override;
    DisposablePtr scheduleAfter(std::chrono::nanoseconds delay, std::function<void()> action) override;

    // The serial queue, or null for the main queue.
    const std::shared_ptr<platform::foundation::SerialQueue>& queue() const { return m_queue; }

private:
    std::shared_ptr<platform::foundation::SerialQueue> m_queue;
};

}
