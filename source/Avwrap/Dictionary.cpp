#include "Avwrap/Dictionary.hpp"

#include "Avwrap/Result.hpp"

#include <charconv>

namespace avwrap {

namespace {

std::string text(const DictionaryValue& value)
{
    if (auto* number = std::get_if<std::int64_t>(&value)) {
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, *number).ptr;
        return std::string(digits, end);
    }
    return std::get<std::string>(value);
}

}

Dictionary Dictionary::construct(const KeyedMap& map)
{
    Dictionary dictionary;
    // Dictionaries carry whitelists and limits: one that cannot be built whole fails
    // here instead of being used without an entry.
    for (const auto& [key, value] : map)
        handle(av_dict_set(dictionary.address(), key.c_str(), text(value).c_str(), 0), false, false, "Cannot set a dictionary entry.");
    return dictionary;
}

const char* Dictionary::value(const char* key) const
{
    auto* entry = av_dict_get(m_dictionary, key, nullptr, 0);
    return entry ? entry->value : nullptr;
}

}
