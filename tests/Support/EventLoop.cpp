#include "EventLoop.hpp" // same folder: the library itself does not see tests/ as a root

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace support {

namespace {

// Objects given to `deleteLater` outside a running loop wait for a loop level
// that pumping alone never reaches; the pump is at the test's top level, where
// deleting them is safe.
void deleteDeferred()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}

QCoreApplication& EventLoop::application()
{
    if (auto existing = QCoreApplication::instance())
        return *existing;
    if (static_cast<pid_t>(syscall(SYS_gettid)) != getpid()) {
        std::fputs("EventLoop::application() must first be called on the main thread.\n", stderr);
        std::abort();
    }
    // Qt keeps references to argc and argv for the application's lifetime.
    static int argc = 1;
    static char name[] = "tavro-tests";
    static char* argv[] = { name, nullptr };
    // Never destroyed: blocks and timers may refer to it until the process exits.
    static auto* application = new QCoreApplication(argc, argv);
    return *application;
}

bool EventLoop::pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    application();
    auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        deleteDeferred();
        if (condition())
            return true;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return condition();
        // Sleeps until an event arrives (posted block, timer, socket) or 5 ms pass,
        // so the condition is also polled for changes made by other threads.
        auto wait = std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now),
                             std::chrono::milliseconds(5));
        QTimer wake;
        wake.setTimerType(Qt::PreciseTimer);
        wake.setSingleShot(true);
        wake.start(wait.count() > 0 ? wait : std::chrono::milliseconds(1));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void EventLoop::processPending()
{
    application();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    deleteDeferred();
}

bool pumpUntil(std::function<bool()> condition, std::chrono::milliseconds bound)
{
    return EventLoop::pumpUntil(condition, bound);
}

}
