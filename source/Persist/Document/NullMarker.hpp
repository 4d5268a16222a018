#pragma once

#include "Platform/Foundation/KeyedCoding.hpp"

#include <optional>
#include <string_view>

namespace persist::document {

// Property lists have no null: the document files write the string "$null" for an
// optional value that is required to be present as a key, and read it back as none.
inline constexpr std::string_view nullMarker = "$null";

void encodeNil(platform::foundation::KeyedEncoder& keyed, std::string_view key);
// True for "$null"; false for any other value; keyNotFound when the key is missing.
bool decodeNil(const platform::foundation::KeyedDecoder& keyed, std::string_view key);

// The value, or "$null" when there is none.
template<typename T>
void encodeOrNil(platform::foundation::KeyedEncoder& keyed, std::string_view key, const std::optional<T>& value)
{
    if (value)
        keyed.encode(key, *value);
    else
        encodeNil(keyed, key);
}

// The key is required; "$null" reads as none.
template<typename T>
std::optional<T> decodeOrNil(const platform::foundation::KeyedDecoder& keyed, std::string_view key)
{
    if (decodeNil(keyed, key))
        return std::nullopt;
    return keyed.decode<T>(key);
}

}
