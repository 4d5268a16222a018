#pragma once

#include <memory>
#include <utility>

namespace sturdel {

// The one mutual-exclusion lock of the system. Usable from any thread; the thread
// that acquired it releases it. Non-recursive unless made recursive.
//
// The flag idiom: `lock()` returns a flag recording that the lock was taken, the
// value form of `unlock(flag)` releases only while the flag is set, and the in-out
// form `unlock(&flag)` also clears it. A method takes the lock, registers an exit
// release (`Lock::Release`), and may release early before it calls out; the exit
// release then has nothing left to do.
class Lock {
public:
    static std::shared_ptr<Lock> make(bool isRecursive = false);
    explicit Lock(bool isRecursive = false);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    bool isRecursive() const { return m_isRecursive; }

    // Acquires (blocking) only when `flag` is true; returns `flag`.
    bool lock(bool flag = true);
    // Value form: releases only when `flag` is true; returns `flag`.
    bool unlock(bool flag);
    // In-out form: releases when `*flag` is true, then clears it; returns false.
    bool unlock(bool* flag);
    // One non-blocking attempt when `flag` is true; false without touching the lock otherwise.
    bool tryLock(bool flag = true);

    template<typename Block>
    decltype(auto) locked(Block&& block)
    {
        lock();
        Release release(*this, true);
        return std::forward<Block>(block)();
    }

    // For the holder: release, run the block, acquire again (also when the block throws).
    template<typename Block>
    decltype(auto) unlocked(Block&& block)
    {
        unlock(true);
        Reacquire reacquire(*this);
        return std::forward<Block>(block)();
    }

    template<typename Expression>
    decltype(auto) atomic(Expression&& expression) { return locked(std::forward<Expression>(expression)); }

    template<typename Expression>
    decltype(auto) unatomic(Expression&& expression) { return unlocked(std::forward<Expression>(expression)); }

    // While holding the lock: takes the old value out, evaluates the new one, stores it.
    template<typename Value, typename Expression>
    Value swap(Value& variable, Expression&& newValue)
    {
        return locked([&] {
            Value old = std::move(variable);
            variable = std::forward<Expression>(newValue)();
            return old;
        });
    }

    // The exit release of the flag idiom: at scope exit it releases the lock when
    // its flag is still set. `unlock()` releases early and clears the flag.
    class Release {
    public:
        Release(Lock& lock, bool flag) : m_lock(lock), m_flag(flag) { }
        ~Release() { m_lock.unlock(m_flag); }
        Release(const Release&) = delete;
        Release& operator=(const Release&) = delete;
        bool unlock() { return m_lock.unlock(&m_flag); }
        bool isHeld() const { return m_flag; }

    private:
        Lock& m_lock;
        bool m_flag;
    };

    // Takes the lock and holds it until scope exit or an early `unlock()`.
    [[nodiscard]] Release scoped() { return Release(*this, lock()); }

private:
    class Reacquire {
    public:
        explicit Reacquire(Lock& lock) : m_lock(lock) { }
        ~Reacquire() { m_lock.lock(); }
        Reacquire(const Reacquire&) = delete;
        Reacquire& operator=(const Reacquire&) = delete;

    private:
        Lock& m_lock;
    };

    class Primitive;
    class MutexPrimitive;
    class RecursiveMutexPrimitive;

    bool m_isRecursive;
    std::unique_ptr<Primitive> m_primitive;
};

}
