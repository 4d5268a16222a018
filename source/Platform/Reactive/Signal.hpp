#pragma once

#include "Platform/Reactive/Disposable.hpp"
#include "Platform/Reactive/Lifetime.hpp"
#include "Platform/Reactive/Observer.hpp"
#include "Platform/Reactive/Scheduler.hpp"
#include "Platform/Reactive/SignalCore.hpp"
#include "Platform/Reactive/Unit.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform::reactive {

template<typename Value, typename Error>
class Signal;

namespace detail {

// A receiver that forwards the events of an upstream signal to a downstream observer,
// passing each value through `OnValue(value, downstream)`. Deliveries of one upstream are
// serialised, so `OnValue` may keep state without a lock of its own.
template<typename Value, typename Error, typename OutValue, typename OutError, typename OnValue>
class Forwarder final : public Receiver {
public:
    Forwarder(Observer<OutValue, OutError> downstream, OnValue onValue)
        : m_downstream(std::move(downstream))
        , m_onValue(std::move(onValue))
    {
    }

    void receive(EventKind kind, const void* payload) override
    {
        switch (kind) {
        case EventKind::value:
            m_onValue(*static_cast<const Value*>(payload), m_downstream);
            break;
        case EventKind::failed:
            if constexpr (std::is_convertible_v<const Error&, OutError>)
                m_downstream.sendFailed(OutError(*static_cast<const Error*>(payload)));
            break;
        case EventKind::completed:
            m_downstream.sendCompleted();
            break;
        case EventKind::interrupted:
            m_downstream.sendInterrupted();
            break;
        }
    }

private:
    Observer<OutValue, OutError> m_downstream;
    OnValue m_onValue;
};

template<typename Value, typename Error, typename OutValue, typename OutError, typename OnValue>
DisposablePtr forward(const std::shared_ptr<SignalCore>& upstream, const Observer<OutValue, OutError>& downstream, OnValue onValue)
{
    return upstream->attach(std::make_shared<Forwarder<Value, Error, OutValue, OutError, OnValue>>(downstream, std::move(onValue)));
}

template<typename T>
struct IsOptional : std::false_type { };
template<typename T>
struct IsOptional<std::optional<T>> : std::true_type { };

}

// A hot stream of events: any number of values, then at most one terminal event
// (failed, completed or interrupted), after which nothing is delivered. Events are
// delivered synchronously on the sending thread, one at a time (sends from several
// threads are serialised; a send from inside a delivery on the same thread is queued
// behind it). An observer attached after the end gets `interrupted` at once.
//
// A `Signal` value is a cheap handle; copies share one stream. A stream that nobody holds
// a handle to and that has no observer left ends and releases what feeds it.
template<typename Value, typename Error = NoError>
class Signal {
public:
    using ValueType = Value;
    using ErrorType = Error;
    using ObserverType = Observer<Value, Error>;

    struct Pipe {
        Signal output;
        ObserverType input;
    };

    // A new signal and the observer that sends into it. `disposable` is disposed when the
    // signal ends.
    static Pipe pipe(DisposablePtr disposable = nullptr)
    {
        auto core = detail::SignalCore::make(std::move(disposable));
        ObserverType input(std::make_shared<detail::InputReceiver<Value, Error>>(core));
        return Pipe { Signal(std::move(core)), std::move(input) };
    }

    // A signal fed by `generator`, run at once with the signal's input; the disposable it
    // returns is disposed when the signal ends.
    template<typename Generator>
    static Signal make(Generator&& generator)
    {
        auto [output, input] = pipe();
        DisposablePtr disposable = std::forward<Generator>(generator)(input);
        if (disposable)
            output.m_handle->core->setDisposable(std::move(disposable));
        return output;
    }

    // A signal that has already completed.
    static Signal empty()
    {
        auto [output, input] = pipe();
        input.sendCompleted();
        return output;
    }

    // A signal that never sends anything (and never ends).
    static Signal never() { return Signal(detail::SignalCore::make()); }

    explicit Signal(std::shared_ptr<detail::SignalCore> core)
        : m_handle(std::make_shared<Handle>(std::move(core)))
    {
    }

    DisposablePtr observe(const ObserverType& observer) const
    {
        return m_handle->core->attach(observer.receiver() ? observer.receiver() : ObserverType(Handlers<Value, Error> {}).receiver());
    }
    DisposablePtr observe(Handlers<Value, Error> handlers) const { return observe(ObserverType(std::move(handlers))); }
    template<typename Function>
        requires std::is_invocable_v<Function&, const Value&>
    DisposablePtr observeValues(Function&& function) const
    {
        return observe(ObserverType(std::forward<Function>(function)));
    }
    template<typename Function>
        requires std::is_invocable_v<Function&>
    DisposablePtr observeCompleted(Function&& function) const
    {
        return observe(Handlers<Value, Error> { .completed = std::forward<Function>(function) });
    }

    bool hasTerminated() const { return m_handle->core->hasTerminated(); }
    std::size_t observerCount() const { return m_handle->core->observerCount(); }
    const std::shared_ptr<detail::SignalCore>& core() const { return m_handle->core; }

    // ---- Operators ----

    template<typename Function, typename Out = std::decay_t<std::invoke_result_t<Function&, const Value&>>>
    Signal<Out, Error> map(Function function) const
    {
        return lift<Out, Error>([function = std::move(function)](const Value& value, const Observer<Out, Error>& out) mutable {
            out.send(function(value));
        });
    }

    Signal<Unit, Error> toVoid() const
    {
        if constexpr (std::is_same_v<Value, Unit>)
            return *this;
        else
            return map([](const Value&) { return Unit {}; });
    }

    template<typename Predicate>
    Signal filter(Predicate predicate) const
    {
        return lift<Value, Error>([predicate = std::move(predicate)](const Value& value, const ObserverType& out) mutable {
            if (predicate(value))
                out.send(value);
        });
    }

    // Maps each value to an optional and passes the present ones.
    template<typename Function,
        typename Optional = std::decay_t<std::invoke_result_t<Function&, const Value&>>,
        typename Out = typename Optional::value_type>
    Signal<Out, Error> filterMap(Function function) const
    {
        return lift<Out, Error>([function = std::move(function)](const Value& value, const Observer<Out, Error>& out) mutable {
            if (auto mapped = function(value))
                out.send(*mapped);
        });
    }

    // For a signal of optionals: the present values.
    auto skipNil() const
        requires detail::IsOptional<Value>::value
    {
        return filterMap([](const Value& value) { return value; });
    }

    // The first `count` values, then completion.
    Signal take(std::size_t count) const
    {
        if (count == 0)
            return Signal::make([&](const ObserverType& out) {
                out.sendCompleted();
                return DisposablePtr();
            });
        return lift<Value, Error>([count, taken = std::size_t(0)](const Value& value, const ObserverType& out) mutable {
            if (taken >= count)
                return;
            ++taken;
            out.send(value);
            if (taken == count)
                out.sendCompleted();
        });
    }

    // Forwards until `lifetime` ends, then completes.
    Signal takeDuring(const LifetimePtr& lifetime) const
    {
        auto upstream = core();
        return Signal::make([&](const ObserverType& out) -> DisposablePtr {
            auto disposables = CompositeDisposable::make();
            disposables->add(detail::forward<Value, Error>(upstream, out, [](const Value& value, const ObserverType& out) { out.send(value); }));
            disposables->add(lifetime->observeEnded([out] { out.sendCompleted(); }));
            return disposables;
        });
    }

    // Forwards until `trigger` sends a value or completes, then completes.
    template<typename TriggerValue, typename TriggerError>
    Signal takeUntil(const Signal<TriggerValue, TriggerError>& trigger) const
    {
        auto upstream = core();
        return Signal::make([&](const ObserverType& out) -> DisposablePtr {
            auto disposables = CompositeDisposable::make();
            disposables->add(trigger.observe(Handlers<TriggerValue, TriggerError> {
                .value = [out](const TriggerValue&) { out.sendCompleted(); },
                .completed = [out] { out.sendCompleted(); },
            }));
            disposables->add(detail::forward<Value, Error>(upstream, out, [](const Value& value, const ObserverType& out) { out.send(value); }));
            return disposables;
        });
    }

    // Forwards while `predicate` holds; completes at the first value that fails it.
    template<typename Predicate>
    Signal takeWhile(Predicate predicate) const
    {
        return lift<Value, Error>([predicate = std::move(predicate)](const Value& value, const ObserverType& out) mutable {
            if (predicate(value))
                out.send(value);
            else
                out.sendCompleted();
        });
    }

    // Drops the first `count` values.
    Signal skip(std::size_t count) const
    {
        return lift<Value, Error>([count, skipped = std::size_t(0)](const Value& value, const ObserverType& out) mutable {
            if (skipped < count) {
                ++skipped;
                return;
            }
            out.send(value);
        });
    }

    // Drops a value equal (by `isEquivalent`) to the one passed just before it.
    template<typename Equivalence>
    Signal skipRepeats(Equivalence isEquivalent) const
    {
        return lift<Value, Error>([isEquivalent = std::move(isEquivalent), previous = std::optional<Value>()](const Value& value, const ObserverType& out) mutable {
            if (previous && isEquivalent(*previous, value))
                return;
            previous = value;
            out.send(value);
        });
    }
    Signal skipRepeats() const
    {
        return skipRepeats([](const Value& left, const Value& right) { return left == right; });
    }

    // Pairs each value with the one before it; the first value only starts the pairs
    // unless an initial previous value is given.
    Signal<std::pair<Value, Value>, Error> combinePrevious(std::optional<Value> initial = std::nullopt) const
    {
        using Out = std::pair<Value, Value>;
        return lift<Out, Error>([previous = std::move(initial)](const Value& value, const Observer<Out, Error>& out) mutable {
            if (previous)
                out.send(Out(*previous, value));
            previous = value;
        });
    }

    // Lets a never-failing signal join streams that can fail.
    template<typename NewError>
    Signal<Value, NewError> promoteError() const
        requires std::is_same_v<Error, NoError>
    {
        return lift<Value, NewError>([](const Value& value, const Observer<Value, NewError>& out) { out.send(value); });
    }

    // Delivers every event through `scheduler`, in order.
    Signal observeOn(SchedulerPtr scheduler) const
    {
        auto upstream = core();
        return Signal::make([&](const ObserverType& out) -> DisposablePtr {
            return upstream->attach(std::make_shared<Handoff>(out, std::move(scheduler)));
        });
    }

    // At most one value per `interval`: a value after a quiet interval goes at once (through
    // the scheduler); values inside the interval are held back and only the latest goes at
    // its end. A held value is sent before completion.
    Signal throttle(std::chrono::nanoseconds interval, DateSchedulerPtr scheduler) const;

    // A value goes only after `interval` without a newer one; the newer one replaces it.
    Signal debounce(std::chrono::nanoseconds interval, DateSchedulerPtr scheduler, bool sendsLastValueOnCompletion = false) const;

    // Values and completion go `interval` later on `scheduler`; failure and interruption go
    // through the scheduler without delay.
    Signal delay(std::chrono::nanoseconds interval, DateSchedulerPtr scheduler) const;

    // The values of every signal in `sources`; completes when all have completed (at once for
    // none); a failure or interruption of any ends the merge.
    static Signal merge(std::vector<Signal> sources);
    template<typename... Others>
    static Signal merge(const Signal& first, const Others&... others)
    {
        return merge(std::vector<Signal> { first, others... });
    }
    Signal mergeWith(const Signal& other) const { return merge({ *this, other }); }

    // The latest values of `a` and `b`, first sent when both have sent one; completes when
    // both have completed.
    template<typename Other>
    static Signal<std::pair<Value, Other>, Error> combineLatest(const Signal& a, const Signal<Other, Error>& b);
    // The latest values of all, first sent when each has sent one; completes when all have
    // completed, and at once for an empty list.
    static Signal<std::vector<Value>, Error> combineLatest(std::vector<Signal> sources);

    // Builds a derived signal whose values come from `onValue(value, downstream)`; the
    // terminal events pass through.
    template<typename OutValue, typename OutError, typename OnValue>
    Signal<OutValue, OutError> lift(OnValue onValue) const
    {
        auto upstream = core();
        return Signal<OutValue, OutError>::make([&](const Observer<OutValue, OutError>& out) {
            return detail::forward<Value, Error>(upstream, out, std::move(onValue));
        });
    }

private:
    template<typename, typename>
    friend class Signal;

    struct Handle {
        explicit Handle(std::shared_ptr<detail::SignalCore> core) : core(std::move(core)) { this->core->handleAcquired(); }
        ~Handle() { core->handleReleased(); }
        std::shared_ptr<detail::SignalCore> core;
    };

    // Moves each event onto a scheduler; the observer sees them in the order scheduled.
    class Handoff final : public detail::Receiver {
    public:
        Handoff(ObserverType out, SchedulerPtr scheduler) : m_out(std::move(out)), m_scheduler(std::move(scheduler)) { }
        void receive(detail::EventKind kind, const void* payload) override
        {
            switch (kind) {
            case detail::EventKind::value:
                m_scheduler->schedule([out = m_out, value = *static_cast<const Value*>(payload)] { out.send(value); });
                break;
            case detail::EventKind::failed:
                m_scheduler->schedule([out = m_out, error = *static_cast<const Error*>(payload)] { out.sendFailed(error); });
                break;
            case detail::EventKind::completed:
                m_scheduler->schedule([out = m_out] { out.sendCompleted(); });
                break;
            case detail::EventKind::interrupted:
                m_scheduler->schedule([out = m_out] { out.sendInterrupted(); });
                break;
            }
        }

    private:
        ObserverType m_out;
        SchedulerPtr m_scheduler;
    };

    std::shared_ptr<Handle> m_handle;
};

}

#include "Platform/Reactive/SignalOperators.hpp"
