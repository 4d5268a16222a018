#include "Platform/Foundation/SystemLog.hpp"

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>

#include <unistd.h>

namespace platform::foundation {

namespace {

std::mutex& handlerMutex()
{
    static auto* mutex = new std::mutex; // outlives every static user
    return *mutex;
}

std::shared_ptr<const SystemLogHandler>& handlerSlot()
{
    static auto* slot = new std::shared_ptr<const SystemLogHandler>;
    return *slot;
}

}

void setSystemLogHandler(SystemLogHandler handler)
{
    auto held = handler ? std::make_shared<const SystemLogHandler>(std::move(handler)) : nullptr;
    std::lock_guard guard(handlerMutex());
    handlerSlot() = std::move(held);
}

void systemLog(std::string_view text, SystemLogLevel level)
{
    std::shared_ptr<const SystemLogHandler> handler;
    {
        std::lock_guard guard(handlerMutex());
        handler = handlerSlot();
    }
    if (handler) {
        while (!text.empty() && text.back() == '\n')
            text.remove_suffix(1);
        (*handler)(text, level);
        return;
    }
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    if (line.empty() || line.back() != '\n')
        line.push_back('\n');
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

}
