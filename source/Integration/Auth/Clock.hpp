#pragma once

#include <chrono>
#include <functional>

namespace integration {

using Date = std::chrono::system_clock::time_point;

// The current time as the cloud code reads it. Objects that must answer for a fixed
// moment take a `Now` as an argument, with this as its default. Any thread.
struct Clock {
    using Now = std::function<Date()>;
    static Date now();
};

}
