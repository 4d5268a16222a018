#pragma once

#include <functional>
#include <memory>
#include <string>

namespace media {

// A message made only when a logger decides to write it.
using LogMessage = std::function<std::string()>;

// Where the media library's log lines go. The application installs an adapter over
// its own logger at launch. Implementations accept calls from any thread, and build
// a message (if at all) before the call returns: it is handed on as the caller's,
// so that a line nobody writes costs no copy, and it may refer to the caller's locals.
class Logger {
public:
    virtual ~Logger() = default;
    virtual void logDebug(const LogMessage& message) = 0;
    virtual void logInfo(const LogMessage& message) = 0;
    virtual void logEvent(const LogMessage& message) = 0;
    virtual void logWarning(const LogMessage& message) = 0;
    virtual void logError(const LogMessage& message) = 0;
};

// Module-wide settings of the media library. The logger cell is locked, so setting
// it while media work runs is safe (although the application sets it once, first).
struct Media {
    using Logger = media::Logger;
    static std::shared_ptr<Logger> logger();
    static void setLogger(std::shared_ptr<Logger> logger);
};

// The library's log functions, callable from any thread. With no logger installed,
// debug, info and warning messages are dropped unbuilt and an error message is built
// once and written unchanged to the system log (never read as a format).
void logDebug(const LogMessage& message);
void logInfo(const LogMessage& message);
void logWarning(const LogMessage& message);
void logError(const LogMessage& message);

}
