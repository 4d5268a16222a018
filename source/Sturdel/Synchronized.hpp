#pragma once

#include "Sturdel/Lock.hpp"

#include <memory>
#include <utility>

namespace sturdel {

// Base of the private record in which a stateful class keeps its guarded fields:
// one Lock, and Atomic fields created with that lock, so that a transition that
// touches several fields is one critical section:
//
//     struct State : sturdel::Synchronized<State> {
//         sturdel::Atomic<int> count { 0, lock() };
//         sturdel::Atomic<std::string> name { {}, lock() };
//     };
//
// Inside a critical section (`atomic(...)`, or `lock()->scoped()` with an early
// `unlock()` before calling out) the fields are used through `unwrapped()` only.
template<typename Record>
class Synchronized {
public:
    explicit Synchronized(std::shared_ptr<Lock> lock = nullptr)
        : m_lock(lock ? std::move(lock) : Lock::make())
    {
    }

    const std::shared_ptr<Lock>& lock() const { return m_lock; }

    // Runs `block(Record&)` while holding the record's lock; the lock is released
    // when the block returns or throws.
    template<typename Block>
    auto atomic(Block&& block)
    {
        return m_lock->locked([&] { return std::forward<Block>(block)(static_cast<Record&>(*this)); });
    }

private:
    std::shared_ptr<Lock> m_lock;
};

}
