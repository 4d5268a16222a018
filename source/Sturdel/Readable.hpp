#pragma once

#include "Sturdel/Disposable.hpp"
#include "Sturdel/OptionalProtocol.hpp"
#include "Sturdel/Wrapper.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace sturdel {

template<typename Value>
using Observer = std::function<void(const Value&)>;

// Subscribes an observer to some outside source of changes and returns the handle
// that ends the subscription, or null when it cannot subscribe.
template<typename Value>
using ObserverRegistration = std::function<std::shared_ptr<Disposable>(Observer<Value>)>;

// A value that can be read and observed. `observe` returns the handle of the
// observation, or null when the value cannot be observed.
template<typename Value>
class Readable : public virtual ImmutableWrapper<Value> {
public:
    virtual std::shared_ptr<Disposable> observe(Observer<Value> observer) = 0;
};

template<typename Value>
class Writable : public virtual MutableWrapper<Value>, public virtual Readable<Value> {
public:
    // Writes the empty optional.
    void clear()
        requires OptionalType<Value>
    {
        this->set(OptionalProtocol<Value>::make(std::nullopt));
    }
};

}
