#pragma once

#include "Platform/Reactive/Scheduler.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace platform::reactive {

// A scheduler on virtual time for tests of timed operators: nothing runs until the test
// advances the clock; actions then run on the advancing thread in due order (ties in the
// order scheduled). Thread-safe.
class TestScheduler final : public DateScheduler {
public:
    static std::shared_ptr<TestScheduler> make();

    DisposablePtr schedule(std::function<void()> action) override;
    DisposablePtr scheduleAfter(std::chrono::nanoseconds delay, std::function<void()> action) override;

    // Moves the clock forward by `interval`, running every action that falls due.
    void advance(std::chrono::nanoseconds interval = std::chrono::nanoseconds(0));
    // Runs everything scheduled, however far ahead.
    void run();
    // Virtual time: the start of the steady clock's epoch plus the time advanced so far.
    std::chrono::steady_clock::time_point now() const override;
    std::chrono::nanoseconds elapsed() const;

private:
    struct Key {
        std::chrono::nanoseconds due;
        std::uint64_t order;
        bool operator<(const Key& other) const { return due < other.due || (due == other.due && order < other.order); }
    };

    mutable std::mutex m_mutex;
    std::chrono::nanoseconds m_now { 0 };
    std::uint64_t m_order = 0;
    std::map<Key, std::function<void()>> m_actions;
};

}
