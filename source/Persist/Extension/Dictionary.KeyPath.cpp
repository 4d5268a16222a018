#include "Persist/Extension/Dictionary.KeyPath.hpp"

namespace persist {

std::string KeyPathError::description() const
{
    return std::string(kind == Kind::cannotGetValue ? "cannotGetValue" : "cannotSetValue") + "(key: \"" + key + "\")";
}

namespace keypath {

std::vector<std::string> components(std::string_view keyPath)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= keyPath.size()) {
        auto end = keyPath.find('.', start);
        if (end == std::string_view::npos)
            end = keyPath.size();
        if (end > start)
            parts.emplace_back(keyPath.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string rest(const std::vector<std::string>& components)
{
    std::string joined;
    for (std::size_t index = 1; index < components.size(); ++index) {
        if (index > 1)
            joined += '.';
        joined += components[index];
    }
    return joined;
}

}

namespace {

// The entry `key` as an optional dictionary: none when missing; cannotGetValue(key)
// for anything but a dictionary.
std::optional<PropertyList::Dictionary> nestedDictionary(const PropertyList::Dictionary& dictionary, const std::string& key)
{
    return value<std::optional<PropertyList::Dictionary>>(dictionary, key);
}

// The components of a path given to a write or a removal; cannotSetValue when none.
std::vector<std::string> writablePath(std::string_view keyPath)
{
    auto parts = keypath::components(keyPath);
    if (parts.empty())
        throw KeyPathError::cannotSetValue(std::string(keyPath));
    return parts;
}

}

PropertyList::Dictionary valueSetting(const PropertyList::Dictionary& dictionary, PropertyList newValue, std::string_view keyPath)
{
    auto parts = writablePath(keyPath);
    auto result = dictionary;
    const auto& first = parts.front();
    if (parts.size() == 1) {
        result.set(first, std::move(newValue));
        return result;
    }
    auto nested = nestedDictionary(dictionary, first).value_or(PropertyList::Dictionary());
    result.set(first, valueSetting(nested, std::move(newValue), keypath::rest(parts)));
    return result;
}

PropertyList::Dictionary valueRemoving(const PropertyList::Dictionary& dictionary, std::string_view keyPath)
{
    auto parts = writablePath(keyPath);
    auto result = dictionary;
    const auto& first = parts.front();
    if (parts.size() == 1) {
        result.erase(first);
        return result;
    }
    auto nested = nestedDictionary(dictionary, first);
    if (!nested)
        return result;
    valueRemove(*nested, keypath::rest(parts));
    if (nested->empty())
        result.erase(first);
    else
        result.set(first, std::move(*nested));
    return result;
}

void valueSet(PropertyList::Dictionary& dictionary, std::optional<PropertyList> newValue, std::string_view keyPath)
{
    dictionary = newValue ? valueSetting(dictionary, std::move(*newValue), keyPath) : valueRemoving(dictionary, keyPath);
}

void valueRemove(PropertyList::Dictionary& dictionary, std::string_view keyPath)
{
    dictionary = valueRemoving(dictionary, keyPath);
}

}
