#include "Tavro/Tavro/Tavro.Log.hpp"

#include "Internal/Log/Logger.hpp"
#include "Media/Media.hpp"
#include "Vistrel/Vistrel.hpp"

#include <memory>

namespace tavro {

namespace {

// One adapter serves both libraries. Each message builder is handed on unevaluated,
// so a line that is not written is never built.
class LibraryLogger final : public media::Logger, public vistrel::Logger {
public:
    explicit LibraryLogger(std::shared_ptr<internal::Logger> logger)
        : m_logger(std::move(logger))
    {
    }

    const std::shared_ptr<internal::Logger>& logger() const { return m_logger; }

    void logDebug(const media::LogMessage& message) override { m_logger->logDebug(message); }
    void logInfo(const media::LogMessage& message) override { m_logger->logInfo(message); }
    void logEvent(const media::LogMessage& message) override { m_logger->logEvent(message); }
    void logWarning(const media::LogMessage& message) override { m_logger->logWarning(message); }
    void logError(const media::LogMessage& message) override { m_logger->logError(message); }

private:
    std::shared_ptr<internal::Logger> m_logger;
};

}

void Logger::setUp()
{
    auto const logger = internal::Logger::defaultInstance();
    auto adapter = std::dynamic_pointer_cast<LibraryLogger>(media::Media::logger());
    if (!adapter || adapter->logger() != logger)
        adapter = std::make_shared<LibraryLogger>(logger);
    media::Media::setLogger(adapter);
    vistrel::Vistrel::setLogger(adapter);
}

}
