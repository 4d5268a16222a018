#pragma once

#include <string>
#include <string_view>

namespace petrin {

// UTF-8 text with its first user-perceived character (grapheme cluster) lower- or
// upper-cased by the full Unicode mapping ("ß" upper-cases to "SS") and the rest
// unchanged; empty text stays empty.
std::string lowercasedFirst(std::string_view text);
std::string uppercasedFirst(std::string_view text);

}
