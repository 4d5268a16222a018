#pragma once

#include "Sturdel/Immutable.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace sturdel {

// A writable observable value: reads through a getter and writes through a setter.
// With an observer-registration function it reports changes only through that
// outside source; without one it keeps its observers itself and calls each on
// every `set`, whether or not the value changed.
//
// Usable from any thread. Observers are called on the thread that calls `set`,
// after the setter and with no lock held, so an observer may read or write the
// value and start or dispose observations. Concurrent `set`s are not serialised.
template<typename Value>
class Mutable : public Immutable<Value>, public virtual Writable<Value> {
public:
    using Getter = typename Immutable<Value>::Getter;
    using Setter = std::function<void(const Value&)>;

    static std::shared_ptr<Mutable> make(Getter getter, Setter setter, ObserverRegistration<Value> registration = nullptr)
    {
        return std::shared_ptr<Mutable>(new Mutable(std::move(getter), std::move(setter), std::move(registration)));
    }

    void set(Value value) override
    {
        m_setter(value);
        std::vector<std::shared_ptr<const Observer<Value>>> observers;
        this->m_lock.locked([&] {
            observers.reserve(m_observations.size());
            for (const auto& observation : m_observations)
                observers.push_back(observation.observer);
        });
        notify(observers, value);
    }

    std::shared_ptr<Disposable> observe(Observer<Value> observer) override
    {
        std::shared_ptr<CompositeDisposable> observation;
        if (this->hasRegistration()) {
            auto subscription = this->registration()(std::move(observer));
            if (!subscription)
                return nullptr;
            observation = CompositeDisposable::make({ std::move(subscription) });
            this->keep(observation, [] { });
        } else {
            observation = CompositeDisposable::make();
            auto kept = std::make_shared<const Observer<Value>>(std::move(observer));
            this->keep(observation, [&] { m_observations.push_back({ observation.get(), std::move(kept) }); });
        }
        return observation;
    }

protected:
    Mutable(Getter getter, Setter setter, ObserverRegistration<Value> registration)
        : Immutable<Value>(std::move(getter), std::move(registration))
        , m_setter(std::move(setter))
    {
    }

    std::shared_ptr<const Observer<Value>> forgetObserverLocked(const Disposable* key) override
    {
        for (auto it = m_observations.begin(); it != m_observations.end(); ++it) {
            if (it->key == key) {
                auto observer = std::move(it->observer);
                m_observations.erase(it);
                return observer;
            }
        }
        return nullptr;
    }

private:
    // Every observer is called even when one throws; the first error then passes
    // on to the writer, so one failing observer never hides a change from others.
    static void notify(const std::vector<std::shared_ptr<const Observer<Value>>>& observers, const Value& value)
    {
        std::exception_ptr firstError;
        for (const auto& observer : observers) {
            try {
                (*observer)(value);
            } catch (...) {
                if (!firstError)
                    firstError = std::current_exception();
            }
        }
        if (firstError)
            std::rethrow_exception(firstError);
    }

    struct Observation {
        const Disposable* key;
        std::shared_ptr<const Observer<Value>> observer;
    };

    Setter m_setter;
    // Observers kept by the value itself (only without a registration function),
    // keyed by the identity of their observation's handle, in the order added.
    std::vector<Observation> m_observations;
};

}
