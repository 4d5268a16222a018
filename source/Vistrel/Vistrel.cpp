#include "Vistrel/Vistrel.hpp"

#include "Platform/Foundation/SystemLog.hpp"
#include "Sturdel/Atomic.hpp"

namespace vistrel {

namespace {

sturdel::Atomic<std::shared_ptr<Logger>>& loggerCell()
{
    // Never destroyed: capture threads may still log while the process exits.
    static auto* cell = new sturdel::Atomic<std::shared_ptr<Logger>>();
    return *cell;
}

}

std::shared_ptr<Logger> Vistrel::logger()
{
    return loggerCell().get();
}

void Vistrel::setLogger(std::shared_ptr<Logger> logger)
{
    loggerCell().set(std::move(logger));
}

void logDebug(const LogMessage& message)
{
    if (auto logger = Vistrel::logger())
        logger->logDebug(message);
}

void logInfo(const LogMessage& message)
{
    if (auto logger = Vistrel::logger())
        logger->logInfo(message);
}

void logEvent(const LogMessage& message)
{
    if (auto logger = Vistrel::logger())
        logger->logEvent(message);
}

void logError(const LogMessage& message)
{
    if (auto logger = Vistrel::logger())
        logger->logError(message);
    else
        platform::foundation::systemLog(message());
}

}
