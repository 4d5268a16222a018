#include "Platform/Foundation/ProcessInfo.hpp"

#include <gtest/gtest.h>

#include <sched.h>

#include <thread>

using platform::foundation::availableProcessorCount;

TEST(ProcessInfo, CountsTheProcessorsOfTheAffinityMask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(availableProcessorCount(), CPU_COUNT(&set));

    // A thread pinned to one processor counts one, whatever the machine has.
    std::int64_t pinned = 0;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set)) {
                CPU_SET(cpu, &one);
                break;
            }
        if (sched_setaffinity(0, sizeof one, &one) == 0)
            pinned = availableProcessorCount();
    }).join();
    EXPECT_EQ(pinned, 1);
}
