// How late the screen link's ticks come at 60 Hz over 10 s with the process on two
// cores (the affinity `taskset -c 0,1` sets) shared with two busy threads, beside a
// bare clock_nanosleep loop at the same rate running at the same time. Lateness is
// measured against each tick's absolute deadline when the handler starts.
// Target: p99 < 2 ms.
//
//   ScreenLinkBench [seconds]

#include "Platform/Display/DisplayClock.hpp"
#include "Platform/Display/Screen.hpp"
#include "Support/Measure.hpp"
#include "Vistrel/Screen/Screen.Link.hpp"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::int64_t now()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}


struct Lateness {
    std::mutex mutex;
    std::vector<double> milliseconds;
    void add(std::int64_t deadline)
    {
        double late = double(now() - deadline) / 1e6;
        std::lock_guard guard(mutex);
        milliseconds.push_back(late);
    }
    double percentile(double p)
    {
        std::lock_guard guard(mutex);
        if (milliseconds.empty())
            return 0;
        auto sorted = milliseconds;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, std::size_t(p * double(sorted.size() - 1) + 0.5))];
    }
    std::size_t count()
    {
        std::lock_guard guard(mutex);
        return milliseconds.size();
    }
};

}

int main(int argc, char** argv)
{
    double seconds = argc >= 2 ? std::atof(argv[1]) : 10.0;
    cpu_set_t cores;
    CPU_ZERO(&cores);
    CPU_SET(0, &cores);
    CPU_SET(1, &cores);
    if (sched_setaffinity(0, sizeof cores, &cores) != 0) {
        std::perror("sched_setaffinity");
        return 1;
    }
    std::printf("On cores 0 and 1 with two busy threads, 60 Hz for %.0f s; load average before: %s\n", seconds,
        bench::loadAverage().c_str());

    // One 60 Hz screen (as Xvfb reports none, the clock's own 60 Hz is the same).
    platform::display::ScreenSource::setCurrent(platform::display::FakeScreenSource::make(
        {{"main", platform::graphics::Rect::make(0, 0, 1920, 1080), 1.0, 60.0, true}}));

    std::atomic<bool> running {true};
    std::vector<std::thread> busy;
    for (int i = 0; i < 2; ++i)
        busy.emplace_back([&] {
            volatile std::uint64_t spin = 0;
            while (running.load(std::memory_order_relaxed))
                spin = spin + 1;
        });

    Lateness link, bare;
    auto screenLink = vistrel::ScreenLink::make(platform::display::screenIdForName("main"), std::nullopt,
        [&](const platform::display::DisplayTimeStamp& stamp) { link.add(stamp.hostTime); });
    std::thread reference([&] {
        const std::int64_t period = 1'000'000'000 / 60;
        std::int64_t deadline = now() + period;
        while (running.load()) {
            timespec t {time_t(deadline / 1'000'000'000), long(deadline % 1'000'000'000)};
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0) { }
            bare.add(deadline);
            deadline += period;
            // Missed deadlines are skipped, as the clock does.
            while (deadline < now())
                deadline += period;
        }
    });
    screenLink->start();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    screenLink->stop();
    running = false;
    reference.join();
    for (auto& thread : busy)
        thread.join();

    std::printf("\n%-26s %8s %10s %10s %10s\n", "lateness (ms)", "ticks", "p50", "p99", "max");
    std::printf("%-26s %8zu %10.3f %10.3f %10.3f   p99 < 2 ms: %s\n", "screen link", link.count(), link.percentile(0.5),
        link.percentile(0.99), link.percentile(1), link.percentile(0.99) < 2 ? "met" : "NOT met");
    std::printf("%-26s %8zu %10.3f %10.3f %10.3f   (reference)\n", "bare clock_nanosleep loop", bare.count(),
        bare.percentile(0.5), bare.percentile(0.99), bare.percentile(1));
    std::printf("Load average after: %s\n", bench::loadAverage().c_str());
    return 0;
}
