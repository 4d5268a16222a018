// What following a selected window costs: the selection tracker's CPU time over
// 10 s on the display clock's 60 Hz, once with a still window and once with the
// window moved every frame (by the window helper, another process), beside an idle
// Qt process of our own running at the same time (its event loop and nothing else).
// The thread that tells the helper to move is left out of the tracker's figure.
// A third figure is the floor the tracker stands on: the same 60 Hz display clock
// with an empty handler, measured the same way in the same process.
// Target: below 1 % of a core with a still window.
//
//   TrackerBench [seconds]

// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Vistrel/Selector/Selector.hpp"

#include "Platform/Display/DisplayClock.hpp"
#include "Platform/Display/Screen.hpp"
#include "Platform/Display/WindowServer.hpp"
#include "Platform/Display/helper/WindowHelperClient.hpp"
#include "Support/Measure.hpp"
#include "Support/Xvfb.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Selector/Selector.Manager.UI.hpp"
#include "Vistrel/Selector/SelectorUIFixtures.hpp"
#include "Vistrel/Utility/Utility.Window.hpp"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <pthread.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace {

double cpuSeconds(clockid_t clock)
{
    timespec t {};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The idle reference: the same program with an empty event loop for `seconds`.
pid_t startIdle(const char* self, double seconds)
{
    std::string duration = std::to_string(seconds);
    char idle[] = "--idle";
    char* argv[] = {const_cast<char*>(self), idle, duration.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0)
        return 0;
    return pid;
}

double idleCpu(pid_t pid)
{
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return -1;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Figures {
    double tracker = 0;
    double idle = 0;
    int moves = 0;
};

// The 60 Hz display clock alone, ticking into an empty handler for `seconds`.
double clockAlone(double seconds)
{
    platform::media::CVReturn status = 0;
    auto clock = platform::display::DisplayClock::make(std::nullopt, status);
    if (!clock)
        return -1;
    clock->setOutputHandler([](const platform::display::DisplayTimeStamp&) { });
    const double before = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    clock->start();
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    clock->stop();
    return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - before;
}

Figures run(const char* self, double seconds, std::uint32_t window, support::WindowHelper& helper, bool moving,
    const std::shared_ptr<vistrel::ScreenSelector>& selector)
{
    auto tracker = vistrel::ScreenSelector::Tracker::make();
    tracker->setSelector(selector);
    auto found = vistrel::ScreenWindowUtility::window(window);
    if (!found)
        return {};
    auto selection = vistrel::ScreenSelection::withWindow(*found, vistrel::Screen::main());
    selector->setSelection(selection);
    tracker->setSelection(selection);

    std::atomic<bool> running {true};
    std::atomic<double> moverCpu {0};
    int moves = 0;
    std::thread mover;
    if (moving) {
        mover = std::thread([&] {
            clockid_t own;
            pthread_getcpuclockid(pthread_self(), &own);
            const auto period = std::chrono::nanoseconds(1'000'000'000 / 60);
            auto next = std::chrono::steady_clock::now();
            while (running) {
                ++moves;
                helper.command("move " + std::to_string(window) + " " + std::to_string(100 + moves % 200) + " 100");
                next += period;
                std::this_thread::sleep_until(next);
            }
            moverCpu = cpuSeconds(own);
        });
    }
    const pid_t idle = startIdle(self, seconds);
    const double before = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    tracker->setEnabled(true);
    // The same event loop as the idle side's, run for the same time.
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    tracker->setEnabled(false);
    running = false;
    if (mover.joinable())
        mover.join();
    const double used = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - before - moverCpu;
    return {used, idleCpu(idle), moves};
}

}

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--idle") == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QApplication application(argc, argv);
        QTimer::singleShot(int(std::atof(argv[2]) * 1000), &application, &QCoreApplication::quit);
        return application.exec();
    }
    const double seconds = argc >= 2 ? std::atof(argv[1]) : 10.0;
    auto display = support::Xvfb::ensure();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int qtArgc = 1;
    static char name[] = "tracker-bench";
    static char* qtArgv[] = {name, nullptr};
    new QApplication(qtArgc, qtArgv);
    platform::display::ScreenSource::setCurrent(nullptr);
    platform::display::WindowServer::setCurrent(platform::display::RecordingWindowServer::make());
    std::printf("Xvfb %s, 60 Hz display clock, %.0f s per case; load average before: %s\n\n", display.c_str(), seconds,
        bench::loadAverage().c_str());

    support::WindowHelper helper;
    const auto window = helper.window("Followed", 100, 100, 400, 300, "4060a0ff", 24, "override");
    auto selector = vistrel::ScreenSelector::make(
        vistrel::ScreenSelectorUIManager::make(nullptr, std::make_shared<vistrel::test::TestFactory>()));

    std::printf("%-14s %14s %14s %10s  %s\n", "window", "tracker % core", "idle % core", "moves", "< 1 % when still");
    for (bool moving : {false, true}) {
        auto f = run(argv[0], seconds, window, helper, moving, selector);
        const double trackerShare = 100 * f.tracker / seconds, idleShare = 100 * f.idle / seconds;
        std::printf("%-14s %14.2f %14.2f %10d  %s\n", moving ? "moved (60/s)" : "still", trackerShare, idleShare, f.moves,
            moving ? "" : (trackerShare < 1 ? "met" : "NOT met"));
    }
    std::printf("%-14s %14.2f\n", "clock alone", 100 * clockAlone(seconds) / seconds);
    // Where a tick's time goes: the one window lookup it makes, timed alone.
    const double lookupBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    constexpr int lookups = 300;
    for (int i = 0; i < lookups; ++i)
        (void)vistrel::ScreenWindowUtility::window(window);
    const double lookupMicroseconds = (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - lookupBefore) / lookups * 1e6;
    std::printf("\none window lookup: %.0f µs of CPU, %.2f %% of a core at 60 per second\n", lookupMicroseconds,
        lookupMicroseconds * 60 / 1e4);
    // What a look at a still window costs: its frame alone.
    const double probeBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < lookups; ++i)
        (void)vistrel::ScreenWindowUtility::frame(window);
    const double probeMicroseconds = (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - probeBefore) / lookups * 1e6;
    std::printf("one frame read: %.0f µs of CPU\n", probeMicroseconds);
    std::printf("Load average after: %s\n", bench::loadAverage().c_str());
    return 0;
}
