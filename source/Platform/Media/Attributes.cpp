#include "Platform/Media/Attributes.hpp"

namespace platform::media {

namespace {

template<typename... Types>
std::optional<double> anyNumber(const std::any& value)
{
    std::optional<double> result;
    ((value.type() == typeid(Types) ? (void)(result = double(std::any_cast<Types>(value))) : (void)0), ...);
    return result;
}

}

std::optional<double> numberValue(const std::any& value)
{
    return anyNumber<double, float, int, unsigned, long, unsigned long, long long, unsigned long long, short,
        unsigned short, signed char, unsigned char>(value);
}

std::optional<double> numberValue(const Dictionary& dictionary, const std::string& key)
{
    auto found = dictionary.find(key);
    if (found == dictionary.end())
        return std::nullopt;
    return numberValue(found->second);
}

std::optional<bool> boolValue(const Dictionary& dictionary, const std::string& key)
{
    auto found = dictionary.find(key);
    if (found == dictionary.end() || found->second.type() != typeid(bool))
        return std::nullopt;
    return std::any_cast<bool>(found->second);
}

}
