#pragma once

#include <concepts>
#include <utility>

namespace sturdel {

// The common shape of every value holder of this library: cells, boxes and
// observable values. `wrapped()` is the same as `get()`.
template<typename Value>
class ImmutableWrapper {
public:
    using Wrapped = Value;

    virtual ~ImmutableWrapper() = default;

    virtual Value get() const = 0;
    Value wrapped() const { return get(); }
};

template<typename Value>
class MutableWrapper : public virtual ImmutableWrapper<Value> {
public:
    virtual void set(Value value) = 0;
    void setWrapped(Value value) { set(std::move(value)); }

    // The in-place change of `wrapped`: reads a copy, lets `change` edit it and
    // writes it back. Each step is one access of its own, so the change as a
    // whole is not atomic (use `Atomic::update` for that).
    template<typename Change>
    void modify(Change&& change)
    {
        Value value = this->get();
        std::forward<Change>(change)(value);
        set(std::move(value));
    }
};

// Two mutable wrappers of one type are equal when their current values are,
// whatever their identity.
template<typename W>
    requires std::derived_from<W, MutableWrapper<typename W::Wrapped>>
    && std::equality_comparable<typename W::Wrapped>
bool operator==(const W& left, const W& right)
{
    return left.get() == right.get();
}

}
