#pragma once

#include "Sturdel/Lock.hpp"
#include "Sturdel/Wrapper.hpp"

#include <memory>
#include <utility>

namespace sturdel {

// One weak object reference behind a Lock (its own or a shared one). Reads give a
// strong reference, or null once the object is gone. Usable from any thread.
template<typename Object>
class WeakAtomic final : public MutableWrapper<std::shared_ptr<Object>> {
public:
    explicit WeakAtomic(const std::shared_ptr<Object>& object = nullptr, std::shared_ptr<Lock> lock = nullptr)
        : m_lock(lock ? std::move(lock) : Lock::make())
        , m_unwrapped(object)
    {
    }

    static std::shared_ptr<WeakAtomic> make(const std::shared_ptr<Object>& object = nullptr,
        std::shared_ptr<Lock> lock = nullptr)
    {
        return std::make_shared<WeakAtomic>(object, std::move(lock));
    }

    WeakAtomic(const WeakAtomic&) = delete;
    WeakAtomic& operator=(const WeakAtomic&) = delete;

    const std::shared_ptr<Lock>& lock() const { return m_lock; }

    // No locking at all: only for code that already holds `lock()`.
    std::weak_ptr<Object>& unwrapped() { return m_unwrapped; }
    const std::weak_ptr<Object>& unwrapped() const { return m_unwrapped; }

    std::shared_ptr<Object> get() const override
    {
        return m_lock->locked([&] { return m_unwrapped.lock(); });
    }

    void set(std::shared_ptr<Object> object) override
    {
        m_lock->locked([&] { m_unwrapped = object; });
    }

    // Stores `object` weakly and returns the previous reference, strong or null.
    std::shared_ptr<Object> swap(const std::shared_ptr<Object>& object)
    {
        return m_lock->locked([&] {
            std::shared_ptr<Object> old = m_unwrapped.lock();
            m_unwrapped = object;
            return old;
        });
    }

    // Runs `block(std::shared_ptr<Object>&)` under the lock on a strong copy and
    // stores whatever the copy holds afterwards back weakly, also when it throws.
    template<typename Block>
    auto update(Block&& block)
    {
        // Declared outside the critical section so that the last strong reference,
        // should it be this one, dies with the lock released.
        std::shared_ptr<Object> strong;
        return m_lock->locked([&] {
            strong = m_unwrapped.lock();
            struct StoreBack {
                std::weak_ptr<Object>& target;
                std::shared_ptr<Object>& source;
                ~StoreBack() { target = source; }
            } storeBack { m_unwrapped, strong };
            return std::forward<Block>(block)(strong);
        });
    }

private:
    std::shared_ptr<Lock> m_lock;
    std::weak_ptr<Object> m_unwrapped;
};

}
