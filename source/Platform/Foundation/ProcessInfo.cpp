#include "Platform/Foundation/ProcessInfo.hpp"

#include <algorithm>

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

}
