#include "Media/Media.hpp"

#include "Platform/Foundation/SystemLog.hpp"
#include "Sturdel/Atomic.hpp"

namespace media {

namespace {

sturdel::Atomic<std::shared_ptr<Logger>>& loggerCell()
{
    // Never destroyed: loops on pool threads may still log while the process exits.
    static auto* cell = new sturdel::Atomic<std::shared_ptr<Logger>>();
    return *cell;
}

}

std::shared_ptr<Logger> Media::logger()
{
    return loggerCell().get();
}

void Media::setLogger(std::shared_ptr<Logger> logger)
{
    loggerCell().set(std::move(logger));
}

void logDebug(const LogMessage& message)
{
    if (auto logger = Media::logger())
        logger->logDebug(message);
}

void logInfo(const LogMessage& message)
{
    if (auto logger = Media::logger())
        logger->logInfo(message);
}

void logWarning(const LogMessage& message)
{
    if (auto logger = Media::logger())
        logger->logWarning(message);
}

void logError(const LogMessage& message)
{
    if (auto logger = Media::logger())
        logger->logError(message);
    else
        platform::foundation::systemLog(message());
}

}
