#include "Vistrel/Interaction/Interaction.Timers.hpp"

#include "Petrin/Foundation/TimerSchedule.hpp"

namespace vistrel {

namespace {

class MainLoopTimer final : public InteractionTimers::Timer {
public:
    explicit MainLoopTimer(std::shared_ptr<platform::foundation::Timer> timer) : m_timer(std::move(timer)) { }
    void invalidate() override { m_timer->invalidate(); }
    bool isValid() const override { return m_timer->isValid(); }

private:
    std::shared_ptr<platform::foundation::Timer> m_timer;
};

class MainLoopTimers final : public InteractionTimers {
public:
    std::shared_ptr<Timer> schedule(double delay, std::function<void()> handler) override
    {
        return std::make_shared<MainLoopTimer>(petrin::TimerSchedule::scheduleWithDelay(delay, std::move(handler)));
    }
};

}

std::shared_ptr<InteractionTimers> InteractionTimers::mainLoop()
{
    static auto timers = std::make_shared<MainLoopTimers>();
    return timers;
}

}
