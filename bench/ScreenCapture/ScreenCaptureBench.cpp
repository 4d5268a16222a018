// Capturing the screen from the X server: a full 1920×1080 screen and a 640×480
// area, through shared memory and through plain GetImage, beside a memcpy of the
// same bytes in the same run (alternating calls, so both see the same load). The
// bench starts its own 1920×1080 Xvfb. Heap allocations per call are counted once
// warm. Targets: with shared memory ≤ 2× the memcpy; 0 allocations per call.

#include "Platform/Display/ScreenCapture.hpp"
#include "Platform/Display/WindowList.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Support/Xvfb.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <vector>

namespace {
std::atomic<std::uint64_t> allocationCount {0};
}

// Every heap allocation of the process is counted.
void* operator new(std::size_t size)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* pointer = std::malloc(size ? size : 1))
        return pointer;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    void* pointer = nullptr;
    if (posix_memalign(&pointer, std::max(std::size_t(alignment), sizeof(void*)), size ? size : 1) == 0)
        return pointer;
    throw std::bad_alloc();
}
void operator delete(void* pointer) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { std::free(pointer); }

namespace {

using platform::display::ScreenCapture;
using Clock = std::chrono::steady_clock;

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

struct Result {
    double capture = 0, copy = 0, allocations = 0;
    bool captured = true;
};

Result measure(int width, int height, bool sharedMemory)
{
    ScreenCapture::setUsesSharedMemory(sharedMemory);
    auto area = platform::graphics::Rect::make(0, 0, width, height);
    std::vector<std::uint8_t> from(std::size_t(width) * height * 4, 7), to(from.size());
    Result result;
    auto capture = [&] {
        auto image = ScreenCapture::image(area, platform::display::WindowListOption::all, 0,
            platform::display::WindowImageOption::shouldBeOpaque);
        result.captured = result.captured && image && image->width() == width;
    };
    auto copy = [&] {
        std::memcpy(to.data(), from.data(), from.size());
        asm volatile("" : : "r"(to.data()) : "memory");
    };
    for (int i = 0; i < 10; ++i) {
        capture();
        copy();
    }
    constexpr int rounds = 200;
    std::uint64_t allocations = 0;
    for (int i = 0; i < rounds; ++i) {
        auto before = allocationCount.load();
        auto start = Clock::now();
        capture();
        auto middle = Clock::now();
        allocations += allocationCount.load() - before;
        copy();
        auto end = Clock::now();
        result.capture += std::chrono::duration<double, std::micro>(middle - start).count();
        result.copy += std::chrono::duration<double, std::micro>(end - middle).count();
    }
    result.capture /= rounds;
    result.copy /= rounds;
    result.allocations = double(allocations) / rounds;
    return result;
}

}

int main()
{
    auto display = support::Xvfb::ensure(false, "1920x1080x24");
    std::printf("Xvfb %s 1920×1080; load average before: %s\n\n", display.c_str(), loadAverage().c_str());
    std::printf("%-22s %10s %10s %10s %10s %12s  %s\n", "", "µs/call", "frames/s", "memcpy µs", "ratio", "allocs/call",
        "targets (SHM ≤ 2× memcpy, 0 allocations)");
    for (auto [width, height] : {std::pair {1920, 1080}, {640, 480}}) {
        for (bool shared : {true, false}) {
            auto r = measure(width, height, shared);
            char name[64];
            std::snprintf(name, sizeof name, "%d×%d %s", width, height, shared ? "SHM" : "GetImage");
            std::printf("%-22s %10.0f %10.1f %10.0f %9.2f× %12.1f  %s%s\n", name, r.capture, 1e6 / r.capture, r.copy,
                r.capture / r.copy, r.allocations,
                shared ? (r.capture <= 2 * r.copy ? "speed met" : "speed NOT met") : "(reference)",
                shared ? (r.allocations == 0 ? ", allocations met" : ", allocations NOT met") : "");
            if (!r.captured)
                std::printf("  (a capture failed)\n");
        }
    }
    ScreenCapture::setUsesSharedMemory(true);
    std::printf("\nLoad average after: %s\n", loadAverage().c_str());
    return 0;
}
