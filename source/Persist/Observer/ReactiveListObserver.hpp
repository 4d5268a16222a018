#pragma once

#include "Bindle/PropertyProxy.hpp"
#include "Platform/Reactive/Lifetime.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Platform/Reactive/Unit.hpp"
#include "Platform/Store/Monitor.hpp"
#include "Sturdel/Fatal.hpp"

#include <memory>
#include <vector>

namespace persist {

using platform::reactive::Signal;
using platform::reactive::Unit;

namespace detail {

// The four signals of a list monitor's notifications.
class ListSignals final : public platform::store::ListObserver {
public:
    void listMonitorWillChange(platform::store::ListMonitorBase&) override { willChange.input.send(Unit {}); }
    void listMonitorDidChange(platform::store::ListMonitorBase&) override { didChange.input.send(Unit {}); }
    void listMonitorWillRefetch(platform::store::ListMonitorBase&) override { willRefetch.input.send(Unit {}); }
    void listMonitorDidRefetch(platform::store::ListMonitorBase&) override { didRefetch.input.send(Unit {}); }

    ~ListSignals() override
    {
        for (auto pipe : { &willChange, &didChange, &willRefetch, &didRefetch })
            pipe->input.sendCompleted();
    }

    Signal<Unit>::Pipe willChange = Signal<Unit>::pipe();
    Signal<Unit>::Pipe didChange = Signal<Unit>::pipe();
    Signal<Unit>::Pipe willRefetch = Signal<Unit>::pipe();
    Signal<Unit>::Pipe didRefetch = Signal<Unit>::pipe();
};

}

// A list monitor of entity T as signals, a live property of its objects and the
// answers a table's data source gives. Main thread only; values are sent on it.
template<typename T>
class ReactiveListObserver final : public std::enable_shared_from_this<ReactiveListObserver<T>> {
public:
    using Monitor = platform::store::ListMonitor<T>;
    using Objects = std::vector<std::shared_ptr<T>>;

    // Over `monitor`, or, without one, over all objects of T in the default stack.
    static std::shared_ptr<ReactiveListObserver> make(std::shared_ptr<Monitor> monitor = nullptr)
    {
        if (!monitor) {
            auto stack = platform::store::DataStack::defaultStack();
            if (!stack)
                sturdel::fatal("A list observer needs the default data stack");
            monitor = Monitor::make(stack, platform::store::From<T>());
        }
        return std::shared_ptr<ReactiveListObserver>(new ReactiveListObserver(std::move(monitor)));
    }

    static std::shared_ptr<ReactiveListObserver> make(const platform::store::From<T>& from)
    {
        auto stack = platform::store::DataStack::defaultStack();
        if (!stack)
            sturdel::fatal("A list observer needs the default data stack");
        return make(Monitor::make(stack, from));
    }

    const std::shared_ptr<Monitor>& listMonitor() const { return m_monitor; }

    Objects objects() const { return m_monitor->objects(); }
    std::size_t numberOfRows() const { return m_monitor->numberOfObjects(); }
    std::shared_ptr<T> objectValue(std::size_t row) const { return m_monitor->objectAt(row); }

    Signal<Unit> willChange() const { return m_signals->willChange.output; }
    Signal<Unit> didChange() const { return m_signals->didChange.output; }
    Signal<Unit> willRefetch() const { return m_signals->willRefetch.output; }
    Signal<Unit> didRefetch() const { return m_signals->didRefetch.output; }

    // The current objects at once, then the new ones after every refetch and change,
    // for as long as this observer lives. A new proxy at each call.
    std::shared_ptr<bindle::PropertyProxy<ReactiveListObserver, Objects>> objectsProperty()
    {
        std::weak_ptr<ReactiveListObserver> weak = this->weak_from_this();
        auto changes = Signal<Unit>::merge(didRefetch(), didChange())
                           .takeDuring(m_lifetime.lifetime())
                           .map([weak](const Unit&) {
                               auto self = weak.lock();
                               return self ? self->objects() : Objects {};
                           });
        return bindle::property<ReactiveListObserver, Objects>(this->shared_from_this(),
            bindle::PropertyAccessor<ReactiveListObserver, Objects>([](const ReactiveListObserver& observer) { return observer.objects(); }),
            changes);
    }

private:
    explicit ReactiveListObserver(std::shared_ptr<Monitor> monitor)
        : m_monitor(std::move(monitor)), m_signals(std::make_shared<detail::ListSignals>())
    {
        m_monitor->addObserver(m_signals);
    }

    std::shared_ptr<Monitor> m_monitor;
    std::shared_ptr<detail::ListSignals> m_signals;
    platform::reactive::Lifetime::Token m_lifetime;
};

}
