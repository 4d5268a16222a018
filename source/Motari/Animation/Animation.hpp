#pragma once

#include "Motari/Animation/TimingFunction.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {
class Timer;
}

namespace motari {

// A timed piece of work: an optional start delay, a duration, an easing, a life
// cycle of five states and observers of four events around it. The base animates
// nothing; subclasses act in the hooks (`update`, `willStart`, `didStart`,
// `willStop`, `didStop`, `schedule`, `unschedule`), which run synchronously inside
// the state change that calls them.
//
// Main thread only (state changes check it), no locks. Held by std::shared_ptr and made through `make`; a
// started animation keeps itself alive (unless `isAutoretained` is off) until it
// is cancelled or finished, so callers may configure, start and drop it.
// Configuration takes effect only while the animation is ready.
class Animation : public std::enable_shared_from_this<Animation> {
public:
    enum class State { ready, scheduled, running, cancelled, finished };

    // A set of event flags.
    struct Event {
        std::int64_t rawValue = 0;

        static const Event willStart;
        static const Event willStop;
        static const Event didStart;
        static const Event didStop;

        friend constexpr bool operator==(Event, Event) = default;
        friend constexpr Event operator|(Event a, Event b) { return {a.rawValue | b.rawValue}; }
        friend constexpr Event operator&(Event a, Event b) { return {a.rawValue & b.rawValue}; }
        // Difference: the flags of `a` that are not in `b`.
        friend constexpr Event operator-(Event a, Event b) { return {a.rawValue & ~b.rawValue}; }
        constexpr bool contains(Event other) const { return (rawValue & other.rawValue) == other.rawValue; }
        constexpr bool isEmpty() const { return rawValue == 0; }
    };

    // A callback for a set of events; compared by identity.
    class Observer {
    public:
        using Callback = std::function<void(Event, Animation&)>;

        static std::shared_ptr<Observer> make(Event event, Callback callback);

        const Event event;
        const Callback callback;

    private:
        Observer(Event event, Callback callback);
    };

    // Configured delay and duration, and the values fixed when first used: once a
    // part is locked it no longer changes.
    struct Timing {
        struct Locked {
            std::optional<double> delay;
            std::optional<double> duration;
        };

        std::optional<double> delay;
        std::optional<double> duration;

        const Locked& locked() const { return m_locked; }
        // The locked value when there is one; otherwise stores `value` as both the
        // configured and the locked value and returns it.
        double lockDelay(double value);
        double lockDuration(double value);

    private:
        Locked m_locked;
    };

    // The process-wide defaults: read at the moments the animation needs them, so
    // a replacement affects every later reading.
    struct Default {
        double duration = 0.25;
        TimingFunction easing = TimingFunction::easeOut();
    };
    static Default& defaultInstance();

    static std::shared_ptr<Animation> make();
    virtual ~Animation();
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    const std::vector<std::shared_ptr<Observer>>& observers() const { return m_observers; }
    void setObservers(std::vector<std::shared_ptr<Observer>> observers) { m_observers = std::move(observers); }
    std::shared_ptr<Observer> observe(Event event, Observer::Callback callback);
    std::shared_ptr<Observer> observe(Event event, std::function<void()> callback);
    // Removes the first registration of this very observer; nothing when absent.
    void unobserve(const std::shared_ptr<Observer>& observer);
    // Calls, in registration order, the observers registered when the call began
    // whose event set holds every flag of `event`.
    void notify(Event event);

    Animation& on(Event event, std::function<void(Event)> callback);
    Animation& on(Event event, std::function<void()> callback);
    Animation& willStart(std::function<void()> callback);
    Animation& willStop(std::function<void()> callback);
    Animation& didStart(std::function<void()> callback);
    Animation& didStop(std::function<void()> callback);

    // Runs `change` only while the animation is ready; otherwise logs
    // "Animation cannot be modified after it has been started." and changes nothing.
    Animation& configure(const std::function<void()>& change);

    bool isAutoretained() const { return m_isAutoretained; }
    void setAutoretained(bool value) { m_isAutoretained = value; }

    Timing& timing() { return m_timing; }
    const Timing& timing() const { return m_timing; }
    void setTiming(Timing timing) { m_timing = std::move(timing); }

    // The locked delay, else the configured one, else 0.
    virtual double delay() const;
    Animation& delay(double seconds);
    // The locked duration, else the configured one, else the default duration.
    virtual double duration() const;
    Animation& duration(double seconds);

    const std::optional<TimingFunction>& easing() const { return m_easing; }
    void setEasing(std::optional<TimingFunction> easing) { m_easing = easing; }
    Animation& easing(TimingFunction easing);

    State state() const { return m_state; }
    // Runs the transition: will-events, store, `update`, (un)scheduling, did-events,
    // then self-retention; nothing at all when the state does not change.
    void setState(State state);

    // Starts a ready animation: running at once when the effective delay is exactly
    // 0, scheduled on a timer otherwise (negative and NaN delays too). `delay`, when
    // given, replaces the configured delay. Nothing in any other state.
    Animation& start(std::optional<double> delay = std::nullopt);
    // Cancels a scheduled or running animation; nothing otherwise.
    Animation& cancel();

    // "<Animation: 0x…>" with the class's name and the object's address.
    virtual std::string description() const;

    // Arms the one-shot start timer with the locked delay.
    virtual void schedule();
    // Drops (and so invalidates) the pending start timer.
    virtual void unschedule();

protected:
    Animation();

    virtual std::string_view className() const { return "Animation"; }

    virtual void update(State from, State to);
    virtual void willStart();
    virtual void willStop();
    virtual void didStart();
    virtual void didStop();

    const std::shared_ptr<Animation>& retainer() const { return m_retainer; }
    const std::shared_ptr<platform::foundation::Timer>& timer() const { return m_timer; }
    // Invalidates the timer stored before.
    void setTimer(std::shared_ptr<platform::foundation::Timer> timer);

private:
    std::vector<std::shared_ptr<Observer>> m_observers;
    bool m_isAutoretained = true;
    std::shared_ptr<Animation> m_retainer;
    Timing m_timing;
    std::optional<TimingFunction> m_easing;
    std::shared_ptr<platform::foundation::Timer> m_timer;
    State m_state = State::ready;
};

inline constexpr Animation::Event Animation::Event::willStart {1};
inline constexpr Animation::Event Animation::Event::willStop {2};
inline constexpr Animation::Event Animation::Event::didStart {4};
inline constexpr Animation::Event Animation::Event::didStop {8};

constexpr bool isReady(Animation::State state) { return state == Animation::State::ready; }
constexpr bool isScheduled(Animation::State state) { return state == Animation::State::scheduled; }
constexpr bool isRunning(Animation::State state) { return state == Animation::State::running; }
constexpr bool isCancelled(Animation::State state) { return state == Animation::State::cancelled; }
constexpr bool isFinished(Animation::State state) { return state == Animation::State::finished; }
constexpr bool isStarted(Animation::State state) { return isScheduled(state) || isRunning(state); }
constexpr bool isStopped(Animation::State state) { return isCancelled(state) || isFinished(state); }
constexpr bool isConfigurable(Animation::State state) { return isReady(state); }

}
