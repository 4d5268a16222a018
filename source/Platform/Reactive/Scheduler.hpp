#pragma once

#include "Platform/Reactive/Disposable.hpp"

#include <chrono>
#include <functional>
#include <memory>

namespace platform::reactive {

// Where and when an action runs. `schedule` returns a disposable that cancels the action
// if it has not started yet (null when the action already ran inline).
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual DisposablePtr schedule(std::function<void()> action) = 0;
};

// A scheduler that can also run actions after a delay.
class DateScheduler : public Scheduler {
public:
    virtual DisposablePtr scheduleAfter(std::chrono::nanoseconds delay, std::function<void()> action) = 0;
    // The scheduler's clock, against which its delays run.
    virtual std::chrono::steady_clock::time_point now() const { return std::chrono::steady_clock::now(); }
};

using SchedulerPtr = std::shared_ptr<Scheduler>;
using DateSchedulerPtr = std::shared_ptr<DateScheduler>;

// Runs every action at once, on the calling thread.
class ImmediateScheduler final : public Scheduler {
public:
    static const std::shared_ptr<ImmediateScheduler>& shared();
    DisposablePtr schedule(std::function<void()> action) override;
};

}
