#include "Platform/Network/JSON.hpp"

namespace platform::network::json {

JSON parse(const std::optional<std::string>& text)
{
    if (!text)
        return nullptr;
    auto value = JSON::parse(*text, nullptr, false);
    if (value.is_discarded() || !(value.is_object() || value.is_array()))
        return nullptr;
    return value;
}

const JSON& valueAt(const JSON& value, std::initializer_list<std::string_view> path)
{
    static const JSON null = nullptr;
    const JSON* current = &value;
    for (auto key : path) {
        if (!current->is_object())
            return null;
        auto found = current->find(key);
        if (found == current->end())
            return null;
        current = &*found;
    }
    return *current;
}

std::optional<std::string> stringAt(const JSON& value, std::initializer_list<std::string_view> path)
{
    const auto& found = valueAt(value, path);
    if (!found.is_string())
        return std::nullopt;
    return found.get<std::string>();
}

std::string compact(const JSON& value)
{
    return value.dump(-1, ' ', false, JSON::error_handler_t::replace);
}

std::string asciiEscaped(const JSON& value)
{
    return value.dump(-1, ' ', true, JSON::error_handler_t::replace);
}

}
