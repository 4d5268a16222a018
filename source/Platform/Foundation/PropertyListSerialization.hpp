#pragma once

#include "Platform/Foundation/PropertyList.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

// The two file forms of a property list.
//
// binary: "bplist00" as other property-list tools write and read it (integers of
//   1, 2, 4 or 8 bytes, 8-byte reals and dates, ASCII or UTF-16 strings, shared
//   scalars written once).
// xml: Apple's plist DTD in UTF-8; reals "+infinity", "-infinity" and "nan" for the
//   values that have no digits; dates in UTC with whole seconds, which is all the
//   form can hold.
//
// Readers throw DecodingError (dataCorrupted) for anything that is not a well-formed
// document, never crash on hostile bytes, and refuse nesting deeper than
// `maximumDepth` and references that loop. Writers throw EncodingError for text that
// is not valid UTF-8; the XML writer also for text XML 1.0 cannot carry (U+0000-U+0008,
// U+000B, U+000C, U+000E-U+001F, U+FFFE, U+FFFF), which the binary form holds. Stateless; callable from any thread.
struct PropertyListSerialization {
    enum class Format { binary, xml };

    static constexpr std::size_t maximumDepth = 512;

    static std::vector<std::uint8_t> binaryData(const PropertyList& value);
    static std::string xmlText(const PropertyList& value);
    static std::vector<std::uint8_t> data(const PropertyList& value, Format format);

    static PropertyList fromBinary(std::span<const std::uint8_t> data);
    static PropertyList fromXML(std::string_view text);
    // Recognises the form by its first bytes; `format`, when given, receives it.
    static PropertyList fromData(std::span<const std::uint8_t> data, Format* format = nullptr);
};

}
