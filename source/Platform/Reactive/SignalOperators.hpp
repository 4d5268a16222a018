#pragma once

// Out-of-class definitions of the larger `Signal` operators; included by Signal.hpp.

#include "Platform/Reactive/Signal.hpp"

namespace platform::reactive {

template<typename Value, typename Error>
Signal<Value, Error> Signal<Value, Error>::throttle(std::chrono::nanoseconds interval, DateSchedulerPtr scheduler) const
{
    using Clock = std::chrono::steady_clock;
    struct State {
        std::mutex mutex;
        std::optional<Clock::time_point> previousSend;
        std::optional<Value> pending;
        std::shared_ptr<SerialDisposable> scheduled = SerialDisposable::make();
    };
    auto upstream = core();
    return Signal::make([&](const ObserverType& out) -> DisposablePtr {
        auto state = std::make_shared<State>();
        auto sendPending = [state, out, scheduler] {
            std::optional<Value> value;
            {
                std::lock_guard guard(state->mutex);
                value = std::exchange(state->pending, std::nullopt);
                state->previousSend = scheduler->now();
            }
            if (value)
                out.send(*value);
        };
        auto receiver = std::make_shared<detail::HandlersReceiver<Value, Error>>(Handlers<Value, Error> {
            .value = [state, scheduler, interval, sendPending](const Value& value) {
                std::chrono::nanoseconds wait {};
                {
                    std::lock_guard guard(state->mutex);
                    const bool alreadyScheduled = state->pending.has_value();
                    state->pending = value;
                    if (alreadyScheduled)
                        return;
                    const auto now = scheduler->now();
                    if (state->previousSend && now - *state->previousSend < interval)
                        wait = std::chrono::duration_cast<std::chrono::nanoseconds>(*state->previousSend + interval - now);
                }
                state->scheduled->setInner(wait.count() > 0 ? scheduler->scheduleAfter(wait, sendPending) : scheduler->schedule(sendPending));
            },
            .failed = [state, scheduler, out](const Error& error) {
                state->scheduled->setInner(scheduler->schedule([out, error] { out.sendFailed(error); }));
            },
            .completed = [state, scheduler, out, sendPending] {
                state->scheduled->setInner(scheduler->schedule([out, sendPending] {
                    sendPending();
                    out.sendCompleted();
                }));
            },
            .interrupted = [state, scheduler, out] {
                state->scheduled->setInner(scheduler->schedule([out] { out.sendInterrupted(); }));
            },
        });
        auto disposables = CompositeDisposable::make();
        disposables->add(upstream->attach(receiver));
        disposables->add(state->scheduled);
        return disposables;
    });
}

template<typename Value, typename Error>
Signal<Value, Error> Signal<Value, Error>::debounce(std::chrono::nanoseconds interval, DateSchedulerPtr scheduler, bool sendsLastValueOnCompletion) const
{
    struct State {
        std::mutex mutex;
        std::optional<Value> pending;
        std::shared_ptr<SerialDisposable> scheduled = SerialDisposable::make();
    };
    auto upstream = core();
    return Signal::make([&](const ObserverType& out) -> DisposablePtr {
        auto state = std::make_shared<State>();
        auto sendPending = [state, out] {
            std::optional<Value> value;
            {
                std::lock_guard guard(state->mutex);
                value = std::exchange(state->pending, std::nullopt);
            }
            if (value)
                out.send(*value);
        };
        auto receiver = std::make_shared<detail::HandlersReceiver<Value, Error>>(Handlers<Value, Error> {
            .value = [state, scheduler, interval, sendPending](const Value& value) {
                {
                    std::lock_guard guard(state->mutex);
                    state->pending = value;
                }
                state->scheduled->setInner(scheduler->scheduleAfter(interval, sendPending));
            },
            .failed = [state, scheduler, out](const Error& error) {
                state->scheduled->setInner(scheduler->schedule([out, error] { out.sendFailed(error); }));
            },
            .completed = [state, scheduler, out, sendPending, sendsLastValueOnCompletion] {
                state->scheduled->setInner(scheduler->schedule([out, sendPending, sendsLastValueOnCompletion] {
                    if (sendsLastValueOnCompletion)
                        sendPending();
                    out.sendCompleted();
                }));
            },
            .interrupted = [state, scheduler, out] {
                state->scheduled->setInner(scheduler->schedule([out] { out.sendInterrupted(); }));
            },
        });
        auto disposables = CompositeDisposable::make();
        disposables->add(upstream->attach(receiver));
        disposables->add(state->scheduled);
        return disposables;
    });
}

template<typename Value, typename Error>
Signal<Value, Error> Signal<Value, Error>::delay(std::chrono::nanoseconds interval, DateSchedulerPtr scheduler) const
{
    auto upstream = core();
    return Signal::make([&](const ObserverType& out) -> DisposablePtr {
        auto scheduled = CompositeDisposable::make();
        auto receiver = std::make_shared<detail::HandlersReceiver<Value, Error>>(Handlers<Value, Error> {
            .value = [scheduled, scheduler, interval, out](const Value& value) {
                scheduled->add(scheduler->scheduleAfter(interval, [out, value] { out.send(value); }));
            },
            .failed = [scheduled, scheduler, out](const Error& error) {
                scheduled->add(scheduler->schedule([out, error] { out.sendFailed(error); }));
            },
            .completed = [scheduled, scheduler, interval, out] {
                scheduled->add(scheduler->scheduleAfter(interval, [out] { out.sendCompleted(); }));
            },
            .interrupted = [scheduled, scheduler, out] {
                scheduled->add(scheduler->schedule([out] { out.sendInterrupted(); }));
            },
        });
        auto disposables = CompositeDisposable::make();
        disposables->add(upstream->attach(receiver));
        disposables->add(scheduled);
        return disposables;
    });
}

template<typename Value, typename Error>
Signal<Value, Error> Signal<Value, Error>::merge(std::vector<Signal> sources)
{
    std::vector<std::shared_ptr<detail::SignalCore>> upstreams;
    upstreams.reserve(sources.size());
    for (const auto& signal : sources)
        upstreams.push_back(signal.core());
    return Signal::make([&](const ObserverType& out) -> DisposablePtr {
        if (upstreams.empty()) {
            out.sendCompleted();
            return nullptr;
        }
        auto remaining = std::make_shared<std::atomic<std::size_t>>(upstreams.size());
        auto disposables = CompositeDisposable::make();
        for (const auto& upstream : upstreams) {
            disposables->add(upstream->attach(std::make_shared<detail::HandlersReceiver<Value, Error>>(Handlers<Value, Error> {
                .value = [out](const Value& value) { out.send(value); },
                .failed = [out](const Error& error) { out.sendFailed(error); },
                .completed = [out, remaining] {
                    if (remaining->fetch_sub(1) == 1)
                        out.sendCompleted();
                },
                .interrupted = [out] { out.sendInterrupted(); },
            })));
        }
        return disposables;
    });
}

template<typename Value, typename Error>
template<typename Other>
Signal<std::pair<Value, Other>, Error> Signal<Value, Error>::combineLatest(const Signal& a, const Signal<Other, Error>& b)
{
    using Out = std::pair<Value, Other>;
    struct State {
        std::mutex mutex;
        std::optional<Value> first;
        std::optional<Other> second;
        int completed = 0;
    };
    auto upstreamA = a.core();
    auto upstreamB = b.core();
    return Signal<Out, Error>::make([&](const Observer<Out, Error>& out) -> DisposablePtr {
        auto state = std::make_shared<State>();
        auto complete = [state, out] {
            bool done;
            {
                std::lock_guard guard(state->mutex);
                done = ++state->completed == 2;
            }
            if (done)
                out.sendCompleted();
        };
        auto disposables = CompositeDisposable::make();
        disposables->add(upstreamA->attach(std::make_shared<detail::HandlersReceiver<Value, Error>>(Handlers<Value, Error> {
            .value = [state, out](const Value& value) {
                std::optional<Out> combined;
                {
                    std::lock_guard guard(state->mutex);
                    state->first = value;
                    if (state->second)
                        combined.emplace(*state->first, *state->second);
                }
                if (combined)
                    out.send(*combined);
            },
            .failed = [out](const Error& error) { out.sendFailed(error); },
            .completed = complete,
            .interrupted = [out] { out.sendInterrupted(); },
        })));
        disposables->add(upstreamB->attach(std::make_shared<detail::HandlersReceiver<Other, Error>>(Handlers<Other, Error> {
            .value = [state, out](const Other& value) {
                std::optional<Out> combined;
                {
                    std::lock_guard guard(state->mutex);
                    state->second = value;
                    if (state->first)
                        combined.emplace(*state->first, *state->second);
                }
                if (combined)
                    out.send(*combined);
            },
            .failed = [out](const Error& error) { out.sendFailed(error); },
            .completed = complete,
            .interrupted = [out] { out.sendInterrupted(); },
        })));
        return disposables;
    });
}

template<typename Value, typename Error>
Signal<std::vector<Value>, Error> Signal<Value, Error>::combineLatest(std::vector<Signal> sources)
{
    using Out = std::vector<Value>;
    struct State {
        std::mutex mutex;
        std::vector<std::optional<Value>> latest;
        std::size_t present = 0;
        std::size_t completed = 0;
    };
    std::vector<std::shared_ptr<detail::SignalCore>> upstreams;
    for (const auto& signal : sources)
        upstreams.push_back(signal.core());
    return Signal<Out, Error>::make([&](const Observer<Out, Error>& out) -> DisposablePtr {
        if (upstreams.empty()) {
            out.sendCompleted();
            return nullptr;
        }
        auto state = std::make_shared<State>();
        state->latest.resize(upstreams.size());
        const std::size_t count = upstreams.size();
        auto disposables = CompositeDisposable::make();
        for (std::size_t index = 0; index < count; ++index) {
            disposables->add(upstreams[index]->attach(std::make_shared<detail::HandlersReceiver<Value, Error>>(Handlers<Value, Error> {
                .value = [state, out, index, count](const Value& value) {
                    std::optional<Out> combined;
                    {
                        std::lock_guard guard(state->mutex);
                        if (!state->latest[index])
                            ++state->present;
                        state->latest[index] = value;
                        if (state->present == count) {
                            combined.emplace();
                            combined->reserve(count);
                            for (const auto& latest : state->latest)
                                combined->push_back(*latest);
                        }
                    }
                    if (combined)
                        out.send(*combined);
                },
                .failed = [out](const Error& error) { out.sendFailed(error); },
                .completed = [state, out, count] {
                    bool done;
                    {
                        std::lock_guard guard(state->mutex);
                        done = ++state->completed == count;
                    }
                    if (done)
                        out.sendCompleted();
                },
                .interrupted = [out] { out.sendInterrupted(); },
            })));
        }
        return disposables;
    });
}

}
