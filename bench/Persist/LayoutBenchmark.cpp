// The export's resize layout, asked once per frame, beside the export's own
// per-frame floor: copying one 1280×720 frame of 32-bit pixels. Both sides run in
// one process, alternating, best of several rounds (target: the layout under 1% of
// the copy, with no allocation; allocations are counted by this program's own
// operator new).

#include "Persist/Setting/Setting.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

std::atomic<std::size_t> allocations { 0 };

}

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

using Clock = std::chrono::steady_clock;

double nanosecondsPerCall(int calls, auto&& body)
{
    auto start = Clock::now();
    for (int index = 0; index < calls; ++index)
        body(index);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls;
}

}

int main(int argc, char** argv)
{
    constexpr std::size_t frameBytes = 1280 * 720 * 4;
    std::vector<std::uint8_t> source(frameBytes, 0x3c), destination(frameBytes);
    const persist::Setting::Resize settings[] = {
        { persist::Setting::Resize::Mode::fill, std::nullopt, std::nullopt, 480.0, 270.0 },
        { persist::Setting::Resize::Mode::fit, true, std::nullopt, 640.0, std::nullopt },
        { persist::Setting::Resize::Mode::scale, std::nullopt, 0.5, std::nullopt, std::nullopt },
    };

    double bestLayout = 1e18, bestCopy = 1e18;
    std::size_t layoutAllocations = 0;
    for (int round = 0; round < 15; ++round) {
        bestCopy = std::min(bestCopy, nanosecondsPerCall(20, [&](int index) {
            source[std::size_t(index)] = std::uint8_t(index);
            std::memcpy(destination.data(), source.data(), frameBytes);
            benchmark::DoNotOptimize(destination.data());
            benchmark::ClobberMemory();
        }));
        auto before = allocations.load();
        bestLayout = std::min(bestLayout, nanosecondsPerCall(200000, [&](int index) {
            auto& resize = settings[index % 3];
            auto layout = resize.layout(petrin::Size { 1280.0 + (index & 1), 720.0 }, 2.0);
            benchmark::DoNotOptimize(layout);
        }));
        layoutAllocations += allocations.load() - before;
    }
    double load[3] = {};
    ::getloadavg(load, 3);
    std::printf("per frame: layout %.1f ns, copy of a 1280x720 32-bit frame %.0f ns (layout %.4f%% of the copy, target < 1%%); "
                "allocations by layout: %zu (target 0) [load average %.2f %.2f %.2f]\n",
        bestLayout, bestCopy, 100 * bestLayout / bestCopy, layoutAllocations, load[0], load[1], load[2]);
    (void)argc;
    (void)argv;
    return bestLayout < bestCopy / 100 && layoutAllocations == 0 ? 0 : 1;
}
