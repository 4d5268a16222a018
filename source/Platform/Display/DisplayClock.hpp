#pragma once

#include "Platform/Display/DisplayClockDriving.hpp"
#include "Platform/Display/Screen.hpp"
#include "Platform/Media/Status.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform::display {

// What a tick knows: when it was due and how fast the clock runs.
struct DisplayTimeStamp {
    // The tick's deadline on the monotonic clock, in nanoseconds.
    std::int64_t hostTime = 0;
    // Nanoseconds since the clock started, on `videoTimeScale`.
    std::int64_t videoTime = 0;
    std::int32_t videoTimeScale = 1'000'000'000;
    // The period the tick was scheduled with, on `videoTimeScale`.
    std::int64_t videoRefreshPeriod = 0;
    // Measured period over nominal period (1 when on time).
    double rateScalar = 1;
    // Counted from 1 since the clock was made.
    std::uint64_t tick = 0;
};

// The display clock: one thread per running clock that sleeps to absolute
// deadlines on the monotonic clock (clock_nanosleep, TIMER_ABSTIME) at its
// screen's refresh rate, read afresh every tick so a mode change is followed;
// 60 Hz when the mode reports none (0, NaN or infinite, as Xvfb does). A clock for
// no screen in particular runs at the fastest screen's rate. Missed deadlines are
// skipped, not caught up.
//
// Threads: every member may be called from any thread, also from inside the
// handler: `stop()` there does not wait for its own thread, and a clock released
// on its own thread lets that thread finish by itself.
class DisplayClock {
public:
    using Handler = std::function<void(const DisplayTimeStamp&)>;

    static constexpr double fallbackRate = 60;

    // `status` is kCVReturnInvalidDisplay (-6670) when no screen has the id.
    static std::shared_ptr<DisplayClock> make(std::optional<ScreenId> display, media::CVReturn& status,
        DisplayClockDriving driving = DisplayClockDriving::ownThread);
    ~DisplayClock();
    DisplayClock(const DisplayClock&) = delete;
    DisplayClock& operator=(const DisplayClock&) = delete;

    media::CVReturn setOutputHandler(Handler handler);
    media::CVReturn start();
    media::CVReturn stop();
    bool isRunning() const;

    // Ticks per second the screen asks for now (the fallback when it says nothing usable).
    double nominalRate() const;
    // The mean period between the last ticks, in seconds; the nominal period before any.
    double measuredPeriod() const;

    struct Core;

private:
    explicit DisplayClock(std::shared_ptr<Core> core) : m_core(std::move(core)) { }
    std::shared_ptr<Core> m_core;
};

inline constexpr media::CVReturn kCVReturnInvalidDisplay = -6670;

}
