#include "Platform/Foundation/Semaphore.hpp"

namespace platform::foundation {

bool Semaphore::signal()
{
    // Notified under the mutex: a woken waiter may destroy the semaphore at once,
    // which is the usual end of a "signal when done" hand-off.
    std::lock_guard guard(m_mutex);
    ++m_value;
    bool wakes = m_waiters > 0;
    if (wakes)
        m_available.notify_one();
    return wakes;
}

void Semaphore::wait()
{
    std::unique_lock guard(m_mutex);
    ++m_waiters;
    m_available.wait(guard, [&] { return m_value > 0; });
    --m_waiters;
    --m_value;
}

bool Semaphore::wait(std::chrono::nanoseconds timeout)
{
    std::unique_lock guard(m_mutex);
    ++m_waiters;
    bool available = m_available.wait_for(guard, timeout, [&] { return m_value > 0; });
    --m_waiters;
    if (available)
        --m_value;
    return available;
}

}
