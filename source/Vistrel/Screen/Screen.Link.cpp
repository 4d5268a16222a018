#include "Vistrel/Screen/Screen.Link.hpp"

#include "Harkline/Observer/Notification/NotificationObserver.hpp"
#include "Media/ErrorText.hpp"
#include "Platform/Media/CVError.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Fatal.hpp"
#include "Vistrel/Screen/Screen.Observer.hpp"
#include "Vistrel/Vistrel.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

namespace vistrel {

using platform::display::DisplayClock;
using platform::display::DisplayTimeStamp;

namespace {

const char* kindName(DisplayLinkError::Kind kind)
{
    switch (kind) {
    case DisplayLinkError::Kind::cannotCreate: return "cannotCreate";
    case DisplayLinkError::Kind::cannotSetOutputCallback: return "cannotSetOutputCallback";
    case DisplayLinkError::Kind::cannotStart: return "cannotStart";
    case DisplayLinkError::Kind::cannotStop: return "cannotStop";
    }
    return "unknown";
}

// A tiny rate would make the divisor search walk for ever, a huge one means
// nothing a display can give.
void requireUsable(std::optional<double> rate)
{
    if (rate
        && !(std::isfinite(*rate) && *rate >= ScreenLink::minimumNotificationRate
            && *rate <= ScreenLink::maximumNotificationRate))
        throw ScreenLink::Error::badNotificationRate(*rate);
}

}

const char* name(ScreenLink::State state)
{
    switch (state) {
    case ScreenLink::State::idle: return "idle";
    case ScreenLink::State::running: return "running";
    case ScreenLink::State::interrupted: return "interrupted";
    }
    return "unknown";
}

std::string DisplayLinkError::description() const
{
    return std::string(kindName(m_kind)) + "(cvErrorCode: " + std::to_string(m_code) + ")";
}

void DisplayLinkError::check(std::int32_t status, Kind kind)
{
    if (status == platform::media::kCVReturnSuccess)
        return;
    if (auto known = platform::media::CVError::make(status))
        throw *known;
    throw DisplayLinkError(kind, status);
}

ScreenLink::Error ScreenLink::Error::badNotificationRate(double rate)
{
    Error error(Kind::badNotificationRate, State::idle, State::idle);
    error.m_rate = rate;
    return error;
}

std::string ScreenLink::Error::description() const
{
    if (m_kind == Kind::badNotificationRate) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", m_rate);
        return std::string("badNotificationRate(rate: ") + text + ")";
    }
    if (m_kind == Kind::badState)
        return std::string("badState(newState: ") + name(m_first) + ", oldState: " + name(m_second) + ")";
    return std::string("unexpectedState(expectedState: ") + name(m_first) + ", actualState: " + name(m_second) + ")";
}

struct ScreenLink::Synchronized {
    std::shared_ptr<sturdel::Lock> lock = sturdel::Lock::make();
    sturdel::Atomic<State> state {State::idle, lock};
    sturdel::Atomic<std::optional<double>> preferredNotificationRate {std::nullopt, lock};
    sturdel::Atomic<std::optional<double>> actualNotificationRate {std::nullopt, lock};
    sturdel::Atomic<std::optional<std::int64_t>> notificationDropCount {std::nullopt, lock};
    sturdel::Atomic<std::optional<std::int64_t>> droppedNotificationCount {std::nullopt, lock};
};

struct ScreenLink::Pipes {
    platform::reactive::Signal<State>::Pipe state = platform::reactive::Signal<State>::pipe();
    platform::reactive::Signal<std::exception_ptr>::Pipe error = platform::reactive::Signal<std::exception_ptr>::pipe();
};

std::shared_ptr<ScreenLink> ScreenLink::make(std::optional<std::int64_t> id, std::optional<double> preferredNotificationRate,
    Handler handler, platform::display::DisplayClockDriving driving)
{
    requireUsable(preferredNotificationRate);
    std::shared_ptr<ScreenLink> link(new ScreenLink);
    link->m_synchronized = std::make_unique<Synchronized>();
    link->m_pipes = std::make_unique<Pipes>();
    link->m_harkline = harkline::NotificationObserver::make(true);
    link->m_handler = std::move(handler);
    std::optional<platform::display::ScreenId> display;
    if (id) {
        if (*id < 0 || *id > std::int64_t(std::numeric_limits<std::uint32_t>::max()))
            sturdel::fatal("Display id must fit 32 unsigned bits.");
        display = platform::display::ScreenId(*id);
    }
    platform::media::CVReturn status = platform::media::kCVReturnSuccess;
    auto clock = DisplayClock::make(display, status, driving);
    if (!clock)
        DisplayLinkError::check(status == platform::media::kCVReturnSuccess ? platform::media::kCVReturnError : status,
            DisplayLinkError::Kind::cannotCreate);
    link->m_displayLink = clock;
    std::weak_ptr<ScreenLink> weak = link;
    DisplayLinkError::check(clock->setOutputHandler([weak](const DisplayTimeStamp& stamp) {
        if (auto strong = weak.lock())
            strong->handle(stamp);
    }),
        DisplayLinkError::Kind::cannotSetOutputCallback);
    link->m_harkline->add(std::string(didChangeVisibleScreenParametersNotification), {}, nullptr,
        std::function<void()>([weak] {
            if (auto strong = weak.lock())
                strong->update();
        }));
    link->m_synchronized->preferredNotificationRate.set(preferredNotificationRate);
    link->update();
    return link;
}

ScreenLink::~ScreenLink()
{
    if (m_displayLink) {
        stop();
        // A link released on its own thread must not wait for that thread.
        m_displayLink->stop();
    }
}

void ScreenLink::start()
{
    if (state() == State::running)
        return;
    logInfo([] { return std::string("ScreenLink starting display link…"); });
    try {
        DisplayLinkError::check(m_displayLink->start(), DisplayLinkError::Kind::cannotStart);
        synchronize(State::running);
    } catch (...) {
        auto error = std::current_exception();
        logInfo([error] { return "ScreenLink failed to start display link with error: " + media::describeError(error); });
        synchronize(State::interrupted, error);
    }
}

void ScreenLink::stop()
{
    if (state() == State::idle)
        return;
    logInfo([] { return std::string("ScreenLink stopping display link…"); });
    try {
        DisplayLinkError::check(m_displayLink->stop(), DisplayLinkError::Kind::cannotStop);
        synchronize(State::idle);
    } catch (...) {
        auto error = std::current_exception();
        logInfo([error] { return "ScreenLink failed to stop display link with error: " + media::describeError(error); });
        synchronize(State::interrupted, error);
    }
}

ScreenLink::State ScreenLink::state() const
{
    return m_synchronized->state.get();
}

double ScreenLink::nominalRefreshRate() const
{
    return m_displayLink->nominalRate();
}

double ScreenLink::actualRefreshRate() const
{
    double period = m_displayLink->measuredPeriod();
    return period > 0 ? 1.0 / period : nominalRefreshRate();
}

std::optional<double> ScreenLink::preferredNotificationRate() const
{
    return m_synchronized->preferredNotificationRate.get();
}

void ScreenLink::setPreferredNotificationRate(std::optional<double> rate)
{
    requireUsable(rate);
    m_synchronized->preferredNotificationRate.set(rate);
    update();
}

double ScreenLink::actualNotificationRate() const
{
    auto rate = m_synchronized->actualNotificationRate.get();
    return rate ? *rate : nominalRefreshRate();
}

std::optional<std::int64_t> ScreenLink::notificationDropCount() const
{
    return m_synchronized->notificationDropCount.get();
}

std::optional<std::int64_t> ScreenLink::droppedNotificationCount() const
{
    return m_synchronized->droppedNotificationCount.get();
}

void ScreenLink::setDroppedNotificationCount(std::optional<std::int64_t> count)
{
    m_synchronized->droppedNotificationCount.set(count);
}

std::shared_ptr<ScreenLink::StateProperty> ScreenLink::reactiveState()
{
    return bindle::PropertyProxy<ScreenLink, State>::make(shared_from_this(),
        bindle::PropertyAccessor<ScreenLink, State>::of(&ScreenLink::state, std::string("state")),
        m_pipes->state.output);
}

platform::reactive::Signal<std::exception_ptr> ScreenLink::reactiveError() const
{
    return m_pipes->error.output;
}

void ScreenLink::update()
{
    auto& s = *m_synchronized;
    auto preferred = s.preferredNotificationRate.get();
    if (!preferred) {
        s.lock->locked([&] {
            s.actualNotificationRate.unwrapped() = std::nullopt;
            s.notificationDropCount.unwrapped() = std::nullopt;
            s.droppedNotificationCount.unwrapped() = std::nullopt;
        });
        return;
    }
    // The clock never reports an unusable rate (it falls back to 60 Hz), and the
    // walk stops within nominal / preferred + 2 steps.
    double nominal = nominalRefreshRate();
    double best = nominal;
    auto limit = std::int64_t(std::ceil(nominal / *preferred)) + 2;
    for (std::int64_t n = 2; n <= limit; ++n) {
        double candidate = nominal / double(n);
        if (std::fabs(candidate - *preferred) <= std::fabs(best - *preferred))
            best = candidate;
        else
            break;
    }
    auto dropCount = std::int64_t(std::round(nominal / best - 1));
    s.lock->locked([&] {
        s.actualNotificationRate.unwrapped() = best;
        s.notificationDropCount.unwrapped() = dropCount;
        auto& dropped = s.droppedNotificationCount.unwrapped();
        dropped = dropped ? std::min(*dropped, dropCount) : 0;
    });
}

void ScreenLink::handle(const DisplayTimeStamp& stamp)
{
    auto& s = *m_synchronized;
    bool deliver = s.lock->locked([&] {
        auto& dropCount = s.notificationDropCount.unwrapped();
        auto& dropped = s.droppedNotificationCount.unwrapped();
        if (!dropCount || !dropped)
            return true;
        if (*dropped <= 0) {
            dropped = *dropCount;
            return true;
        }
        --*dropped;
        return false;
    });
    if (!deliver)
        return;
    try {
        m_handler(stamp);
    } catch (...) {
        auto error = std::current_exception();
        logInfo([error] { return "ScreenLink failed to execute handler with error: " + media::describeError(error); });
        try {
            DisplayLinkError::check(m_displayLink->stop(), DisplayLinkError::Kind::cannotStop);
        } catch (...) {
            auto stopError = std::current_exception();
            logError([stopError] {
                return "ScreenLink failed to stop display link with error: " + media::describeError(stopError);
            });
        }
        synchronize(State::interrupted, error);
    }
}

void ScreenLink::synchronize(State requested, std::exception_ptr error)
{
    auto& s = *m_synchronized;
    s.lock->lock();
    State current = s.state.unwrapped();
    State next = State::interrupted;
    std::exception_ptr signalled;
    switch (requested) {
    case State::idle:
        if (current == State::running)
            next = State::idle;
        else
            signalled = std::make_exception_ptr(Error(Error::Kind::badState, State::idle, current));
        break;
    case State::running:
        if (current == State::idle || current == State::interrupted)
            next = State::running;
        else
            signalled = std::make_exception_ptr(Error(Error::Kind::badState, State::running, State::running));
        break;
    case State::interrupted:
        if (current == State::idle || current == State::running)
            signalled = error;
        else
            signalled = std::make_exception_ptr(Error(Error::Kind::badState, State::interrupted, State::interrupted));
        break;
    }
    logInfo([current, next] {
        return std::string("ScreenLink updating state from: ") + name(current) + ", to: " + name(next);
    });
    s.state.unwrapped() = next;
    s.lock->unlock(true);
    if (next == State::interrupted && signalled)
        m_pipes->error.input.send(signalled);
    if (next != current)
        m_pipes->state.input.send(next);
}

}
