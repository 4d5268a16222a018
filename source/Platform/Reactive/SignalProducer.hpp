#pragma once

#include "Platform/Reactive/Signal.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace platform::reactive {

enum class FlattenStrategy {
    merge,  // every inner stream at once
    latest, // only the newest inner stream; a new one interrupts the previous
};

// A cold stream: a recipe for work that runs anew for each start. Starting makes a fresh
// signal, attaches the observer, then runs the start handler with that signal's input and
// the lifetime of this one run. Disposing the start's disposable interrupts the run once:
// the observer gets `interrupted` and the run's lifetime ends (so does its work).
template<typename Value, typename Error = NoError>
class SignalProducer {
public:
    using ValueType = Value;
    using ErrorType = Error;
    using ObserverType = Observer<Value, Error>;
    using StartHandler = std::function<void(const ObserverType&, const LifetimePtr&)>;

    explicit SignalProducer(StartHandler startHandler) : m_startHandler(std::make_shared<const StartHandler>(std::move(startHandler))) { }

    // Starting observes `signal` (a hot stream: only later events are seen).
    explicit SignalProducer(const Signal<Value, Error>& signal)
        : SignalProducer([core = signal.core()](const ObserverType& observer, const LifetimePtr& lifetime) {
            *lifetime += core->attach(observer.receiver());
        })
    {
    }

    static SignalProducer value(Value value)
    {
        return SignalProducer([value = std::move(value)](const ObserverType& observer, const LifetimePtr&) {
            observer.send(value);
            observer.sendCompleted();
        });
    }
    static SignalProducer values(std::vector<Value> values)
    {
        return SignalProducer([values = std::move(values)](const ObserverType& observer, const LifetimePtr& lifetime) {
            for (const auto& value : values) {
                if (lifetime->hasEnded())
                    return;
                observer.send(value);
            }
            observer.sendCompleted();
        });
    }
    static SignalProducer failed(Error error)
    {
        return SignalProducer([error = std::move(error)](const ObserverType& observer, const LifetimePtr&) { observer.sendFailed(error); });
    }
    static SignalProducer empty()
    {
        return SignalProducer([](const ObserverType& observer, const LifetimePtr&) { observer.sendCompleted(); });
    }
    // Never sends and never ends on its own; disposal interrupts it.
    static SignalProducer never()
    {
        return SignalProducer([](const ObserverType& observer, const LifetimePtr& lifetime) {
            // The run keeps its input until it is interrupted, so it does not end by itself.
            lifetime->observeEnded([observer] { (void)observer; });
        });
    }

    // The events that `signal` sends from now on.
    static SignalProducer from(const Signal<Value, Error>& signal) { return SignalProducer(signal); }

    // Runs `setup` with the new signal and its interrupting disposable before the work
    // starts, then starts the work. Returns the interrupting disposable.
    template<typename Setup>
    DisposablePtr startWithSignal(Setup&& setup) const
    {
        auto disposables = CompositeDisposable::make();
        auto lifetime = Lifetime::make(disposables);
        auto [signal, input] = Signal<Value, Error>::pipe(disposables);
        auto interrupter = ActionDisposable::make([input = input] { input.sendInterrupted(); });
        std::forward<Setup>(setup)(signal, DisposablePtr(interrupter));
        if (!lifetime->hasEnded())
            (*m_startHandler)(input, lifetime);
        return interrupter;
    }

    DisposablePtr start(const ObserverType& observer = {}) const
    {
        return startWithSignal([&](const Signal<Value, Error>& signal, const DisposablePtr&) { signal.observe(observer); });
    }
    DisposablePtr start(Handlers<Value, Error> handlers) const { return start(ObserverType(std::move(handlers))); }
    template<typename Function>
        requires std::is_invocable_v<Function&, const Value&>
    DisposablePtr startWithValues(Function&& function) const
    {
        return start(ObserverType(std::forward<Function>(function)));
    }

    // Applies a signal operator to every run.
    template<typename Transform>
    auto lift(Transform transform) const
    {
        using Out = std::decay_t<std::invoke_result_t<Transform&, const Signal<Value, Error>&>>;
        using OutValue = typename Out::ValueType;
        using OutError = typename Out::ErrorType;
        return SignalProducer<OutValue, OutError>([self = *this, transform = std::move(transform)](const Observer<OutValue, OutError>& observer, const LifetimePtr& lifetime) {
            self.startWithSignal([&](const Signal<Value, Error>& signal, const DisposablePtr& interrupter) {
                *lifetime += interrupter;
                transform(signal).observe(observer);
            });
        });
    }

    // ---- Operators (each applied to every run) ----

    template<typename Function>
    auto map(Function function) const
    {
        return lift([function = std::move(function)](const Signal<Value, Error>& signal) { return signal.map(function); });
    }
    SignalProducer<Unit, Error> toVoid() const
    {
        if constexpr (std::is_same_v<Value, Unit>)
            return *this;
        else
            return map([](const Value&) { return Unit {}; });
    }
    template<typename Predicate>
    SignalProducer filter(Predicate predicate) const
    {
        return lift([predicate = std::move(predicate)](const Signal<Value, Error>& signal) { return signal.filter(predicate); });
    }
    template<typename Function>
    auto filterMap(Function function) const
    {
        return lift([function = std::move(function)](const Signal<Value, Error>& signal) { return signal.filterMap(function); });
    }
    auto skipNil() const
        requires detail::IsOptional<Value>::value
    {
        return lift([](const Signal<Value, Error>& signal) { return signal.skipNil(); });
    }
    // (Operators that can end a run before its work sends anything are checked here: a
    // signal that ends while being made has no observer yet to tell.)
    SignalProducer take(std::size_t count) const
    {
        if (count == 0)
            return empty();
        return lift([count](const Signal<Value, Error>& signal) { return signal.take(count); });
    }
    SignalProducer takeDuring(LifetimePtr lifetime) const
    {
        auto lifted = lift([lifetime](const Signal<Value, Error>& signal) { return signal.takeDuring(lifetime); });
        return SignalProducer([lifted, lifetime](const ObserverType& observer, const LifetimePtr& runLifetime) {
            if (lifetime->hasEnded())
                observer.sendCompleted();
            else
                *runLifetime += lifted.start(observer);
        });
    }
    template<typename TriggerValue, typename TriggerError>
    SignalProducer takeUntil(Signal<TriggerValue, TriggerError> trigger) const
    {
        return lift([trigger = std::move(trigger)](const Signal<Value, Error>& signal) { return signal.takeUntil(trigger); });
    }
    template<typename Predicate>
    SignalProducer takeWhile(Predicate predicate) const
    {
        return lift([predicate = std::move(predicate)](const Signal<Value, Error>& signal) { return signal.takeWhile(predicate); });
    }
    SignalProducer skip(std::size_t count) const
    {
        return lift([count](const Signal<Value, Error>& signal) { return signal.skip(count); });
    }
    SignalProducer skipRepeats() const
    {
        return lift([](const Signal<Value, Error>& signal) { return signal.skipRepeats(); });
    }
    template<typename Equivalence>
    SignalProducer skipRepeats(Equivalence isEquivalent) const
    {
        return lift([isEquivalent = std::move(isEquivalent)](const Signal<Value, Error>& signal) { return signal.skipRepeats(isEquivalent); });
    }
    SignalProducer<std::pair<Value, Value>, Error> combinePrevious(std::optional<Value> initial = std::nullopt) const
    {
        return lift([initial = std::move(initial)](const Signal<Value, Error>& signal) { return signal.combinePrevious(initial); });
    }
    template<typename NewError>
    SignalProducer<Value, NewError> promoteError() const
        requires std::is_same_v<Error, NoError>
    {
        return lift([](const Signal<Value, Error>& signal) { return signal.template promoteError<NewError>(); });
    }
    SignalProducer observeOn(SchedulerPtr scheduler) const
    {
        return lift([scheduler = std::move(scheduler)](const Signal<Value, Error>& signal) { return signal.observeOn(scheduler); });
    }
    SignalProducer throttle(std::chrono::nanoseconds interval, DateSchedulerPtr scheduler) const
    {
        return lift([interval, scheduler = std::move(scheduler)](const Signal<Value, Error>& signal) { return signal.throttle(interval, scheduler); });
    }
    SignalProducer debounce(std::chrono::nanoseconds interval, DateSchedulerPtr scheduler, bool sendsLastValueOnCompletion = false) const
    {
        return lift([=](const Signal<Value, Error>& signal) { return signal.debounce(interval, scheduler, sendsLastValueOnCompletion); });
    }
    SignalProducer delay(std::chrono::nanoseconds interval, DateSchedulerPtr scheduler) const
    {
        return lift([interval, scheduler = std::move(scheduler)](const Signal<Value, Error>& signal) { return signal.delay(interval, scheduler); });
    }

    // Starts the work on `scheduler` instead of the calling thread.
    SignalProducer startOn(SchedulerPtr scheduler) const
    {
        return SignalProducer([self = *this, scheduler = std::move(scheduler)](const ObserverType& observer, const LifetimePtr& lifetime) {
            *lifetime += scheduler->schedule([self, observer, lifetime] {
                if (!lifetime->hasEnded())
                    *lifetime += self.start(observer);
            });
        });
    }

    // Maps each value to a producer and flattens the inner producers by `strategy`. The result
    // completes when the outer stream and every inner run it started have completed.
    template<typename Function>
    auto flatMap(FlattenStrategy strategy, Function function) const;

    // Starts all (in order) and forwards every value; completes when all have completed.
    static SignalProducer merge(std::vector<SignalProducer> producers)
    {
        return combining(std::move(producers), [](std::vector<Signal<Value, Error>> sources) { return Signal<Value, Error>::merge(std::move(sources)); });
    }
    SignalProducer mergeWith(const SignalProducer& other) const { return merge({ *this, other }); }

    // The latest values of all (each started in order); completes when all have completed,
    // and at once for an empty list.
    static SignalProducer<std::vector<Value>, Error> combineLatest(std::vector<SignalProducer> producers)
    {
        return combining(std::move(producers), [](std::vector<Signal<Value, Error>> sources) { return Signal<Value, Error>::combineLatest(std::move(sources)); });
    }
    template<typename Other>
    static SignalProducer<std::pair<Value, Other>, Error> combineLatest(const SignalProducer& a, const SignalProducer<Other, Error>& b)
    {
        using Out = std::pair<Value, Other>;
        return SignalProducer<Out, Error>([a, b](const Observer<Out, Error>& observer, const LifetimePtr& lifetime) {
            auto pipeA = Signal<Value, Error>::pipe();
            auto pipeB = Signal<Other, Error>::pipe();
            Signal<Value, Error>::combineLatest(pipeA.output, pipeB.output).observe(observer);
            *lifetime += a.start(pipeA.input);
            if (!lifetime->hasEnded())
                *lifetime += b.start(pipeB.input);
        });
    }

private:
    // Starts every producer into a pipe of its own and observes the combination of the pipes,
    // which is made before any work starts so that no early value is missed.
    template<typename Combine>
    static auto combining(std::vector<SignalProducer> producers, Combine combine)
    {
        using Combined = std::decay_t<std::invoke_result_t<Combine&, std::vector<Signal<Value, Error>>>>;
        using OutValue = typename Combined::ValueType;
        return SignalProducer<OutValue, Error>([producers = std::move(producers), combine = std::move(combine)](const Observer<OutValue, Error>& observer, const LifetimePtr& lifetime) {
            if (producers.empty()) {
                observer.sendCompleted();
                return;
            }
            std::vector<Signal<Value, Error>> sources;
            std::vector<ObserverType> inputs;
            for (std::size_t index = 0; index < producers.size(); ++index) {
                auto pipe = Signal<Value, Error>::pipe();
                sources.push_back(std::move(pipe.output));
                inputs.push_back(std::move(pipe.input));
            }
            combine(std::move(sources)).observe(observer);
            for (std::size_t index = 0; index < producers.size() && !lifetime->hasEnded(); ++index)
                *lifetime += producers[index].start(inputs[index]);
        });
    }

private:
    template<typename, typename>
    friend class SignalProducer;

    std::shared_ptr<const StartHandler> m_startHandler;
};

template<typename Value, typename Error>
template<typename Function>
auto SignalProducer<Value, Error>::flatMap(FlattenStrategy strategy, Function function) const
{
    using Inner = std::decay_t<std::invoke_result_t<Function&, const Value&>>;
    using OutValue = typename Inner::ValueType;
    static_assert(std::is_same_v<typename Inner::ErrorType, Error>, "inner producers must fail with the outer error type");
    using Out = Observer<OutValue, Error>;

    return lift([strategy, function = std::move(function)](const Signal<Value, Error>& outer) {
        auto upstream = outer.core();
        return Signal<OutValue, Error>::make([&](const Out& out) -> DisposablePtr {
            struct State {
                std::mutex mutex;
                bool outerCompleted = false;
                std::size_t activeInner = 0;
                std::uint64_t generation = 0;
            };
            auto state = std::make_shared<State>();
            auto inners = CompositeDisposable::make();
            auto latest = SerialDisposable::make();
            auto innerEnded = [state, out](std::uint64_t generation, bool counted) {
                bool complete = false;
                {
                    std::lock_guard guard(state->mutex);
                    if (!counted)
                        return;
                    (void)generation;
                    complete = --state->activeInner == 0 && state->outerCompleted;
                }
                if (complete)
                    out.sendCompleted();
            };
            auto disposables = CompositeDisposable::make();
            disposables->add(inners);
            disposables->add(latest);
            disposables->add(upstream->attach(std::make_shared<detail::HandlersReceiver<Value, Error>>(Handlers<Value, Error> {
                .value = [=](const Value& value) mutable {
                    Inner inner = function(value);
                    std::uint64_t generation;
                    {
                        std::lock_guard guard(state->mutex);
                        generation = ++state->generation;
                        if (strategy == FlattenStrategy::merge || state->activeInner == 0)
                            ++state->activeInner;
                    }
                    auto isCurrent = [state, strategy, generation] {
                        std::lock_guard guard(state->mutex);
                        return strategy == FlattenStrategy::merge || state->generation == generation;
                    };
                    auto handlers = Handlers<OutValue, Error> {
                        .value = [out, isCurrent](const OutValue& innerValue) {
                            if (isCurrent())
                                out.send(innerValue);
                        },
                        .failed = [out, isCurrent](const Error& error) {
                            if (isCurrent())
                                out.sendFailed(error);
                        },
                        .completed = [innerEnded, isCurrent, generation] { innerEnded(generation, isCurrent()); },
                        .interrupted = [out, isCurrent] {
                            if (isCurrent())
                                out.sendInterrupted();
                        },
                    };
                    if (strategy == FlattenStrategy::merge) {
                        inners->add(inner.start(std::move(handlers)));
                    } else {
                        // Starting the newer run interrupts the older one, whose events are
                        // no longer current and so are dropped.
                        auto serial = SerialDisposable::make();
                        latest->setInner(serial);
                        serial->setInner(inner.start(std::move(handlers)));
                    }
                },
                .failed = [out](const Error& error) { out.sendFailed(error); },
                .completed = [state, out] {
                    bool complete;
                    {
                        std::lock_guard guard(state->mutex);
                        state->outerCompleted = true;
                        complete = state->activeInner == 0;
                    }
                    if (complete)
                        out.sendCompleted();
                },
                .interrupted = [out] { out.sendInterrupted(); },
            })));
            return disposables;
        });
    });
}

}
