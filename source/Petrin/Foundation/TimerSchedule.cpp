#include "Petrin/Foundation/TimerSchedule.hpp"

#include "Sturdel/Fatal.hpp"

#include <chrono>
#include <cmath>

namespace petrin {

namespace {

// Seconds to nanoseconds without overflow: NaN and negative times count as 0,
// and anything beyond a century is a century (far past any run of the program).
std::chrono::nanoseconds nanoseconds(double seconds)
{
    constexpr double century = 100.0 * 365.25 * 24 * 3600;
    if (!(seconds > 0))
        return std::chrono::nanoseconds(0);
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::fmin(seconds, century) * 1e9));
}

}

std::shared_ptr<TimerSchedule::Timer> TimerSchedule::scheduleSeconds(
    double delay, double interval, std::function<void(Timer&)> handler)
{
    auto timer = Timer::schedule(nanoseconds(delay), nanoseconds(interval), std::move(handler));
    if (!timer)
        sturdel::fatal("Could not schedule a timer.");
    return timer;
}

}
