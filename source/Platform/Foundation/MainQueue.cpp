#include "Platform/Foundation/MainQueue.hpp"

#include "Platform/Foundation/DelayScheduler.hpp"
#include "Platform/Foundation/SystemLog.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <sys/syscall.h>
#include <unistd.h>

namespace platform::foundation {

void MainQueue::async(std::function<void()> block)
{
    auto application = QCoreApplication::instance();
    if (!application) {
        systemLog("MainQueue: no QCoreApplication, a block was dropped.");
        return;
    }
    // Queued calls to an object of the main thread are delivered by its event
    // loop in posting order.
    QMetaObject::invokeMethod(application, std::move(block), Qt::QueuedConnection);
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
