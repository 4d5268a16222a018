#include "Platform/Foundation/KeyedCoding.hpp"

namespace platform::foundation {

namespace {

[[noreturn]] void refuseEncoding(const CodingPath& path, std::string_view what)
{
    throw EncodingError(path, "This format cannot hold " + std::string(what) + ".");
}

[[noreturn]] void refuseDecoding(const CodingPath& path, std::string_view what)
{
    throw DecodingError::typeMismatch(path, what, "a format without that type");
}

}

void SingleValueEncoder::encodeData(const PropertyList::Data&) { refuseEncoding(codingPath(), "data"); }
void SingleValueEncoder::encodeDate(PropertyList::Date) { refuseEncoding(codingPath(), "dates"); }
void KeyedEncoder::encodeData(std::string_view key, const PropertyList::Data&) { refuseEncoding(detail::appending(codingPath(), key), "data"); }
void KeyedEncoder::encodeDate(std::string_view key, PropertyList::Date) { refuseEncoding(detail::appending(codingPath(), key), "dates"); }
void UnkeyedEncoder::encodeData(const PropertyList::Data&) { refuseEncoding(codingPath(), "data"); }
void UnkeyedEncoder::encodeDate(PropertyList::Date) { refuseEncoding(codingPath(), "dates"); }

PropertyList::Data SingleValueDecoder::decodeData() const { refuseDecoding(codingPath(), "Data"); }
PropertyList::Date SingleValueDecoder::decodeDate() const { refuseDecoding(codingPath(), "Date"); }
PropertyList::Data KeyedDecoder::decodeData(std::string_view key) const { refuseDecoding(detail::appending(codingPath(), key), "Data"); }
PropertyList::Date KeyedDecoder::decodeDate(std::string_view key) const { refuseDecoding(detail::appending(codingPath(), key), "Date"); }
PropertyList::Data UnkeyedDecoder::decodeData() { refuseDecoding(codingPath(), "Data"); }
PropertyList::Date UnkeyedDecoder::decodeDate() { refuseDecoding(codingPath(), "Date"); }

}
