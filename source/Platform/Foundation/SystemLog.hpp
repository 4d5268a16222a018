#pragma once

#include <functional>
#include <string_view>

namespace platform::foundation {

// How much a system log line matters: a complaint (the default), or information.
enum class SystemLogLevel { warning, info };

// Writes `text` to stderr as one whole line (one write call), so lines of
// several threads never interleave. The text is data, never a format.
// With a handler set, the handler takes the text instead (the application's
// logger, which gives the line its time and level). Any thread.
void systemLog(std::string_view text, SystemLogLevel level = SystemLogLevel::warning);

using SystemLogHandler = std::function<void(std::string_view text, SystemLogLevel level)>;
// None writes to stderr again.
void setSystemLogHandler(SystemLogHandler handler);

}
