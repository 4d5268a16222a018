#pragma once

#include "Platform/Foundation/Timer.hpp"

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace petrin {

// Timers on the event loop of the thread that schedules them, with times in
// seconds. A timer fires only while that loop runs, so schedule from the main
// thread (or a thread with a running event loop), never from a pool worker.
// Each returns the scheduled timer; invalidate it to stop early. The timer keeps
// its handler, and what the handler holds, until it is invalidated.
struct TimerSchedule {
    using Timer = platform::foundation::Timer;

    // First fire after `delay`, then every `interval` when it is greater than 0;
    // once when it is 0 or less. The handler receives the timer, or nothing.
    template <class Handler>
    static std::shared_ptr<Timer> schedule(double delay, double interval, Handler&& handler)
    {
        return scheduleSeconds(delay, interval, adapt(std::forward<Handler>(handler)));
    }

    // Once, after `delay`.
    template <class Handler>
    static std::shared_ptr<Timer> scheduleWithDelay(double delay, Handler&& handler)
    {
        return schedule(delay, 0, std::forward<Handler>(handler));
    }

    // First after `interval`, then every `interval`.
    template <class Handler>
    static std::shared_ptr<Timer> scheduleWithInterval(double interval, Handler&& handler)
    {
        return schedule(interval, interval, std::forward<Handler>(handler));
    }

private:
    static std::shared_ptr<Timer> scheduleSeconds(double delay, double interval, std::function<void(Timer&)> handler);

    template <class Handler>
    static std::function<void(Timer&)> adapt(Handler&& handler)
    {
        if constexpr (std::is_invocable_v<Handler&, Timer&>)
            return std::function<void(Timer&)>(std::forward<Handler>(handler));
        else
            return [handler = std::forward<Handler>(handler)](Timer&) mutable { handler(); };
    }
};

}
