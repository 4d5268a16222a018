#pragma once

#include "Platform/Foundation/KeyedCoding.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"

#include <functional>
#include <optional>
#include <span>

namespace platform::foundation {

// Decodes codable values from property lists in either form. Type rules:
// a Boolean reads only from <true/>/<false/>; an integer from an integer or from a
// real holding an integral value; a double from a real or an integer; text only from
// a string. Errors are DecodingError with the coding path of the failing value.
// Stateless; callable from any thread.
class PropertyListDecoder {
public:
    template<typename T>
    T decode(std::span<const std::uint8_t> data) const
    {
        return decodeFromValue<T>(PropertyListSerialization::fromData(data));
    }

    template<typename T>
    T decodeFromValue(const PropertyList& value) const
    {
        std::optional<T> result;
        decodeWith(value, [&](Decoder& decoder) { result.emplace(decodeValue<T>(decoder)); });
        return std::move(*result);
    }

    // Runs `body` with the top-level decoder of `value`.
    static void decodeWith(const PropertyList& value, const std::function<void(Decoder&)>& body);
};

}
