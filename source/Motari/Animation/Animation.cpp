#include "Motari/Animation/Animation.hpp"

#include "Internal/Extension/Thread.hpp"
#include "Platform/Foundation/SystemLog.hpp"
#include "Platform/Foundation/Timer.hpp"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace motari {

std::shared_ptr<Animation::Observer> Animation::Observer::make(Event event, Callback callback)
{
    return std::shared_ptr<Observer>(new Observer(event, std::move(callback)));
}

Animation::Observer::Observer(Event event, Callback callback)
    : event(event)
    , callback(std::move(callback))
{
}

double Animation::Timing::lockDelay(double value)
{
    if (m_locked.delay)
        return *m_locked.delay;
    delay = value;
    m_locked.delay = value;
    return value;
}

double Animation::Timing::lockDuration(double value)
{
    if (m_locked.duration)
        return *m_locked.duration;
    duration = value;
    m_locked.duration = value;
    return value;
}

Animation::Default& Animation::defaultInstance()
{
    // Read and replaced on the main thread only, like the rest of the library.
    static Default instance;
    return instance;
}

std::shared_ptr<Animation> Animation::make()
{
    return std::shared_ptr<Animation>(new Animation());
}

Animation::Animation() = default;

Animation::~Animation()
{
    if (m_timer)
        m_timer->invalidate();
}

std::shared_ptr<Animation::Observer> Animation::observe(Event event, Observer::Callback callback)
{
    auto observer = Observer::make(event, std::move(callback));
    m_observers.push_back(observer);
    return observer;
}

std::shared_ptr<Animation::Observer> Animation::observe(Event event, std::function<void()> callback)
{
    return observe(event, [callback = std::move(callback)](Event, Animation&) { callback(); });
}

void Animation::unobserve(const std::shared_ptr<Observer>& observer)
{
    for (auto entry = m_observers.begin(); entry != m_observers.end(); ++entry) {
        if (*entry == observer) {
            m_observers.erase(entry);
            return;
        }
    }
}

void Animation::notify(Event event)
{
    // A copy: observers added or removed by a callback count from the next event.
    auto const observers = m_observers;
    for (auto const& observer : observers) {
        if (observer->event.contains(event))
            observer->callback(event, *this);
    }
}

Animation& Animation::on(Event event, std::function<void(Event)> callback)
{
    observe(event, [callback = std::move(callback)](Event occurred, Animation&) { callback(occurred); });
    return *this;
}

Animation& Animation::on(Event event, std::function<void()> callback)
{
    observe(event, std::move(callback));
    return *this;
}

Animation& Animation::willStart(std::function<void()> callback) { return on(Event::willStart, std::move(callback)); }
Animation& Animation::willStop(std::function<void()> callback) { return on(Event::willStop, std::move(callback)); }
Animation& Animation::didStart(std::function<void()> callback) { return on(Event::didStart, std::move(callback)); }
Animation& Animation::didStop(std::function<void()> callback) { return on(Event::didStop, std::move(callback)); }

Animation& Animation::configure(const std::function<void()>& change)
{
    if (isConfigurable(m_state))
        change();
    else
        platform::foundation::systemLog("Animation cannot be modified after it has been started.");
    return *this;
}

double Animation::delay() const
{
    if (m_timing.locked().delay)
        return *m_timing.locked().delay;
    return m_timing.delay.value_or(0);
}

Animation& Animation::delay(double seconds)
{
    return configure([this, seconds] { m_timing.delay = seconds; });
}

double Animation::duration() const
{
    if (m_timing.locked().duration)
        return *m_timing.locked().duration;
    if (m_timing.duration)
        return *m_timing.duration;
    return defaultInstance().duration;
}

Animation& Animation::duration(double seconds)
{
    return configure([this, seconds] { m_timing.duration = seconds; });
}

Animation& Animation::easing(TimingFunction easing)
{
    return configure([this, easing] { m_easing = easing; });
}

void Animation::setState(State state)
{
    internal::assertMainThread();
    State const old = m_state;
    if (state == old)
        return;
    bool const stopping = isStopped(state);
    if (state == State::running) {
        willStart();
        notify(Event::willStart);
    } else if (stopping) {
        willStop();
        notify(Event::willStop);
    }
    m_state = state;
    update(old, state);
    if (old == State::scheduled)
        unschedule();
    else if (state == State::scheduled)
        schedule();
    if (state == State::running) {
        didStart();
        notify(Event::didStart);
    } else if (stopping) {
        didStop();
        notify(Event::didStop);
    }
    if (isStarted(state)) {
        if (m_isAutoretained && m_retainer.get() != this)
            m_retainer = shared_from_this();
    } else if (stopping && m_retainer) {
        // May release the last reference: nothing may touch `this` afterwards.
        auto const released = std::move(m_retainer);
        m_retainer.reset();
    }
}

Animation& Animation::start(std::optional<double> delay)
{
    internal::assertMainThread();
    if (m_state != State::ready)
        return *this;
    // Keeps the animation alive through the call even when the caller holds only
    // a temporary: the state change may hand it to its own retainer.
    auto const keepAlive = shared_from_this();
    if (delay)
        m_timing.delay = *delay;
    setState(this->delay() == 0 ? State::running : State::scheduled);
    return *this;
}

Animation& Animation::cancel()
{
    internal::assertMainThread();
    if (isStarted(m_state)) {
        auto const keepAlive = shared_from_this();
        setState(State::cancelled);
    }
    return *this;
}

std::string Animation::description() const
{
    char address[2 + 16 + 1];
    std::snprintf(address, sizeof address, "0x%llx",
        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(this)));
    std::string text = "<";
    text += className();
    text += ": ";
    text += address;
    text += ">";
    return text;
}

void Animation::schedule()
{
    double const interval = m_timing.lockDelay(m_timing.delay.value_or(0));
    // The platform fires a timer whose interval is zero or negative (or NaN) at once.
    auto const nanoseconds = interval > 0
        ? std::chrono::nanoseconds(static_cast<std::int64_t>(std::fmin(interval, 1e9) * 1e9))
        : std::chrono::nanoseconds(0);
    std::weak_ptr<Animation> weak = weak_from_this();
    setTimer(platform::foundation::Timer::schedule(nanoseconds, std::chrono::nanoseconds(0),
        [weak](platform::foundation::Timer&) {
            if (auto animation = weak.lock())
                animation->setState(State::running);
        }));
}

void Animation::unschedule()
{
    setTimer(nullptr);
}

void Animation::setTimer(std::shared_ptr<platform::foundation::Timer> timer)
{
    auto const replaced = std::exchange(m_timer, std::move(timer));
    if (replaced)
        replaced->invalidate();
}

void Animation::update(State, State) { }
void Animation::willStart() { }
void Animation::willStop() { }
void Animation::didStart() { }
void Animation::didStop() { }

}
