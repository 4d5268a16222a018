#include "Platform/Foundation/PropertyListEncoder.hpp"

#include <memory>

namespace platform::foundation {

namespace {

// The encoder of one value: it becomes a dictionary, an array or a scalar, whichever
// shape the value asks for first.
class ValueEncoder final : public Encoder, private SingleValueEncoder {
public:
    explicit ValueEncoder(CodingPath path) : m_path(std::move(path)) { }

    const CodingPath& codingPath() const override { return m_path; }

    KeyedEncoder& keyed() override
    {
        if (!m_value)
            m_value.emplace(PropertyList::Dictionary());
        if (!m_value->dictionary())
            throw EncodingError(m_path, "A value was encoded both as a keyed record and in another shape.");
        if (!m_keyed)
            m_keyed = std::make_unique<Keyed>(m_path, *m_value->dictionary());
        return *m_keyed;
    }

    UnkeyedEncoder& unkeyed() override
    {
        if (!m_value)
            m_value.emplace(PropertyList::Array());
        if (!m_value->array())
            throw EncodingError(m_path, "A value was encoded both as a list and in another shape.");
        if (!m_unkeyed)
            m_unkeyed = std::make_unique<Unkeyed>(m_path, *m_value->array());
        return *m_unkeyed;
    }

    SingleValueEncoder& singleValue() override { return *this; }

    // The value written, or an empty dictionary for a record that wrote nothing.
    PropertyList take()
    {
        if (!m_value)
            return PropertyList(PropertyList::Dictionary());
        return std::move(*m_value);
    }

    bool hasValue() const { return m_value.has_value(); }

private:
    void store(PropertyList value)
    {
        if (m_value)
            throw EncodingError(m_path, "A single value was encoded twice, or after a record or a list.");
        m_value.emplace(std::move(value));
    }

    void encodeBool(bool value) override { store(value); }
    void encodeInteger(std::int64_t value) override { store(value); }
    void encodeDouble(double value) override { store(value); }
    void encodeString(std::string_view value) override { store(value); }
    void encodeData(const PropertyList::Data& value) override { store(value); }
    void encodeDate(PropertyList::Date value) override { store(value); }

    class Keyed final : public KeyedEncoder {
    public:
        Keyed(const CodingPath& path, PropertyList::Dictionary& dictionary) : m_path(path), m_dictionary(dictionary) { }
        const CodingPath& codingPath() const override { return m_path; }
        void encodeBool(std::string_view key, bool value) override { m_dictionary.set(std::string(key), value); }
        void encodeInteger(std::string_view key, std::int64_t value) override { m_dictionary.set(std::string(key), value); }
        void encodeDouble(std::string_view key, double value) override { m_dictionary.set(std::string(key), value); }
        void encodeString(std::string_view key, std::string_view value) override { m_dictionary.set(std::string(key), value); }
        void encodeData(std::string_view key, const PropertyList::Data& value) override { m_dictionary.set(std::string(key), value); }
        void encodeDate(std::string_view key, PropertyList::Date value) override { m_dictionary.set(std::string(key), value); }
        void encodeNested(std::string_view key, const std::function<void(Encoder&)>& body) override
        {
            ValueEncoder nested(detail::appending(m_path, std::string(key)));
            body(nested);
            m_dictionary.set(std::string(key), nested.take());
        }

    private:
        CodingPath m_path;
        PropertyList::Dictionary& m_dictionary;
    };

    class Unkeyed final : public UnkeyedEncoder {
    public:
        Unkeyed(const CodingPath& path, PropertyList::Array& array) : m_path(path), m_array(array) { }
        const CodingPath& codingPath() const override { return m_path; }
        std::size_t count() const override { return m_array.size(); }
        void encodeBool(bool value) override { m_array.emplace_back(value); }
        void encodeInteger(std::int64_t value) override { m_array.emplace_back(value); }
        void encodeDouble(double value) override { m_array.emplace_back(value); }
        void encodeString(std::string_view value) override { m_array.emplace_back(value); }
        void encodeData(const PropertyList::Data& value) override { m_array.emplace_back(value); }
        void encodeDate(PropertyList::Date value) override { m_array.emplace_back(value); }
        void encodeNested(const std::function<void(Encoder&)>& body) override
        {
            ValueEncoder nested(detail::appending(m_path, "Index " + std::to_string(m_array.size())));
            body(nested);
            m_array.push_back(nested.take());
        }

    private:
        CodingPath m_path;
        PropertyList::Array& m_array;
    };

    CodingPath m_path;
    std::optional<PropertyList> m_value;
    std::unique_ptr<Keyed> m_keyed;
    std::unique_ptr<Unkeyed> m_unkeyed;
};

}

PropertyList PropertyListEncoder::encodeWith(const std::function<void(Encoder&)>& body)
{
    ValueEncoder encoder({});
    body(encoder);
    if (!encoder.hasValue())
        throw EncodingError({}, "The top-level value encoded nothing.");
    return encoder.take();
}

}
