#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text helpers shared by the property-list readers and writers (not a public API).
namespace platform::foundation::propertylisttext {

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, ≤ U+10FFFF).
bool isValidUTF8(std::string_view text);
// UTF-16 code units of valid UTF-8 text.
std::vector<std::uint16_t> utf16(std::string_view text);
// UTF-8 of UTF-16 code units; absent for an unpaired surrogate.
std::optional<std::string> utf8(const std::vector<std::uint16_t>& units);
// Appends one scalar value as UTF-8; false (nothing appended) for a surrogate or a value past U+10FFFF.
bool appendUTF8(std::string& text, std::uint32_t scalar);

std::string base64(const std::vector<std::uint8_t>& bytes);
// Ignores whitespace; absent for any other character outside the alphabet or bad padding.
std::optional<std::vector<std::uint8_t>> fromBase64(std::string_view text);

}
