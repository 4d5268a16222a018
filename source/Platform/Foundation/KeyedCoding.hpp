#pragma once

#include "Platform/Foundation/KeyedCodingError.hpp"
#include "Platform/Foundation/PropertyList.hpp"

#include <charconv>
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform::foundation {

// Coding of value types through a format-neutral interface: a value writes itself as
// a keyed record (keys equal to its field names), a list, or a single value, and
// reads itself back the same way. The property-list coders implement it; so may any
// other format (JSON) without the value types knowing.
//
// A value type takes part through members
//     void encode(Encoder&) const;
//     static T decode(Decoder&);
// or, for a type whose definition lives elsewhere, by specialising `Coding<T>`.
//
// Coders are used by one thread at a time; none of these objects is locked.

class Encoder;
class Decoder;

template<typename T>
struct Coding {
    static void encode(Encoder& encoder, const T& value) { value.encode(encoder); }
    static T decode(Decoder& decoder) { return T::decode(decoder); }
};

namespace detail {

template<typename T>
inline constexpr bool isCodingInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

template<typename T>
struct IsVector : std::false_type { };
template<typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type { };

template<typename T>
inline constexpr bool isList = IsVector<T>::value && !std::is_same_v<T, PropertyList::Data>;

template<typename T>
inline constexpr bool isText = std::is_convertible_v<const T&, std::string_view>;

template<typename T>
std::string_view typeName()
{
    if constexpr (std::is_same_v<T, bool>)
        return "Bool";
    else if constexpr (isCodingInteger<T>)
        return std::is_signed_v<T> ? "a signed integer" : "an unsigned integer";
    else if constexpr (std::is_floating_point_v<T>)
        return "Double";
    else if constexpr (isText<T>)
        return "String";
    else if constexpr (std::is_same_v<T, PropertyList::Data>)
        return "Data";
    else if constexpr (std::is_same_v<T, PropertyList::Date>)
        return "Date";
    else
        return "a value";
}

// An integer read as int64 narrowed to the type asked for; out of range is corrupt data.
template<typename T>
T narrowInteger(std::int64_t value, const CodingPath& path)
{
    if constexpr (std::is_same_v<T, std::int64_t>) {
        return value;
    } else {
        if (!std::in_range<T>(value)) {
            char digits[24];
            auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
            throw DecodingError::dataCorrupted(path, "Parsed number <" + std::string(digits, end) + "> does not fit in the integer type.");
        }
        return static_cast<T>(value);
    }
}

// The wider unsigned values cannot be stored as a signed 64-bit integer.
template<typename T>
std::int64_t widenInteger(T value, const CodingPath& path)
{
    if (!std::in_range<std::int64_t>(value))
        throw EncodingError(path, "Unsigned integer is too large for a signed 64-bit integer.");
    return static_cast<std::int64_t>(value);
}

inline CodingPath appending(CodingPath path, std::string_view component)
{
    path.emplace_back(component);
    return path;
}

}

class SingleValueEncoder {
public:
    virtual ~SingleValueEncoder() = default;
    virtual const CodingPath& codingPath() const = 0;

    virtual void encodeBool(bool value) = 0;
    virtual void encodeInteger(std::int64_t value) = 0;
    virtual void encodeDouble(double value) = 0;
    virtual void encodeString(std::string_view value) = 0;
    // Formats without bytes or dates refuse them unless they override these.
    virtual void encodeData(const PropertyList::Data& value);
    virtual void encodeDate(PropertyList::Date value);

    template<typename T>
    void encode(const T& value);
};

class KeyedEncoder {
public:
    virtual ~KeyedEncoder() = default;
    virtual const CodingPath& codingPath() const = 0;

    // Writing a key again replaces its value; keys keep the order of their first write.
    virtual void encodeBool(std::string_view key, bool value) = 0;
    virtual void encodeInteger(std::string_view key, std::int64_t value) = 0;
    virtual void encodeDouble(std::string_view key, double value) = 0;
    virtual void encodeString(std::string_view key, std::string_view value) = 0;
    virtual void encodeData(std::string_view key, const PropertyList::Data& value);
    virtual void encodeDate(std::string_view key, PropertyList::Date value);
    // Writes the value that `body` writes to the encoder it is given under `key`.
    virtual void encodeNested(std::string_view key, const std::function<void(Encoder&)>& body) = 0;

    template<typename T>
    void encode(std::string_view key, const T& value);
    // Leaves the key out when the value is absent.
    template<typename T>
    void encodeIfPresent(std::string_view key, const std::optional<T>& value)
    {
        if (value)
            encode(key, *value);
    }
};

class UnkeyedEncoder {
public:
    virtual ~UnkeyedEncoder() = default;
    virtual const CodingPath& codingPath() const = 0;
    virtual std::size_t count() const = 0;

    virtual void encodeBool(bool value) = 0;
    virtual void encodeInteger(std::int64_t value) = 0;
    virtual void encodeDouble(double value) = 0;
    virtual void encodeString(std::string_view value) = 0;
    virtual void encodeData(const PropertyList::Data& value);
    virtual void encodeDate(PropertyList::Date value);
    virtual void encodeNested(const std::function<void(Encoder&)>& body) = 0;

    template<typename T>
    void encode(const T& value);
};

// The place one value is written to. A value picks exactly one shape; asking for
// the same shape again returns the same container.
class Encoder {
public:
    virtual ~Encoder() = default;
    virtual const CodingPath& codingPath() const = 0;
    virtual KeyedEncoder& keyed() = 0;
    virtual UnkeyedEncoder& unkeyed() = 0;
    virtual SingleValueEncoder& singleValue() = 0;

    template<typename T>
    void encode(const T& value) { singleValue().encode(value); }
};

class SingleValueDecoder {
public:
    virtual ~SingleValueDecoder() = default;
    virtual const CodingPath& codingPath() const = 0;

    virtual bool decodeBool() const = 0;
    virtual std::int64_t decodeInteger() const = 0;
    virtual double decodeDouble() const = 0;
    virtual std::string decodeString() const = 0;
    virtual PropertyList::Data decodeData() const;
    virtual PropertyList::Date decodeDate() const;

    template<typename T>
    T decode() const;
};

class KeyedDecoder {
public:
    virtual ~KeyedDecoder() = default;
    virtual const CodingPath& codingPath() const = 0;
    virtual bool contains(std::string_view key) const = 0;
    virtual std::vector<std::string> allKeys() const = 0;

    // Each throws keyNotFound for a missing key and typeMismatch for a value of another type.
    virtual bool decodeBool(std::string_view key) const = 0;
    virtual std::int64_t decodeInteger(std::string_view key) const = 0;
    virtual double decodeDouble(std::string_view key) const = 0;
    virtual std::string decodeString(std::string_view key) const = 0;
    virtual PropertyList::Data decodeData(std::string_view key) const;
    virtual PropertyList::Date decodeDate(std::string_view key) const;
    // Hands `body` the decoder of the value under `key`.
    virtual void decodeNested(std::string_view key, const std::function<void(Decoder&)>& body) const = 0;

    template<typename T>
    T decode(std::string_view key) const;
    // Absent when the key is missing; a present value of another type still throws.
    template<typename T>
    std::optional<T> decodeIfPresent(std::string_view key) const
    {
        if (!contains(key))
            return std::nullopt;
        return decode<T>(key);
    }
};

class UnkeyedDecoder {
public:
    virtual ~UnkeyedDecoder() = default;
    virtual const CodingPath& codingPath() const = 0;
    virtual std::size_t count() const = 0;
    virtual std::size_t currentIndex() const = 0;
    bool isAtEnd() const { return currentIndex() >= count(); }

    // Each reads the next value; valueNotFound past the end.
    virtual bool decodeBool() = 0;
    virtual std::int64_t decodeInteger() = 0;
    virtual double decodeDouble() = 0;
    virtual std::string decodeString() = 0;
    virtual PropertyList::Data decodeData();
    virtual PropertyList::Date decodeDate();
    virtual void decodeNested(const std::function<void(Decoder&)>& body) = 0;

    template<typename T>
    T decode();
};

// The place one value is read from. Asking for a shape the stored value does not
// have throws typeMismatch.
class Decoder {
public:
    virtual ~Decoder() = default;
    virtual const CodingPath& codingPath() const = 0;
    virtual const KeyedDecoder& keyed() = 0;
    virtual UnkeyedDecoder& unkeyed() = 0;
    virtual const SingleValueDecoder& singleValue() = 0;

    template<typename T>
    T decode() { return singleValue().decode<T>(); }
};

// MARK: Dispatch of the templates over the primitive operations

template<typename T>
void SingleValueEncoder::encode(const T& value)
{
    if constexpr (std::is_same_v<T, bool>)
        encodeBool(value);
    else if constexpr (detail::isCodingInteger<T>)
        encodeInteger(detail::widenInteger(value, codingPath()));
    else if constexpr (std::is_floating_point_v<T>)
        encodeDouble(static_cast<double>(value));
    else if constexpr (detail::isText<T>)
        encodeString(std::string_view(value));
    else if constexpr (std::is_same_v<T, PropertyList::Data>)
        encodeData(value);
    else if constexpr (std::is_same_v<T, PropertyList::Date>)
        encodeDate(value);
    else
        static_assert(!sizeof(T), "a single value is a Boolean, number, text, data or date");
}

template<typename T>
void KeyedEncoder::encode(std::string_view key, const T& value)
{
    if constexpr (std::is_same_v<T, bool>) {
        encodeBool(key, value);
    } else if constexpr (detail::isCodingInteger<T>) {
        encodeInteger(key, detail::widenInteger(value, detail::appending(codingPath(), key)));
    } else if constexpr (std::is_floating_point_v<T>) {
        encodeDouble(key, static_cast<double>(value));
    } else if constexpr (detail::isText<T>) {
        encodeString(key, std::string_view(value));
    } else if constexpr (std::is_same_v<T, PropertyList::Data>) {
        encodeData(key, value);
    } else if constexpr (std::is_same_v<T, PropertyList::Date>) {
        encodeDate(key, value);
    } else if constexpr (detail::isList<T>) {
        encodeNested(key, [&](Encoder& encoder) {
            auto& list = encoder.unkeyed();
            for (auto& element : value)
                list.encode(element);
        });
    } else {
        encodeNested(key, [&](Encoder& encoder) { Coding<T>::encode(encoder, value); });
    }
}

template<typename T>
void UnkeyedEncoder::encode(const T& value)
{
    if constexpr (std::is_same_v<T, bool>) {
        encodeBool(value);
    } else if constexpr (detail::isCodingInteger<T>) {
        encodeInteger(detail::widenInteger(value, codingPath()));
    } else if constexpr (std::is_floating_point_v<T>) {
        encodeDouble(static_cast<double>(value));
    } else if constexpr (detail::isText<T>) {
        encodeString(std::string_view(value));
    } else if constexpr (std::is_same_v<T, PropertyList::Data>) {
        encodeData(value);
    } else if constexpr (std::is_same_v<T, PropertyList::Date>) {
        encodeDate(value);
    } else if constexpr (detail::isList<T>) {
        encodeNested([&](Encoder& encoder) {
            auto& list = encoder.unkeyed();
            for (auto& element : value)
                list.encode(element);
        });
    } else {
        encodeNested([&](Encoder& encoder) { Coding<T>::encode(encoder, value); });
    }
}

template<typename T>
T SingleValueDecoder::decode() const
{
    if constexpr (std::is_same_v<T, bool>)
        return decodeBool();
    else if constexpr (detail::isCodingInteger<T>)
        return detail::narrowInteger<T>(decodeInteger(), codingPath());
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(decodeDouble());
    else if constexpr (std::is_same_v<T, std::string>)
        return decodeString();
    else if constexpr (std::is_same_v<T, PropertyList::Data>)
        return decodeData();
    else if constexpr (std::is_same_v<T, PropertyList::Date>)
        return decodeDate();
    else
        static_assert(!sizeof(T), "a single value is a Boolean, number, text, data or date");
}

template<typename T>
T KeyedDecoder::decode(std::string_view key) const
{
    if constexpr (std::is_same_v<T, bool>) {
        return decodeBool(key);
    } else if constexpr (detail::isCodingInteger<T>) {
        return detail::narrowInteger<T>(decodeInteger(key), detail::appending(codingPath(), key));
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(decodeDouble(key));
    } else if constexpr (std::is_same_v<T, std::string>) {
        return decodeString(key);
    } else if constexpr (std::is_same_v<T, PropertyList::Data>) {
        return decodeData(key);
    } else if constexpr (std::is_same_v<T, PropertyList::Date>) {
        return decodeDate(key);
    } else if constexpr (detail::isList<T>) {
        std::optional<T> result;
        decodeNested(key, [&](Decoder& decoder) {
            auto& list = decoder.unkeyed();
            T elements;
            elements.reserve(list.count());
            while (!list.isAtEnd())
                elements.push_back(list.template decode<typename T::value_type>());
            result.emplace(std::move(elements));
        });
        return std::move(*result);
    } else {
        std::optional<T> result;
        decodeNested(key, [&](Decoder& decoder) { result.emplace(Coding<T>::decode(decoder)); });
        return std::move(*result);
    }
}

template<typename T>
T UnkeyedDecoder::decode()
{
    if constexpr (std::is_same_v<T, bool>) {
        return decodeBool();
    } else if constexpr (detail::isCodingInteger<T>) {
        auto path = detail::appending(codingPath(), "Index " + std::to_string(currentIndex()));
        return detail::narrowInteger<T>(decodeInteger(), path);
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(decodeDouble());
    } else if constexpr (std::is_same_v<T, std::string>) {
        return decodeString();
    } else if constexpr (std::is_same_v<T, PropertyList::Data>) {
        return decodeData();
    } else if constexpr (std::is_same_v<T, PropertyList::Date>) {
        return decodeDate();
    } else if constexpr (detail::isList<T>) {
        std::optional<T> result;
        decodeNested([&](Decoder& decoder) {
            auto& list = decoder.unkeyed();
            T elements;
            while (!list.isAtEnd())
                elements.push_back(list.template decode<typename T::value_type>());
            result.emplace(std::move(elements));
        });
        return std::move(*result);
    } else {
        std::optional<T> result;
        decodeNested([&](Decoder& decoder) { result.emplace(Coding<T>::decode(decoder)); });
        return std::move(*result);
    }
}

// MARK: Whole values

// Writes any codable value (a primitive, a vector, or a type with Coding) into `encoder`.
template<typename T>
void encodeValue(Encoder& encoder, const T& value)
{
    if constexpr (std::is_same_v<T, bool> || detail::isCodingInteger<T> || std::is_floating_point_v<T> || detail::isText<T>
        || std::is_same_v<T, PropertyList::Data> || std::is_same_v<T, PropertyList::Date>) {
        encoder.singleValue().encode(value);
    } else if constexpr (detail::isList<T>) {
        auto& list = encoder.unkeyed();
        for (auto& element : value)
            list.encode(element);
    } else {
        Coding<T>::encode(encoder, value);
    }
}

// Reads any codable value from `decoder`.
template<typename T>
T decodeValue(Decoder& decoder)
{
    if constexpr (std::is_same_v<T, bool> || detail::isCodingInteger<T> || std::is_floating_point_v<T> || std::is_same_v<T, std::string>
        || std::is_same_v<T, PropertyList::Data> || std::is_same_v<T, PropertyList::Date>) {
        return decoder.singleValue().template decode<T>();
    } else if constexpr (detail::isList<T>) {
        auto& list = decoder.unkeyed();
        T elements;
        while (!list.isAtEnd())
            elements.push_back(list.template decode<typename T::value_type>());
        return elements;
    } else {
        return Coding<T>::decode(decoder);
    }
}

}
