#pragma once

#include "Platform/Reactive/Signal.hpp"
#include "Platform/Reactive/Unit.hpp"
#include "Platform/Store/Monitor.hpp"
#include "Sturdel/Fatal.hpp"

#include <memory>

namespace persist {

namespace detail {

class ObjectSignals final : public platform::store::ObjectObserver {
public:
    using Unit = platform::reactive::Unit;
    using UnitSignal = platform::reactive::Signal<Unit>;

    void objectMonitorWillUpdate(platform::store::ObjectMonitorBase&) override { willUpdate.input.send(Unit {}); }
    // The changed keys are not passed on.
    void objectMonitorDidUpdate(platform::store::ObjectMonitorBase&, const std::set<std::string>&) override { didUpdate.input.send(Unit {}); }
    void objectMonitorDidDelete(platform::store::ObjectMonitorBase&) override { didDelete.input.send(Unit {}); }

    ~ObjectSignals() override
    {
        for (auto pipe : { &willUpdate, &didUpdate, &didDelete })
            pipe->input.sendCompleted();
    }

    UnitSignal::Pipe willUpdate = UnitSignal::pipe();
    UnitSignal::Pipe didUpdate = UnitSignal::pipe();
    UnitSignal::Pipe didDelete = UnitSignal::pipe();
};

}

// One stored object's updates and deletion as signals. Main thread only.
template<typename T>
class ReactiveObjectObserver final {
public:
    using Monitor = platform::store::ObjectMonitor<T>;
    using UnitSignal = platform::reactive::Signal<platform::reactive::Unit>;

    // Watches `object` through the default stack.
    static std::shared_ptr<ReactiveObjectObserver> make(const std::shared_ptr<T>& object)
    {
        auto stack = platform::store::DataStack::defaultStack();
        if (!stack)
            sturdel::fatal("An object observer needs the default data stack");
        return std::shared_ptr<ReactiveObjectObserver>(new ReactiveObjectObserver(Monitor::make(stack, object)));
    }

    const std::shared_ptr<Monitor>& monitor() const { return m_monitor; }
    UnitSignal willChange() const { return m_signals->willUpdate.output; }
    UnitSignal didChange() const { return m_signals->didUpdate.output; }
    UnitSignal didDelete() const { return m_signals->didDelete.output; }

private:
    explicit ReactiveObjectObserver(std::shared_ptr<Monitor> monitor)
        : m_monitor(std::move(monitor)), m_signals(std::make_shared<detail::ObjectSignals>())
    {
        m_monitor->addObserver(m_signals);
    }

    std::shared_ptr<Monitor> m_monitor;
    std::shared_ptr<detail::ObjectSignals> m_signals;
};

}
