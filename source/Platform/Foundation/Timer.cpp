#include "Platform/Foundation/Timer.hpp"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace platform::foundation {

namespace {

// Qt timers count whole milliseconds; round up so a timer never fires early.
std::chrono::milliseconds qtDuration(std::chrono::nanoseconds duration)
{
    if (duration <= std::chrono::nanoseconds::zero())
        return std::chrono::milliseconds::zero();
    return std::chrono::ceil<std::chrono::milliseconds>(duration);
}

}

std::shared_ptr<Timer> Timer::schedule(std::chrono::nanoseconds delay, std::chrono::nanoseconds interval,
                                       std::function<void(Timer&)> handler)
{
    auto timer = std::shared_ptr<Timer>(new Timer(interval, std::move(handler)));
    // The main thread's timers go with the application: one invalidated from another
    // thread and never timing out again would otherwise outlive it.
    auto* application = QCoreApplication::instance();
    auto qtimer = new QTimer(application && application->thread() == QThread::currentThread() ? application : nullptr);
    qtimer->setTimerType(Qt::PreciseTimer);
    qtimer->setSingleShot(true);
    // The connection holds the timer until the QTimer is deleted at invalidation.
    QObject::connect(qtimer, &QTimer::timeout, qtimer, [timer] { timer->fire(); });
    timer->m_timer = qtimer;
    timer->m_thread = qtimer->thread();
    qtimer->start(qtDuration(delay));
    return timer;
}

Timer::Timer(std::chrono::nanoseconds interval, std::function<void(Timer&)> handler)
    : m_interval(std::max(interval, std::chrono::nanoseconds::zero()))
    , m_handler(std::move(handler))
{
}

Timer::~Timer() = default;

void Timer::fire()
{
    if (!m_timer)
        return;
    if (!isValid()) {
        // Invalidated from another thread, which leaves the QTimer to its own.
        m_timer->stop();
        m_timer->deleteLater();
        return;
    }
    if (!m_hasFired) {
        m_hasFired = true;
        if (m_interval > std::chrono::nanoseconds::zero()) {
            m_timer->setSingleShot(false);
            m_timer->start(std::max(qtDuration(m_interval), std::chrono::milliseconds(1)));
        }
    }
    if (m_handler)
        m_handler(*this);
    if (m_interval == std::chrono::nanoseconds::zero() && m_timer) {
        // Disposed of here even when another thread invalidated it meanwhile: a
        // fired one-shot QTimer never times out again, so nothing else would.
        m_isValid.store(false, std::memory_order_release);
        m_timer->stop();
        m_timer->deleteLater();
    }
}

void Timer::invalidate()
{
    if (!m_isValid.exchange(false, std::memory_order_acq_rel))
        return;
    // A QTimer is touched only on its own thread. From elsewhere the flag alone
    // is set: the next timeout, which the flag silences, disposes of the QTimer.
    if (QThread::currentThread() == m_thread && m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
    }
}

}
