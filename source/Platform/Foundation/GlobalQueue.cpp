#include "Platform/Foundation/GlobalQueue.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace platform::foundation {

namespace {

struct Class {
    const char* name;
    int niceness;
};

Class describe(QualityOfService quality)
{
    switch (quality) {
    case QualityOfService::userInteractive:
        return {"user-interactive", 0};
    case QualityOfService::userInitiated:
        return {"user-initiated", 0};
    case QualityOfService::utility:
        return {"utility", 5};
    case QualityOfService::background:
        return {"background", 10};
    case QualityOfService::defaultClass:
        break;
    }
    return {"default", 0};
}

std::shared_ptr<SerialQueue> makeQueue(QualityOfService quality)
{
    const auto [name, niceness] = describe(quality);
    const std::string label = std::string("tavro.global.") + name;
    auto pool = ThreadPool::make(1, label);
    if (niceness != 0) {
        // The pool's one thread takes this first: it lowers its own priority below the
        // one it started with, so a program started under `nice` keeps the order.
        pool->post([niceness = niceness] {
            const auto thread = static_cast<id_t>(syscall(SYS_gettid));
            errno = 0;
            const int current = getpriority(PRIO_PROCESS, thread);
            if (errno == 0)
                setpriority(PRIO_PROCESS, thread, std::min(current + niceness, 19));
        });
    }
    return SerialQueue::make(label, std::move(pool));
}

}

std::shared_ptr<SerialQueue> globalQueue(QualityOfService quality)
{
    static const auto userInteractive = makeQueue(QualityOfService::userInteractive);
    static const auto userInitiated = makeQueue(QualityOfService::userInitiated);
    static const auto utility = makeQueue(QualityOfService::utility);
    static const auto background = makeQueue(QualityOfService::background);
    static const auto standard = makeQueue(QualityOfService::defaultClass);
    switch (quality) {
    case QualityOfService::userInteractive:
        return userInteractive;
    case QualityOfService::userInitiated:
        return userInitiated;
    case QualityOfService::utility:
        return utility;
    case QualityOfService::background:
        return background;
    case QualityOfService::defaultClass:
        break;
    }
    return standard;
}

}
