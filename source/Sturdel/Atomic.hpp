#pragma once

#include "Sturdel/Lock.hpp"
#include "Sturdel/Wrapper.hpp"

#include <memory>
#include <utility>

namespace sturdel {

// One value behind a Lock, either a lock of its own or one shared with the other
// cells of a Synchronized record, so that a transition over several cells is one
// critical section. Usable from any thread.
//
// Inside a critical section of its lock, use `unwrapped()` only: every other
// accessor takes the (non-recursive) lock itself.
template<typename Value>
class Atomic final : public MutableWrapper<Value> {
public:
    explicit Atomic(Value value = Value(), std::shared_ptr<Lock> lock = nullptr)
        : m_lock(lock ? std::move(lock) : Lock::make())
        , m_unwrapped(std::move(value))
    {
    }

    static std::shared_ptr<Atomic> make(Value value = Value(), std::shared_ptr<Lock> lock = nullptr)
    {
        return std::make_shared<Atomic>(std::move(value), std::move(lock));
    }

    Atomic(const Atomic&) = delete;
    Atomic& operator=(const Atomic&) = delete;

    const std::shared_ptr<Lock>& lock() const { return m_lock; }

    // No locking at all: only for code that already holds `lock()`.
    Value& unwrapped() { return m_unwrapped; }
    const Value& unwrapped() const { return m_unwrapped; }

    Value get() const override
    {
        return m_lock->locked([&] { return m_unwrapped; });
    }

    void set(Value value) override
    {
        // The replaced value dies after the lock is released: its destructor may
        // call code that takes the same lock.
        [[maybe_unused]] Value old = swap(std::move(value));
    }

    // Stores `value` and returns the value it replaced, in one critical section.
    Value swap(Value value)
    {
        return m_lock->locked([&] {
            Value old = std::move(m_unwrapped);
            m_unwrapped = std::move(value);
            return old;
        });
    }

    // Runs `block(Value&)` under the lock and returns its result. When the block
    // throws, the changes it made before stay and the lock is released.
    template<typename Block>
    auto update(Block&& block)
    {
        return m_lock->locked([&] { return std::forward<Block>(block)(m_unwrapped); });
    }

private:
    std::shared_ptr<Lock> m_lock;
    Value m_unwrapped;
};

}
