#include "Platform/Foundation/PropertyListDecoder.hpp"

#include <cmath>
#include <memory>

namespace platform::foundation {

namespace {

std::string_view found(const PropertyList& value)
{
    return PropertyList::kindName(value.kind());
}

bool boolValue(const PropertyList& value, const CodingPath& path)
{
    if (auto boolean = value.boolean())
        return *boolean;
    throw DecodingError::typeMismatch(path, "Bool", found(value));
}

std::int64_t integerValue(const PropertyList& value, const CodingPath& path)
{
    if (auto integer = value.integer())
        return *integer;
    if (auto real = value.real()) {
        constexpr double limit = 9223372036854775808.0;
        if (std::isfinite(*real) && std::trunc(*real) == *real && *real >= -limit && *real < limit)
            return static_cast<std::int64_t>(*real);
        throw DecodingError::dataCorrupted(path, "Parsed property-list number is not an integer.");
    }
    throw DecodingError::typeMismatch(path, "an integer", found(value));
}

double doubleValue(const PropertyList& value, const CodingPath& path)
{
    if (auto real = value.real())
        return *real;
    if (auto integer = value.integer())
        return static_cast<double>(*integer);
    throw DecodingError::typeMismatch(path, "Double", found(value));
}

std::string stringValue(const PropertyList& value, const CodingPath& path)
{
    if (auto text = value.string())
        return *text;
    throw DecodingError::typeMismatch(path, "String", found(value));
}

PropertyList::Data dataValue(const PropertyList& value, const CodingPath& path)
{
    if (auto data = value.data())
        return *data;
    throw DecodingError::typeMismatch(path, "Data", found(value));
}

PropertyList::Date dateValue(const PropertyList& value, const CodingPath& path)
{
    if (auto date = value.date())
        return *date;
    throw DecodingError::typeMismatch(path, "Date", found(value));
}

class ValueDecoder final : public Decoder, private SingleValueDecoder {
public:
    ValueDecoder(const PropertyList& value, CodingPath path) : m_value(value), m_path(std::move(path)) { }

    const CodingPath& codingPath() const override { return m_path; }

    const KeyedDecoder& keyed() override
    {
        auto dictionary = m_value.dictionary();
        if (!dictionary)
            throw DecodingError::typeMismatch(m_path, "a keyed record (dictionary)", found(m_value));
        if (!m_keyed)
            m_keyed = std::make_unique<Keyed>(m_path, *dictionary);
        return *m_keyed;
    }

    UnkeyedDecoder& unkeyed() override
    {
        auto array = m_value.array();
        if (!array)
            throw DecodingError::typeMismatch(m_path, "a list (array)", found(m_value));
        if (!m_unkeyed)
            m_unkeyed = std::make_unique<Unkeyed>(m_path, *array);
        return *m_unkeyed;
    }

    const SingleValueDecoder& singleValue() override { return *this; }

private:
    bool decodeBool() const override { return boolValue(m_value, m_path); }
    std::int64_t decodeInteger() const override { return integerValue(m_value, m_path); }
    double decodeDouble() const override { return doubleValue(m_value, m_path); }
    std::string decodeString() const override { return stringValue(m_value, m_path); }
    PropertyList::Data decodeData() const override { return dataValue(m_value, m_path); }
    PropertyList::Date decodeDate() const override { return dateValue(m_value, m_path); }

    class Keyed final : public KeyedDecoder {
    public:
        Keyed(const CodingPath& path, const PropertyList::Dictionary& dictionary) : m_path(path), m_dictionary(dictionary) { }
        const CodingPath& codingPath() const override { return m_path; }
        bool contains(std::string_view key) const override { return m_dictionary.contains(key); }
        std::vector<std::string> allKeys() const override { return m_dictionary.keys(); }
        bool decodeBool(std::string_view key) const override { return boolValue(value(key), path(key)); }
        std::int64_t decodeInteger(std::string_view key) const override { return integerValue(value(key), path(key)); }
        double decodeDouble(std::string_view key) const override { return doubleValue(value(key), path(key)); }
        std::string decodeString(std::string_view key) const override { return stringValue(value(key), path(key)); }
        PropertyList::Data decodeData(std::string_view key) const override { return dataValue(value(key), path(key)); }
        PropertyList::Date decodeDate(std::string_view key) const override { return dateValue(value(key), path(key)); }
        void decodeNested(std::string_view key, const std::function<void(Decoder&)>& body) const override
        {
            ValueDecoder nested(value(key), path(key));
            body(nested);
        }

    private:
        const PropertyList& value(std::string_view key) const
        {
            auto found = m_dictionary.find(key);
            if (!found)
                throw DecodingError::keyNotFound(m_path, std::string(key));
            return *found;
        }
        CodingPath path(std::string_view key) const { return detail::appending(m_path, std::string(key)); }

        CodingPath m_path;
        const PropertyList::Dictionary& m_dictionary;
    };

    class Unkeyed final : public UnkeyedDecoder {
    public:
        Unkeyed(const CodingPath& path, const PropertyList::Array& array) : m_path(path), m_array(array) { }
        const CodingPath& codingPath() const override { return m_path; }
        std::size_t count() const override { return m_array.size(); }
        std::size_t currentIndex() const override { return m_index; }

        template<typename Read>
        auto next(std::string_view expected, Read read) -> decltype(read(std::declval<const PropertyList&>(), CodingPath()))
        {
            if (isAtEnd())
                throw DecodingError::valueNotFound(m_path, expected);
            auto value = read(m_array[m_index], detail::appending(m_path, "Index " + std::to_string(m_index)));
            ++m_index;
            return value;
        }

        bool decodeBool() override { return next("Bool", boolValue); }
        std::int64_t decodeInteger() override { return next("an integer", integerValue); }
        double decodeDouble() override { return next("Double", doubleValue); }
        std::string decodeString() override { return next("String", stringValue); }
        PropertyList::Data decodeData() override { return next("Data", dataValue); }
        PropertyList::Date decodeDate() override { return next("Date", dateValue); }
        void decodeNested(const std::function<void(Decoder&)>& body) override
        {
            if (isAtEnd())
                throw DecodingError::valueNotFound(m_path, "a nested");
            ValueDecoder nested(m_array[m_index], indexPath());
            body(nested);
            ++m_index;
        }

    private:
        CodingPath indexPath() const { return detail::appending(m_path, "Index " + std::to_string(m_index)); }

        CodingPath m_path;
        const PropertyList::Array& m_array;
        std::size_t m_index = 0;
    };

    const PropertyList& m_value;
    CodingPath m_path;
    std::unique_ptr<Keyed> m_keyed;
    std::unique_ptr<Unkeyed> m_unkeyed;
};

}

void PropertyListDecoder::decodeWith(const PropertyList& value, const std::function<void(Decoder&)>& body)
{
    ValueDecoder decoder(value, {});
    body(decoder);
}

}
