#pragma once

#include "Platform/Reactive/SignalCore.hpp"
#include "Platform/Reactive/Unit.hpp"

#include <functional>
#include <memory>

namespace platform::reactive {

// The four closures of an observer, any of which may be absent. Written with designated
// initialisers so that call sites read like labels:
//     Handlers<int, NoError> { .value = ..., .completed = ... }
template<typename Value, typename Error>
struct Handlers {
    std::function<void(const Value&)> value = {};
    std::function<void(const Error&)> failed = {};
    std::function<void()> completed = {};
    std::function<void()> interrupted = {};
};

namespace detail {

template<typename Value, typename Error>
class HandlersReceiver final : public Receiver {
public:
    explicit HandlersReceiver(Handlers<Value, Error> handlers) : m_handlers(std::move(handlers)) { }

    void receive(EventKind kind, const void* payload) override
    {
        switch (kind) {
        case EventKind::value:
            if (m_handlers.value)
                m_handlers.value(*static_cast<const Value*>(payload));
            break;
        case EventKind::failed:
            if (m_handlers.failed)
                m_handlers.failed(*static_cast<const Error*>(payload));
            break;
        case EventKind::completed:
            if (m_handlers.completed)
                m_handlers.completed();
            break;
        case EventKind::interrupted:
            if (m_handlers.interrupted)
                m_handlers.interrupted();
            break;
        }
    }

private:
    Handlers<Value, Error> m_handlers;
};

// The input of a signal: forwards into the signal's core (copying the payload only when
// the send re-enters a delivery on the same thread), and interrupts the signal when the
// last copy of the input goes away (nobody can send to it any more).
template<typename Value, typename Error>
class InputReceiver final : public Receiver {
public:
    explicit InputReceiver(std::shared_ptr<SignalCore> core) : m_core(std::move(core)) { }
    ~InputReceiver() override { m_core->send(EventKind::interrupted); }

    void receive(EventKind kind, const void* payload) override
    {
        switch (kind) {
        case EventKind::value:
            m_core->send(kind, *static_cast<const Value*>(payload));
            break;
        case EventKind::failed:
            m_core->send(kind, *static_cast<const Error*>(payload));
            break;
        default:
            m_core->send(kind);
            break;
        }
    }

private:
    std::shared_ptr<SignalCore> m_core;
};

}

// Where the events of a stream go: a cheap, copyable handle. An observer made from
// handlers calls them on the sending thread; the input observer of a pipe sends into its
// signal. A default-made observer ignores everything.
template<typename Value, typename Error = NoError>
class Observer {
public:
    using ValueType = Value;
    using ErrorType = Error;

    Observer() = default;
    Observer(Handlers<Value, Error> handlers)
        : m_receiver(std::make_shared<detail::HandlersReceiver<Value, Error>>(std::move(handlers)))
    {
    }
    // An observer of values only.
    template<typename Function>
        requires std::is_invocable_v<Function&, const Value&>
    Observer(Function&& value)
        : Observer(Handlers<Value, Error> { .value = std::forward<Function>(value) })
    {
    }
    explicit Observer(std::shared_ptr<detail::Receiver> receiver) : m_receiver(std::move(receiver)) { }

    void send(const Value& value) const { deliver(detail::EventKind::value, &value); }
    void sendFailed(const Error& error) const { deliver(detail::EventKind::failed, &error); }
    void sendCompleted() const { deliver(detail::EventKind::completed, nullptr); }
    void sendInterrupted() const { deliver(detail::EventKind::interrupted, nullptr); }

    explicit operator bool() const { return m_receiver != nullptr; }
    const std::shared_ptr<detail::Receiver>& receiver() const { return m_receiver; }

private:
    void deliver(detail::EventKind kind, const void* payload) const
    {
        if (m_receiver)
            m_receiver->receive(kind, payload);
    }

    std::shared_ptr<detail::Receiver> m_receiver;
};

}
