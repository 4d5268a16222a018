#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quillex {

// How a session's loop that found nothing to do learns that a provider became
// ready (a frame pushed, an input ended) or that it was stopped, instead of
// sleeping a fixed pause. A signal given while nobody waits is kept for the next
// wait, so one given between the loop's last look and its wait is never lost.
//
// Threads: `signal()` from any thread; `wait()` from the loop's only.
class Wakeup {
public:
    void signal()
    {
        {
            std::lock_guard guard(m_mutex);
            m_signalled = true;
        }
        m_condition.notify_one();
    }

    // Returns once signalled since the last wait (true), or after `timeout` (false).
    bool wait(std::chrono::steady_clock::duration timeout)
    {
        std::unique_lock guard(m_mutex);
        const bool signalled = m_condition.wait_for(guard, timeout, [this] { return m_signalled; });
        m_signalled = false;
        return signalled;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_signalled = false; // under m_mutex
};

}
