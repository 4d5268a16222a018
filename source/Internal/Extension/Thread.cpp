#include "Internal/Extension/Thread.hpp"

#include "Internal/Log/Logger.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Sturdel/Fatal.hpp"

#include <algorithm>
#include <string>

namespace internal {

void assertMainThread(const char* file, unsigned line)
{
    if (platform::foundation::MainQueue::isMainThread())
        return;
    std::string message = "Code at ";
    message.append(file ? file : "");
    message.push_back(':');
    message.append(std::to_string(line));
    message.append(" must run on main thread!");
    sturdel::fatal(message);
}

void mainly(std::function<void()> block)
{
    if (platform::foundation::MainQueue::isMainThread()) {
        block();
        return;
    }
    platform::foundation::MainQueue::async(std::move(block));
}

std::int64_t processorCount()
{
    // The processors this process may run on (its affinity), not all the machine has.
    return processorCount(platform::foundation::availableProcessorCount());
}

std::int64_t processorCount(std::int64_t reported)
{
    if (reported <= 0) {
        Logger::defaultInstance()->logError(
            [&] { return "Processor count returned invalid value: " + std::to_string(reported); });
    }
    return std::max<std::int64_t>(1, reported);
}

}
