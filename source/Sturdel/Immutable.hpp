#pragma once

#include "Sturdel/ActionDisposable.hpp"
#include "Sturdel/CompositeDisposable.hpp"
#include "Sturdel/Lock.hpp"
#include "Sturdel/Readable.hpp"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace sturdel {

// A read-only observable value: reads through a getter and delegates observation
// to an outside source through an observer-registration function; without one it
// cannot be observed (`observe` returns null).
//
// Usable from any thread. The lock guards only the table of live observations;
// getter, registration function and observers run outside it. When the value goes
// away, every observation still live is disposed once, which ends each outside
// subscription. Made through `make`, since observations refer back to it weakly.
template<typename Value>
class Immutable : public virtual Readable<Value>, public std::enable_shared_from_this<Immutable<Value>> {
public:
    using Getter = std::function<Value()>;

    static std::shared_ptr<Immutable> make(Getter getter, ObserverRegistration<Value> registration = nullptr)
    {
        return std::shared_ptr<Immutable>(new Immutable(std::move(getter), std::move(registration)));
    }

    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;

    ~Immutable() override
    {
        std::vector<std::shared_ptr<CompositeDisposable>> observers;
        m_lock.locked([&] { observers.swap(m_observers); });
        for (auto& observer : observers)
            observer->dispose();
    }

    Value get() const override { return m_getter(); }

    // How many observations are live (each slows every later change a little).
    std::size_t observationCount() const
    {
        std::size_t count = 0;
        m_lock.locked([&] { count = m_observers.size(); });
        return count;
    }

    // Applies `transform` to the current value; an error from it passes on.
    template<typename Transform>
    auto map(Transform&& transform) const
    {
        return std::forward<Transform>(transform)(get());
    }

    std::shared_ptr<Disposable> observe(Observer<Value> observer) override
    {
        if (!m_registration)
            return nullptr;
        auto subscription = m_registration(std::move(observer));
        if (!subscription)
            return nullptr;
        auto observation = CompositeDisposable::make({ std::move(subscription) });
        keep(observation, [] { });
        return observation;
    }

protected:
    Immutable(Getter getter, ObserverRegistration<Value> registration)
        : m_getter(std::move(getter))
        , m_registration(std::move(registration))
    {
    }

    bool hasRegistration() const { return static_cast<bool>(m_registration); }
    const ObserverRegistration<Value>& registration() const { return m_registration; }

    // Gives `observation` the handle that forgets it again when it is disposed,
    // and keeps it until then (or until this value goes away). `alsoUnderLock`
    // runs in the same critical section.
    template<typename Block>
    void keep(const std::shared_ptr<CompositeDisposable>& observation, Block&& alsoUnderLock)
    {
        const Disposable* key = observation.get();
        std::weak_ptr<Immutable> weakSelf = this->weak_from_this();
        observation->add(ActionDisposable::make([weakSelf, key] {
            if (auto self = weakSelf.lock())
                self->forget(key);
        }));
        m_lock.locked([&] {
            alsoUnderLock();
            m_observers.push_back(observation);
        });
    }

    // Called under the lock when the observation `key` is forgotten; what it
    // returns is released after the lock.
    virtual std::shared_ptr<const Observer<Value>> forgetObserverLocked(const Disposable*) { return nullptr; }

    mutable Lock m_lock;

private:
    void forget(const Disposable* key)
    {
        std::shared_ptr<CompositeDisposable> observation;
        std::shared_ptr<const Observer<Value>> observer;
        m_lock.locked([&] {
            auto found = std::find_if(m_observers.begin(), m_observers.end(),
                [&](const auto& stored) { return stored.get() == key; });
            if (found != m_observers.end()) {
                observation = std::move(*found);
                m_observers.erase(found);
            }
            observer = forgetObserverLocked(key);
        });
    }

    Getter m_getter;
    ObserverRegistration<Value> m_registration;
    // Every live observation, holding it alive; keyed by its own identity.
    std::vector<std::shared_ptr<CompositeDisposable>> m_observers;
};

}
