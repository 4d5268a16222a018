#pragma once

#include <QPointer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QThread;
class QTimer;

namespace platform::foundation {

// A timer on the Qt event loop of the thread that schedules it (the main thread,
// or a QThread running an event loop); the handler always runs there. It fires
// first after `delay`, then every `interval`; an interval of zero fires once and
// invalidates itself. Like a run loop, the event loop keeps the timer alive until
// it is invalidated. `invalidate` and `isValid` may be called from any thread.
class Timer {
public:
    static std::shared_ptr<Timer> schedule(std::chrono::nanoseconds delay, std::chrono::nanoseconds interval,
                                           std::function<void(Timer&)> handler);
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer();

    void invalidate();
    bool isValid() const { return m_isValid.load(std::memory_order_acquire); }
    std::chrono::nanoseconds interval() const { return m_interval; }

private:
    Timer(std::chrono::nanoseconds interval, std::function<void(Timer&)> handler);
    void fire();

    const std::chrono::nanoseconds m_interval;
    const std::function<void(Timer&)> m_handler;
    std::atomic<bool> m_isValid { true };
    bool m_hasFired = false; // only touched on the timer's thread
    // Set before the timer is handed out; owned by its thread (or the application, which may delete it first).
    QPointer<QTimer> m_timer;
    // The QTimer's thread, kept apart: another thread must not read the QTimer, which its
    // own thread may be deleting.
    QThread* m_thread = nullptr;
};

}
