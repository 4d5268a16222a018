#pragma once

#include "Platform/Reactive/Lifetime.hpp"
#include "Platform/Reactive/Scheduler.hpp"
#include "Platform/Reactive/SignalProducer.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace platform::reactive {

// Where bound values go: an action run on a scheduler (immediately when none) for as long
// as a lifetime lasts. A binding into a target whose lifetime has ended binds nothing.
template<typename Value>
struct BindingTarget {
    BindingTarget(LifetimePtr lifetime, std::function<void(const Value&)> action, SchedulerPtr scheduler = nullptr)
        : lifetime(std::move(lifetime))
        , action(std::move(action))
        , scheduler(std::move(scheduler))
    {
    }

    LifetimePtr lifetime;
    std::function<void(const Value&)> action;
    SchedulerPtr scheduler;
};

// Something that offers a binding target for its values (writable properties and proxies).
template<typename Value>
class BindingTargetProvider {
public:
    virtual ~BindingTargetProvider() = default;
    virtual BindingTarget<Value> bindingTarget() = 0;
};

namespace detail {

template<typename Value>
Observer<Value, NoError> bindingObserver(const BindingTarget<Value>& target)
{
    if (!target.scheduler)
        return Observer<Value, NoError>(target.action);
    return Observer<Value, NoError>([action = target.action, scheduler = target.scheduler](const Value& value) {
        scheduler->schedule([action, value] { action(value); });
    });
}

}

// Sends every value of `source` into `target` until either ends; returns the binding's
// disposable (null when the target's lifetime has already ended or the source had ended).
// Call it qualified (`reactive::bind`): unqualified, argument-dependent lookup also finds
// `std::bind` through the target's `std::function`.
template<typename Value>
DisposablePtr bind(const BindingTarget<Value>& target, const Signal<Value, NoError>& source)
{
    if (target.lifetime->hasEnded())
        return nullptr;
    return source.takeDuring(target.lifetime).observe(detail::bindingObserver(target));
}

template<typename Value>
DisposablePtr bind(const BindingTarget<Value>& target, const SignalProducer<Value, NoError>& source)
{
    if (target.lifetime->hasEnded())
        return nullptr;
    return source.takeDuring(target.lifetime).start(detail::bindingObserver(target));
}

// The form for bindings that may lack a side: an absent target or source binds nothing and
// gives no disposable.
template<typename Value, typename Source>
DisposablePtr bind(const std::optional<BindingTarget<Value>>& target, const std::optional<Source>& source)
{
    if (!target || !source)
        return nullptr;
    return bind(*target, *source);
}

}
