#include "Integration/Auth/Clock.hpp"

#include <memory>
#include <mutex>

namespace integration {

namespace {

std::mutex clockMutex;
std::function<Date()>& installed()
{
    static std::function<Date()> clock;
    return clock;
}

}

Date Clock::now()
{
    std::function<Date()> clock;
    {
        std::lock_guard guard(clockMutex);
        clock = installed();
    }
    return clock ? clock() : std::chrono::system_clock::now();
}

void Clock::set(std::function<Date()> clock)
{
    std::lock_guard guard(clockMutex);
    installed() = std::move(clock);
}

}
