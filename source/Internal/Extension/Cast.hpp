#pragma once

#include "Platform/Graphics/ColorSpace.hpp"

#include <any>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

namespace internal {

// A kind of untyped platform value (attachment values, dictionary entries):
// `Value` is the C++ type the kind is stored as inside a std::any, `typeID()`
// its type identifier.
template<typename T>
concept CFType = requires {
    typename T::Value;
    { T::typeID() } -> std::same_as<const std::type_info&>;
};

// Raw bytes.
struct CFData {
    using Value = std::vector<std::uint8_t>;
    static const std::type_info& typeID() { return typeid(Value); }
};

// A colour.
struct CGColor {
    using Value = platform::graphics::Color;
    static const std::type_info& typeID() { return typeid(Value); }
};

// A colour space, shared.
struct CGColorSpaceType {
    using Value = std::shared_ptr<const platform::graphics::ColorSpace>;
    static const std::type_info& typeID() { return typeid(Value); }
};

// The type identifier of an untyped value.
inline const std::type_info& typeID(const std::any& value)
{
    return value.type();
}

// The value as T when it really is a T, else nothing: a wrongly typed value
// never reaches code that expects, say, a colour space.
template<CFType T>
std::optional<typename T::Value> cast(const std::any& value)
{
    if (!value.has_value() || typeID(value) != T::typeID())
        return std::nullopt;
    return std::any_cast<const typename T::Value&>(value);
}

template<CFType T>
std::optional<typename T::Value> cast(const std::optional<std::any>& value)
{
    if (!value)
        return std::nullopt;
    return cast<T>(*value);
}

}
