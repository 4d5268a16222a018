#pragma once

#include "Platform/Foundation/KeyedCoding.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"

#include <functional>

namespace platform::foundation {

// Encodes codable values as property lists: a keyed record becomes a dictionary
// whose keys are in the order the record wrote them, a list an array, a single value
// the matching scalar. A keyed record that writes nothing is an empty dictionary.
// One encoder may be used from one thread at a time; it holds only its format.
class PropertyListEncoder {
public:
    using Format = PropertyListSerialization::Format;

    Format outputFormat = Format::binary;

    template<typename T>
    std::vector<std::uint8_t> encode(const T& value) const
    {
        return PropertyListSerialization::data(encodeToValue(value), outputFormat);
    }

    template<typename T>
    PropertyList encodeToValue(const T& value) const
    {
        return encodeWith([&](Encoder& encoder) { encodeValue(encoder, value); });
    }

    // The property list that `body` writes to the top-level encoder. Throws
    // EncodingError when `body` writes nothing or mixes shapes in one value.
    static PropertyList encodeWith(const std::function<void(Encoder&)>& body);
};

}
