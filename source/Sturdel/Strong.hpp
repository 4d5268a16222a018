#pragma once

#include "Sturdel/Wrapper.hpp"

#include <memory>
#include <utility>

namespace sturdel {

// A box that gives a value an identity of its own, so that it can be shared, kept
// in collections or wrapped by a Stored value. No locking: the holder decides
// which thread uses it.
template<typename Value>
class Strong final : public MutableWrapper<Value> {
public:
    explicit Strong(Value value)
        : m_wrapped(std::move(value))
    {
    }

    static std::shared_ptr<Strong> make(Value value) { return std::make_shared<Strong>(std::move(value)); }

    Value get() const override { return m_wrapped; }
    void set(Value value) override { m_wrapped = std::move(value); }

    // Changes the stored value in place.
    template<typename Change>
    void modify(Change&& change)
    {
        std::forward<Change>(change)(m_wrapped);
    }

private:
    Value m_wrapped;
};

}
