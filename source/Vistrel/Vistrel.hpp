#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vistrel {

// A message made only when a logger decides to write it.
using LogMessage = std::function<std::string()>;

// Where the capture library's log lines go; the application installs an adapter
// over its own logger at launch. Implementations accept calls from any thread, and
// build a message (if at all) before the call returns: it is handed on as the
// caller's, so that a line nobody writes costs no copy, and it may refer to the
// caller's locals.
class Logger {
public:
    virtual ~Logger() = default;
    // Lines of interest while a fault is chased; a logger that keeps none drops them.
    virtual void logDebug(const LogMessage&) { }
    virtual void logInfo(const LogMessage& message) = 0;
    virtual void logEvent(const LogMessage& message) = 0;
    virtual void logError(const LogMessage& message) = 0;
};

// Module-wide settings of the capture library.
struct Vistrel {
    static std::shared_ptr<Logger> logger();
    static void setLogger(std::shared_ptr<Logger> logger);
};

// The library's log functions, callable from any thread. Without a logger, debug,
// info and event messages are dropped unbuilt; an error message is built once and
// written unchanged to the system log (it is data, never a format).
void logDebug(const LogMessage& message);
void logInfo(const LogMessage& message);
void logEvent(const LogMessage& message);
void logError(const LogMessage& message);

}
