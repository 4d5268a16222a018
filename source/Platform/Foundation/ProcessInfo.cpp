#include "Platform/Foundation/ProcessInfo.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <time.h>

#include <sched.h>
#include <unistd.h>

namespace platform::foundation {

std::int64_t availableProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    return std::max<std::int64_t>(1, sysconf(_SC_NPROCESSORS_ONLN));
}

std::chrono::system_clock::time_point processStartTime()
{
    auto const now = std::chrono::system_clock::now();
    std::ifstream file("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name may hold blanks and parentheses: the fields start after the last ")".
    auto const close = text.rfind(')');
    long const ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    timespec boot {};
    if (close == std::string::npos || ticksPerSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0)
        return now;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    // Field 22 of the line; the text after ")" starts with field 3.
    for (int index = 3; index < 22 && (fields >> field); ++index) { }
    unsigned long long startTicks = 0;
    if (!(fields >> startTicks))
        return now;
    auto const sinceBoot = std::chrono::seconds(boot.tv_sec) + std::chrono::nanoseconds(boot.tv_nsec);
    auto const startedAfterBoot = std::chrono::duration<double>(double(startTicks) / double(ticksPerSecond));
    auto const age = sinceBoot - std::chrono::duration_cast<std::chrono::nanoseconds>(startedAfterBoot);
    if (age < std::chrono::nanoseconds::zero())
        return now;
    return now - std::chrono::duration_cast<std::chrono::system_clock::duration>(age);
}

}
