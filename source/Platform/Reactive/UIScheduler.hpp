#pragma once

#include "Platform/Reactive/Scheduler.hpp"

#include <atomic>
#include <cstdint>
#include <memory>

namespace platform::reactive {

// Runs actions on the main thread: inline when called on the main thread while none of
// this scheduler's actions is still waiting, otherwise queued on the main queue behind
// them, so its actions keep their order. Each subscription that wants this makes its own
// scheduler, so one subscription's backlog never delays another's. Callable from any thread.
class UIScheduler final : public DateScheduler, public std::enable_shared_from_this<UIScheduler> {
public:
    static std::shared_ptr<UIScheduler> make();

    DisposablePtr schedule(std::function<void()> action) override;
    DisposablePtr scheduleAfter(std::chrono::nanoseconds delay, std::function<void()> action) override;

    // Actions queued and not yet run.
    std::int64_t pendingCount() const { return m_queueLength.load(std::memory_order_acquire); }

private:
    std::atomic<std::int64_t> m_queueLength { 0 };
};

}
