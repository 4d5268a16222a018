#pragma once

#include <functional>
#include <memory>

namespace vistrel {

// One-shot timers of the overlay. The default runs on the main event loop
// (petrin::TimerSchedule); tests give one on virtual time. Main thread.
class InteractionTimers {
public:
    class Timer {
    public:
        virtual ~Timer() = default;
        virtual void invalidate() = 0;
        virtual bool isValid() const = 0;
    };

    virtual ~InteractionTimers() = default;
    virtual std::shared_ptr<Timer> schedule(double delay, std::function<void()> handler) = 0;

    static std::shared_ptr<InteractionTimers> mainLoop();
};

}
