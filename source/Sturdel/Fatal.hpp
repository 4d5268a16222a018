#pragma once

#include <string_view>

namespace sturdel {

// A programming error the system cannot continue from: writes the sentence to
// stderr as one line and aborts. Death tests match the sentence.
[[noreturn]] void fatal(std::string_view sentence);

}
