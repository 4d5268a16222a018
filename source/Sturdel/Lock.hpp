#pragma once

#include <pthread.h>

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

    // Each operation is the flag test and one platform call, inline: no allocation
    // and no indirection, so a Lock costs what a bare mutex costs.

    // Acquires (blocking) only when `flag` is true; returns `flag`.
    bool lock(bool flag = true)
    {
        if (flag)
            pthread_mutex_lock(m_mutex.get());
        return flag;
    }

    // Value form: releases only when `flag` is true; returns `flag`.
    bool unlock(bool flag)
    {
        if (flag)
            pthread_mutex_unlock(m_mutex.get());
        return flag;
    }

    // In-out form: releases when `*flag` is true, then clears it; returns false.
    bool unlock(bool* flag)
    {
        if (*flag) {
            pthread_mutex_unlock(m_mutex.get());
            *flag = false;
        }
        return false;
    }

    // One non-blocking attempt when `flag` is true; false without touching the lock otherwise.
    bool tryLock(bool flag = true) { return flag && pthread_mutex_trylock(m_mutex.get()) == 0; }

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

    struct MutexDeleter {
        void operator()(pthread_mutex_t* mutex) const;
    };

    bool m_isRecursive;
    // In an allocation of its own, made once at construction, so its address never
    // changes while the Lock exists. A normal mutex, or a recursive one.
    std::unique_ptr<pthread_mutex_t, MutexDeleter> m_mutex;
};

}
