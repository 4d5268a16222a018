#pragma once

#include <functional>
#include <string_view>

namespace platform::foundation {

// Writes `text` to stderr as one whole line (one write call), so lines of
// several threads never interleave. The text is data, never a format.
// With a handler set, the handler takes the text instead (the application's
// logger, which gives the line its time and level). Any thread.
void systemLog(std::string_view text);

using SystemLogHandler = std::function<void(std::string_view text)>;
// None writes to stderr again.
void setSystemLogHandler(SystemLogHandler handler);

}
