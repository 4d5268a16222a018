#include "Platform/Display/DisplayClock.hpp"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

namespace platform::display {

namespace {

std::int64_t nowNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void sleepUntil(std::int64_t deadline)
{
    timespec at {static_cast<time_t>(deadline / 1'000'000'000), static_cast<long>(deadline % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

bool usable(std::optional<double> rate)
{
    return rate && std::isfinite(*rate) && *rate > 0;
}

}

struct DisplayClock::Core {
    std::optional<ScreenId> display;
    std::weak_ptr<Screen> screen;
    DisplayClockDriving driving = DisplayClockDriving::ownThread;

    mutable std::mutex mutex;
    std::shared_ptr<const Handler> handler;
    // One flag per run: a thread left running after a stop from inside its own
    // tick sees its flag cleared and ends, whatever later runs do.
    std::shared_ptr<std::atomic<bool>> running;
    std::thread thread;
    double measuredPeriod = 0;
    std::atomic<std::uint64_t> ticks {0};

    double rate() const
    {
        std::optional<double> rate;
        if (display) {
            if (auto screen = this->screen.lock())
                rate = screen->refreshRate();
        } else {
            for (const auto& screen : ScreenSource::current()->screens()) {
                auto r = screen->refreshRate();
                if (usable(r) && (!rate || *r > *rate))
                    rate = r;
            }
        }
        return usable(rate) ? *rate : fallbackRate;
    }

    void run(std::shared_ptr<std::atomic<bool>> flag)
    {
        std::int64_t start = nowNanoseconds();
        std::int64_t period = std::int64_t(1e9 / rate());
        std::int64_t deadline = start + period;
        std::int64_t lastWake = 0;
        double meanPeriod = period / 1e9;
        while (flag->load(std::memory_order_acquire)) {
            sleepUntil(deadline);
            if (!flag->load(std::memory_order_acquire))
                break;
            std::int64_t woke = nowNanoseconds();
            if (lastWake != 0)
                meanPeriod = meanPeriod * 0.9 + (woke - lastWake) / 1e9 * 0.1;
            lastWake = woke;
            std::shared_ptr<const Handler> current;
            {
                std::lock_guard guard(mutex);
                current = handler;
                measuredPeriod = meanPeriod;
            }
            DisplayTimeStamp stamp;
            stamp.hostTime = deadline;
            stamp.videoTime = deadline - start;
            stamp.videoRefreshPeriod = period;
            stamp.rateScalar = meanPeriod > 0 ? (period / 1e9) / meanPeriod : 1;
            stamp.tick = ticks.fetch_add(1) + 1;
            if (current && *current)
                (*current)(stamp);
            period = std::int64_t(1e9 / rate());
            deadline += period;
            // Behind by more than a period: the missed deadlines are dropped.
            std::int64_t now = nowNanoseconds();
            if (deadline <= now)
                deadline += ((now - deadline) / period + 1) * period;
        }
    }
};

std::shared_ptr<DisplayClock> DisplayClock::make(std::optional<ScreenId> display, media::CVReturn& status,
    DisplayClockDriving driving)
{
    auto core = std::make_shared<Core>();
    core->display = display;
    core->driving = driving;
    if (display) {
        for (const auto& screen : ScreenSource::current()->screens()) {
            if (screen->id() == *display)
                core->screen = screen;
        }
        if (core->screen.expired()) {
            status = kCVReturnInvalidDisplay;
            return nullptr;
        }
    }
    core->measuredPeriod = 1.0 / core->rate();
    status = media::kCVReturnSuccess;
    return std::shared_ptr<DisplayClock>(new DisplayClock(std::move(core)));
}

DisplayClock::~DisplayClock()
{
    stop();
}

media::CVReturn DisplayClock::setOutputHandler(Handler handler)
{
    auto shared = std::make_shared<const Handler>(std::move(handler));
    std::lock_guard guard(m_core->mutex);
    m_core->handler = std::move(shared);
    return media::kCVReturnSuccess;
}

media::CVReturn DisplayClock::start()
{
    std::lock_guard guard(m_core->mutex);
    if (m_core->running && m_core->running->load())
        return media::kCVReturnSuccess;
    if (m_core->thread.joinable())
        m_core->thread.detach();
    auto flag = std::make_shared<std::atomic<bool>>(true);
    m_core->running = flag;
    if (m_core->driving == DisplayClockDriving::byHand)
        return media::kCVReturnSuccess;
    // The thread keeps the core: a clock released inside its own tick stays valid
    // until the tick returns.
    m_core->thread = std::thread([core = m_core, flag] { core->run(flag); });
    return media::kCVReturnSuccess;
}

media::CVReturn DisplayClock::stop()
{
    std::thread thread;
    {
        std::lock_guard guard(m_core->mutex);
        if (!m_core->running)
            return media::kCVReturnSuccess;
        m_core->running->store(false, std::memory_order_release);
        m_core->running.reset();
        thread = std::move(m_core->thread);
    }
    if (!thread.joinable())
        return media::kCVReturnSuccess;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
    return media::kCVReturnSuccess;
}

bool DisplayClock::isRunning() const
{
    std::lock_guard guard(m_core->mutex);
    return m_core->running && m_core->running->load();
}

double DisplayClock::nominalRate() const
{
    return m_core->rate();
}

double DisplayClock::measuredPeriod() const
{
    std::lock_guard guard(m_core->mutex);
    return m_core->measuredPeriod;
}

}
