#include "Platform/Foundation/PropertyList.hpp"

#include <chrono>
#include <cmath>
#include <limits>

namespace platform::foundation {

PropertyList::Date PropertyList::Date::now()
{
    using namespace std::chrono;
    auto sinceEpoch = duration_cast<duration<double>>(system_clock::now().time_since_epoch());
    return fromUnixTime(sinceEpoch.count());
}

PropertyList::PropertyList(bool value) : m_value(value) { }
PropertyList::PropertyList(std::int64_t value) : m_value(value) { }
PropertyList::PropertyList(double value) : m_value(value) { }
PropertyList::PropertyList(std::string value) : m_value(std::move(value)) { }
PropertyList::PropertyList(std::string_view value) : m_value(std::string(value)) { }
PropertyList::PropertyList(const char* value) : m_value(std::string(value)) { }
PropertyList::PropertyList(Data value) : m_value(std::move(value)) { }
PropertyList::PropertyList(Date value) : m_value(value) { }
PropertyList::PropertyList(Array value) : m_value(Box<Array>(std::move(value))) { }
PropertyList::PropertyList(Dictionary value) : m_value(Box<Dictionary>(std::move(value))) { }

PropertyList::PropertyList(const PropertyList&) = default;
PropertyList::PropertyList(PropertyList&&) noexcept = default;
PropertyList& PropertyList::operator=(const PropertyList&) = default;
PropertyList& PropertyList::operator=(PropertyList&&) noexcept = default;
PropertyList::~PropertyList() = default;

PropertyList::Kind PropertyList::kind() const
{
    return static_cast<Kind>(m_value.index());
}

std::string_view PropertyList::kindName(Kind kind)
{
    switch (kind) {
    case Kind::boolean: return "boolean";
    case Kind::integer: return "integer";
    case Kind::real: return "real";
    case Kind::string: return "string";
    case Kind::data: return "data";
    case Kind::date: return "date";
    case Kind::array: return "array";
    case Kind::dictionary: return "dictionary";
    }
    return "unknown";
}


const PropertyList::Array* PropertyList::array() const
{
    auto box = std::get_if<Box<Array>>(&m_value);
    return box ? &**box : nullptr;
}

const PropertyList::Dictionary* PropertyList::dictionary() const
{
    auto box = std::get_if<Box<Dictionary>>(&m_value);
    return box ? &**box : nullptr;
}

PropertyList::Array* PropertyList::array()
{
    auto box = std::get_if<Box<Array>>(&m_value);
    return box ? &**box : nullptr;
}

PropertyList::Dictionary* PropertyList::dictionary()
{
    auto box = std::get_if<Box<Dictionary>>(&m_value);
    return box ? &**box : nullptr;
}

std::optional<bool> PropertyList::bridgedBoolean() const
{
    if (auto value = boolean())
        return *value;
    if (auto value = integer()) {
        if (*value == 0 || *value == 1)
            return *value == 1;
        return std::nullopt;
    }
    if (auto value = real()) {
        if (*value == 0 || *value == 1)
            return *value == 1;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::int64_t> PropertyList::bridgedInteger() const
{
    if (auto value = integer())
        return *value;
    if (auto value = boolean())
        return *value ? 1 : 0;
    if (auto value = real()) {
        // 2^63 is exactly representable and already out of range.
        constexpr double limit = 9223372036854775808.0;
        if (std::isfinite(*value) && std::trunc(*value) == *value && *value >= -limit && *value < limit)
            return static_cast<std::int64_t>(*value);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<double> PropertyList::bridgedReal() const
{
    if (auto value = real())
        return *value;
    if (auto value = boolean())
        return *value ? 1.0 : 0.0;
    if (auto value = integer()) {
        // Only when the double holds the integer exactly.
        constexpr double limit = 9223372036854775808.0;
        double converted = static_cast<double>(*value);
        if (converted < limit && static_cast<std::int64_t>(converted) == *value)
            return converted;
        return std::nullopt;
    }
    return std::nullopt;
}


template<> std::optional<std::string> PropertyList::as<std::string>() const
{
    if (auto value = string())
        return *value;
    return std::nullopt;
}

template<> std::optional<PropertyList::Data> PropertyList::as<PropertyList::Data>() const
{
    if (auto value = data())
        return *value;
    return std::nullopt;
}

template<> std::optional<PropertyList::Date> PropertyList::as<PropertyList::Date>() const
{
    if (auto value = date())
        return *value;
    return std::nullopt;
}

template<> std::optional<PropertyList::Array> PropertyList::as<PropertyList::Array>() const
{
    if (auto value = array())
        return *value;
    return std::nullopt;
}

template<> std::optional<PropertyList::Dictionary> PropertyList::as<PropertyList::Dictionary>() const
{
    if (auto value = dictionary())
        return *value;
    return std::nullopt;
}

template<> std::optional<PropertyList> PropertyList::as<PropertyList>() const
{
    return *this;
}

bool operator==(const PropertyList& left, const PropertyList& right)
{
    if (left.kind() != right.kind())
        return false;
    switch (left.kind()) {
    case PropertyList::Kind::boolean: return *left.boolean() == *right.boolean();
    case PropertyList::Kind::integer: return *left.integer() == *right.integer();
    case PropertyList::Kind::real: {
        double a = *left.real();
        double b = *right.real();
        return a == b || (std::isnan(a) && std::isnan(b));
    }
    case PropertyList::Kind::string: return *left.string() == *right.string();
    case PropertyList::Kind::data: return *left.data() == *right.data();
    case PropertyList::Kind::date: {
        double a = left.date()->timeIntervalSinceReferenceDate;
        double b = right.date()->timeIntervalSinceReferenceDate;
        return a == b || (std::isnan(a) && std::isnan(b));
    }
    case PropertyList::Kind::array: return *left.array() == *right.array();
    case PropertyList::Kind::dictionary: return *left.dictionary() == *right.dictionary();
    }
    return false;
}

// MARK: Dictionary

PropertyList::Dictionary::Dictionary(std::initializer_list<Entry> entries)
{
    for (auto& entry : entries)
        set(entry.first, entry.second);
}

std::size_t PropertyList::Dictionary::size() const { return m_entries.size(); }
bool PropertyList::Dictionary::empty() const { return m_entries.empty(); }
bool PropertyList::Dictionary::contains(std::string_view key) const { return m_index.find(key) != m_index.end(); }


void PropertyList::Dictionary::set(std::string key, PropertyList value)
{
    auto found = m_index.find(key);
    if (found != m_index.end()) {
        m_entries[found->second].second = std::move(value);
        return;
    }
    m_index.emplace(key, m_entries.size());
    m_entries.emplace_back(std::move(key), std::move(value));
}

bool PropertyList::Dictionary::erase(std::string_view key)
{
    auto found = m_index.find(key);
    if (found == m_index.end())
        return false;
    std::size_t position = found->second;
    m_index.erase(found);
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(position));
    for (auto& [name, index] : m_index) {
        if (index > position)
            --index;
    }
    return true;
}

void PropertyList::Dictionary::clear()
{
    m_entries.clear();
    m_index.clear();
}

std::vector<std::string> PropertyList::Dictionary::keys() const
{
    std::vector<std::string> keys;
    keys.reserve(m_entries.size());
    for (auto& entry : m_entries)
        keys.push_back(entry.first);
    return keys;
}

const std::vector<PropertyList::Dictionary::Entry>& PropertyList::Dictionary::entries() const { return m_entries; }
std::vector<PropertyList::Dictionary::Entry>::const_iterator PropertyList::Dictionary::begin() const { return m_entries.begin(); }
std::vector<PropertyList::Dictionary::Entry>::const_iterator PropertyList::Dictionary::end() const { return m_entries.end(); }

bool operator==(const PropertyList::Dictionary& left, const PropertyList::Dictionary& right)
{
    if (left.size() != right.size())
        return false;
    for (auto& [key, value] : left) {
        auto other = right.find(key);
        if (!other || !(*other == value))
            return false;
    }
    return true;
}

}
