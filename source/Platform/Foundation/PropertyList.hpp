#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace platform::foundation {

// One property-list value: a Boolean, a signed 64-bit integer, a double, a UTF-8
// string, bytes, a date, an array or a dictionary with string keys. Dictionaries keep
// their keys in insertion order, so a document written twice comes out the same.
//
// A plain value: copies are independent. Not locked; share it across threads only
// as a const value.
class PropertyList {
public:
    enum class Kind { boolean, integer, real, string, data, date, array, dictionary };

    using Data = std::vector<std::uint8_t>;
    using Array = std::vector<PropertyList>;
    class Dictionary;

    // A moment as the platform counts it: seconds since 2001-01-01 00:00:00 UTC.
    // Kept in that form so that a binary property list's date reads back bit for bit.
    struct Date {
        static constexpr double referenceDateInUnixTime = 978307200.0;

        double timeIntervalSinceReferenceDate = 0;

        static Date fromUnixTime(double secondsSince1970) { return { secondsSince1970 - referenceDateInUnixTime }; }
        static Date now();
        double unixTime() const { return timeIntervalSinceReferenceDate + referenceDateInUnixTime; }

        bool operator==(const Date&) const = default;
        auto operator<=>(const Date&) const = default;
    };

    PropertyList(bool value);
    PropertyList(std::int64_t value);
    // Every other integer type becomes an integer (never a Boolean or a real).
    template<typename Integer>
        requires(std::is_integral_v<Integer> && !std::is_same_v<Integer, bool> && !std::is_same_v<Integer, std::int64_t>)
    PropertyList(Integer value) : PropertyList(static_cast<std::int64_t>(value)) { }
    PropertyList(double value);
    PropertyList(std::string value);
    PropertyList(std::string_view value);
    // Without this a string literal would convert to bool.
    PropertyList(const char* value);
    PropertyList(Data value);
    PropertyList(Date value);
    PropertyList(Array value);
    PropertyList(Dictionary value);

    PropertyList(const PropertyList&);
    PropertyList(PropertyList&&) noexcept;
    PropertyList& operator=(const PropertyList&);
    PropertyList& operator=(PropertyList&&) noexcept;
    ~PropertyList();

    Kind kind() const;
    static std::string_view kindName(Kind kind);

    // The value when it is of that kind, else null.
    const bool* boolean() const { return std::get_if<bool>(&m_value); }
    const std::int64_t* integer() const { return std::get_if<std::int64_t>(&m_value); }
    const double* real() const { return std::get_if<double>(&m_value); }
    const std::string* string() const { return std::get_if<std::string>(&m_value); }
    const Data* data() const { return std::get_if<Data>(&m_value); }
    const Date* date() const { return std::get_if<Date>(&m_value); }
    const Array* array() const;
    const Dictionary* dictionary() const;
    Array* array();
    Dictionary* dictionary();

    // The platform's number bridging, as a checked cast of a stored object reads it:
    //   integers: an integer, a real with an integral value in range, or a Boolean (0/1);
    //   double: any number, an integer only when the double holds it exactly;
    //   bool: a Boolean, or a number equal to 0 or 1;
    //   every other type: only a value of exactly that kind.
    // Anything else is absent.
    template<typename T>
    std::optional<T> as() const;

    // Reals compare by value except that NaN equals NaN, so that a document holding
    // NaN equals itself; dictionaries compare regardless of key order; an integer
    // never equals a real or a Boolean.
    friend bool operator==(const PropertyList& left, const PropertyList& right);

private:
    // Arrays and dictionaries nest, so they live behind a deep-copying indirection;
    // scalars stay inline so that copying a number never allocates.
    template<typename T>
    class Box {
    public:
        explicit Box(T value);
        Box(const Box&);
        Box(Box&&) noexcept = default;
        Box& operator=(const Box&);
        Box& operator=(Box&&) noexcept = default;
        ~Box();
        T& operator*() const { return *m_value; }

    private:
        std::unique_ptr<T> m_value;
    };

    std::optional<bool> bridgedBoolean() const;
    std::optional<std::int64_t> bridgedInteger() const;
    std::optional<double> bridgedReal() const;

    std::variant<bool, std::int64_t, double, std::string, Data, Date, Box<Array>, Box<Dictionary>> m_value;
};

// A dictionary with string keys, unique, in the order they were first set.
class PropertyList::Dictionary {
public:
    using Entry = std::pair<std::string, PropertyList>;

    Dictionary() = default;
    Dictionary(std::initializer_list<Entry> entries);

    std::size_t size() const;
    bool empty() const;
    bool contains(std::string_view key) const;
    // The value under the key, or null.
    const PropertyList* find(std::string_view key) const
    {
        auto found = m_index.find(key);
        return found == m_index.end() ? nullptr : &m_entries[found->second].second;
    }
    PropertyList* find(std::string_view key)
    {
        auto found = m_index.find(key);
        return found == m_index.end() ? nullptr : &m_entries[found->second].second;
    }
    // Replaces the value in place when the key exists, else appends the entry.
    void set(std::string key, PropertyList value);
    // Whether there was an entry to remove.
    bool erase(std::string_view key);
    void clear();

    std::vector<std::string> keys() const;
    const std::vector<Entry>& entries() const;
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;

    // Same keys with equal values, in any order.
    friend bool operator==(const Dictionary& left, const Dictionary& right);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
    };

    std::vector<Entry> m_entries;
    // Position of each key in m_entries, so that lookups stay constant-time in large dictionaries.
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> m_index;
};

template<typename T>
PropertyList::Box<T>::Box(T value) : m_value(std::make_unique<T>(std::move(value))) { }
template<typename T>
PropertyList::Box<T>::Box(const Box& other) : m_value(std::make_unique<T>(*other.m_value)) { }
template<typename T>
PropertyList::Box<T>& PropertyList::Box<T>::operator=(const Box& other)
{
    if (this != &other)
        m_value = std::make_unique<T>(*other.m_value);
    return *this;
}
template<typename T>
PropertyList::Box<T>::~Box() = default;

// The common cases (a value of exactly the kind asked for) stay inline: settings are
// read often.
template<>
inline std::optional<bool> PropertyList::as<bool>() const
{
    if (auto value = boolean())
        return *value;
    return bridgedBoolean();
}
template<>
inline std::optional<std::int64_t> PropertyList::as<std::int64_t>() const
{
    if (auto value = integer())
        return *value;
    return bridgedInteger();
}
template<>
inline std::optional<double> PropertyList::as<double>() const
{
    if (auto value = real())
        return *value;
    return bridgedReal();
}
template<> std::optional<std::string> PropertyList::as<std::string>() const;
template<> std::optional<PropertyList::Data> PropertyList::as<PropertyList::Data>() const;
template<> std::optional<PropertyList::Date> PropertyList::as<PropertyList::Date>() const;
template<> std::optional<PropertyList::Array> PropertyList::as<PropertyList::Array>() const;
template<> std::optional<PropertyList::Dictionary> PropertyList::as<PropertyList::Dictionary>() const;
template<> std::optional<PropertyList> PropertyList::as<PropertyList>() const;

template<typename T>
std::optional<T> PropertyList::as() const
{
    static_assert(std::is_integral_v<T>, "PropertyList::as supports the property-list types and integers");
    auto value = bridgedInteger();
    if (!value || !std::in_range<T>(*value))
        return std::nullopt;
    return static_cast<T>(*value);
}

}
