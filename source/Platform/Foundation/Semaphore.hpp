#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace platform::foundation {

// A counting semaphore in the manner of a dispatch semaphore: `signal` adds one
// and wakes a waiter, `wait` takes one or blocks. Any thread; the count is
// guarded by the semaphore's mutex.
class Semaphore {
public:
    static std::shared_ptr<Semaphore> make(long value = 0) { return std::make_shared<Semaphore>(value); }
    explicit Semaphore(long value = 0) : m_value(value) { }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Returns true when a waiter was woken.
    bool signal();
    void wait();
    // False when the timeout passed before a unit became available.
    bool wait(std::chrono::nanoseconds timeout);

private:
    std::mutex m_mutex;
    std::condition_variable m_available;
    long m_value;
    long m_waiters = 0;
};

}
