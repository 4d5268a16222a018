#pragma once

#include <chrono>
#include <functional>

namespace integration {

using Date = std::chrono::system_clock::time_point;

// The current time as the cloud code reads it: the system clock, or a clock a test
// puts in. Any thread.
struct Clock {
    static Date now();
    // An empty function gives the system clock back.
    static void set(std::function<Date()> clock);
};

}
