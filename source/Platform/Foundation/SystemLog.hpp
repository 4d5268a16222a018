#pragma once

#include <string_view>

namespace platform::foundation {

// Writes `text` to stderr as one whole line (one write call), so lines of
// several threads never interleave. The text is data, never a format.
void systemLog(std::string_view text);

}
