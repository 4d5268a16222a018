#pragma once

#include "Bindle/PropertyProxy.hpp"
#include "Platform/Display/DisplayClock.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Sturdel/Error.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace harkline {
class NotificationObserver;
}

namespace vistrel {

// Failures of the display clock's calls, with the failing status.
class DisplayLinkError final : public sturdel::Error {
public:
    enum class Kind { cannotCreate, cannotSetOutputCallback, cannotStart, cannotStop };
    DisplayLinkError(Kind kind, std::int32_t cvErrorCode) : m_kind(kind), m_code(cvErrorCode) { }
    Kind kind() const { return m_kind; }
    std::int32_t cvErrorCode() const { return m_code; }
    std::string description() const override;
    std::string domain() const override { return "CVDisplayLinkRef.Error"; }
    std::int64_t code() const override { return std::int64_t(m_kind); }

    // Throws the shared CVError case for a known status, else this kind with it.
    static void check(std::int32_t status, Kind kind);

private:
    Kind m_kind;
    std::int32_t m_code;
};

// The clock of a capture: ticks of one display's clock, thinned to a preferred rate
// by delivering every (drop count + 1)-th tick to a handler on the clock's thread.
// State and counters live under one lock; the handler and the signals run outside
// it, the error always before the state change it explains. Any thread.
class ScreenLink : public std::enable_shared_from_this<ScreenLink> {
public:
    enum class State { idle, running, interrupted };

    class Error final : public sturdel::Error {
    public:
        enum class Kind { badState, unexpectedState, badNotificationRate };
        Error(Kind kind, State first, State second) : m_kind(kind), m_first(first), m_second(second) { }
        // A preferred rate outside [minimumNotificationRate, maximumNotificationRate] or not finite.
        static Error badNotificationRate(double rate);
        Kind kind() const { return m_kind; }
        // badState: new and old state; unexpectedState: expected and actual state.
        State first() const { return m_first; }
        State second() const { return m_second; }
        // badNotificationRate: the refused rate.
        double rate() const { return m_rate; }
        std::string description() const override;
        std::string domain() const override { return "ScreenLink.Error"; }
        std::int64_t code() const override { return std::int64_t(m_kind); }

    private:
        Kind m_kind;
        State m_first;
        State m_second;
        double m_rate = 0;
    };

    using Handler = std::function<void(const platform::display::DisplayTimeStamp&)>;
    using StateProperty = bindle::PropertyProxy<ScreenLink, State>;

    // The preferred rates a link accepts, in ticks per second.
    static constexpr double minimumNotificationRate = 1;
    static constexpr double maximumNotificationRate = 1000;

    // A link over the display (all displays when none). Throws CVError or
    // DisplayLinkError when the clock cannot be made, and Error badNotificationRate
    // (before anything is made) for a preferred rate that is not finite or lies
    // outside [minimumNotificationRate, maximumNotificationRate]. `driving` is the
    // clock's.
    static std::shared_ptr<ScreenLink> make(std::optional<std::int64_t> id,
        std::optional<double> preferredNotificationRate, Handler handler,
        platform::display::DisplayClockDriving driving = platform::display::DisplayClockDriving::ownThread);
    ~ScreenLink();
    ScreenLink(const ScreenLink&) = delete;
    ScreenLink& operator=(const ScreenLink&) = delete;

    void start();
    void stop();
    State state() const;

    double nominalRefreshRate() const;
    double actualRefreshRate() const;
    std::optional<double> preferredNotificationRate() const;
    // Throws Error badNotificationRate, keeping the stored rate, as `make` does.
    void setPreferredNotificationRate(std::optional<double> rate);
    double actualNotificationRate() const;
    std::optional<std::int64_t> notificationDropCount() const;
    std::optional<std::int64_t> droppedNotificationCount() const;
    void setDroppedNotificationCount(std::optional<std::int64_t> count);

    std::shared_ptr<StateProperty> reactiveState();
    platform::reactive::Signal<std::exception_ptr> reactiveError() const;

    // The divisor search; runs on its own at construction, on rate writes and on
    // screen changes.
    void update();

private:
    ScreenLink() = default;
    void handle(const platform::display::DisplayTimeStamp& stamp);
    void synchronize(State state, std::exception_ptr error = nullptr);

    struct Synchronized;
    struct Pipes;
    std::unique_ptr<Synchronized> m_synchronized;
    std::unique_ptr<Pipes> m_pipes;
    std::shared_ptr<harkline::NotificationObserver> m_harkline;
    Handler m_handler;
    std::shared_ptr<platform::display::DisplayClock> m_displayLink;
};

const char* name(ScreenLink::State state);

}
