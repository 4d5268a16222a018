#pragma once

#include <string>
#include <string_view>

namespace platform::foundation {

// Unicode facts about UTF-8 text, from ICU, for code that must not depend on the
// user's locale. Invalid UTF-8 sequences count as U+FFFD.

// Full lower-case mapping in the root locale ("İ" becomes "i̇", "Σ" at a word end "ς").
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// Inserts `separator` before every upper-case letter (general category Lu) that
// is neither the first character nor preceded by white space; letters keep
// their case: "startRecordingGIF" becomes "start Recording G I F".
std::string separatingUppercaseLetters(std::string_view text, std::string_view separator = " ");

}
