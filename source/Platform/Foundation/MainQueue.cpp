#include "Platform/Foundation/MainQueue.hpp"

#include "Platform/Foundation/DelayScheduler.hpp"
#include "Platform/Foundation/QueuedBlock.hpp"
#include "Platform/Foundation/SystemLog.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <deque>
#include <mutex>

#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace platform::foundation {

namespace {

// ThreadSanitizer cannot see the hand-over inside Qt's (uninstrumented) event
// queue, so the wake-up event's memory is published and received explicitly.
void publish([[maybe_unused]] void* address)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(address);
#endif
}

void receive([[maybe_unused]] void* address)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(address);
#endif
}

// The blocks wait in our own list under a std::mutex; the Qt event is only the
// wake-up that makes the main loop take the next one. Handing the block itself
// through Qt would hide the hand-over from ThreadSanitizer, which does not see
// Qt's internal locks.
class MainDispatcher final : public QObject {
public:
    static MainDispatcher* shared(QCoreApplication* application)
    {
        static MainDispatcher* dispatcher = [application] {
            auto made = new MainDispatcher();
            if (made->thread() != application->thread())
                made->moveToThread(application->thread());
            return made;
        }();
        return dispatcher;
    }

    void enqueue(std::function<void()> block)
    {
        {
            std::lock_guard guard(m_mutex);
            m_blocks.push_back(std::move(block));
        }
        auto wake = new QEvent(wakeType());
        publish(wake);
        QCoreApplication::postEvent(this, wake);
    }

protected:
    bool event(QEvent* event) override
    {
        receive(event);
        if (event->type() != wakeType())
            return QObject::event(event);
        std::function<void()> block;
        {
            std::lock_guard guard(m_mutex);
            if (m_blocks.empty())
                return true;
            block = std::move(m_blocks.front());
            m_blocks.pop_front();
        }
        runQueuedBlock("main queue", block);
        return true;
    }

private:
    static QEvent::Type wakeType()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_blocks;
};

}

void MainQueue::async(std::function<void()> block)
{
    auto application = QCoreApplication::instance();
    if (!application) {
        systemLog("MainQueue: no QCoreApplication, a block was dropped.");
        return;
    }
    MainDispatcher::shared(application)->enqueue(std::move(block));
}

void MainQueue::asyncAfter(std::chrono::nanoseconds delay, std::function<void()> block)
{
    DelayScheduler::shared().schedule(delay, [block = std::move(block)]() mutable { async(std::move(block)); });
}

bool MainQueue::isMainThread()
{
    if (auto application = QCoreApplication::instance())
        return QThread::currentThread() == application->thread();
    // Before the application exists the main thread is the process's first one.
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

}
