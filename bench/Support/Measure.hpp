#pragma once

// Small pieces the screen benchmarks share: the machine's load average to print
// beside the figures, a memcpy of one frame as the reference side, and a timed
// pair of steps run alternately so that both sides see the same load.

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

// "1-minute 5-minute 15-minute" from /proc/loadavg.
inline std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The processors this process may run on (fewer under `taskset`).
inline int processorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return CPU_COUNT(&set);
}

// Copies `bytes` between two buffers of its own, the copy kept from being optimised away.
class FrameCopy {
public:
    explicit FrameCopy(std::size_t bytes) : m_from(bytes, 7), m_to(bytes) { }
    void operator()()
    {
        std::memcpy(m_to.data(), m_from.data(), m_from.size());
        asm volatile("" : : "r"(m_to.data()) : "memory");
    }

private:
    std::vector<std::uint8_t> m_from, m_to;
};

struct SideBySide {
    double measuredMicroseconds = 0;
    double referenceMicroseconds = 0;
    // Heap allocations per measured step, when `allocations` was given.
    double allocations = 0;
};

// Mean µs of `measured` and of `reference`, called alternately `rounds` times
// after five unmeasured rounds; `allocations` (a process-wide counter) is read
// around each measured step.
template<typename Measured, typename Reference>
SideBySide sideBySide(int rounds, Measured&& measured, Reference&& reference, const std::atomic<std::uint64_t>* allocations = nullptr)
{
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < 5; ++i) {
        measured();
        reference();
    }
    SideBySide result;
    std::uint64_t counted = 0;
    for (int i = 0; i < rounds; ++i) {
        auto before = allocations ? allocations->load() : 0;
        auto start = Clock::now();
        measured();
        auto middle = Clock::now();
        if (allocations)
            counted += allocations->load() - before;
        reference();
        auto end = Clock::now();
        result.measuredMicroseconds += std::chrono::duration<double, std::micro>(middle - start).count();
        result.referenceMicroseconds += std::chrono::duration<double, std::micro>(end - middle).count();
    }
    result.measuredMicroseconds /= rounds;
    result.referenceMicroseconds /= rounds;
    result.allocations = double(counted) / rounds;
    return result;
}

}
