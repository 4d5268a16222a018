#pragma once

#include <charconv>
#include <cmath>
#include <concepts>
#include <limits>
#include <locale>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace sturdel {

template<typename T>
std::string describe(const T& value);

namespace detail {

template<typename Number>
std::string describeNumber(Number number)
{
    char buffer[64];
    if constexpr (std::is_floating_point_v<Number>) {
        if (std::isnan(number))
            return "nan";
        if (std::isinf(number))
            return number < 0 ? "-inf" : "inf";
        // Plain digits with at least one decimal ("1.0", "0.25") between 1e-4 and
        // the largest exactly representable integer, exponent form outside ("1e+16").
        const Number magnitude = std::fabs(number);
        const Number exactIntegers = std::ldexp(Number(1), std::numeric_limits<Number>::digits);
        const bool plain = magnitude == 0 || (magnitude >= Number(1e-4) && magnitude < exactIntegers);
        auto result = std::to_chars(buffer, buffer + sizeof buffer, number,
            plain ? std::chars_format::fixed : std::chars_format::scientific);
        std::string text(buffer, result.ptr);
        if (plain && text.find('.') == std::string::npos)
            text += ".0";
        return text;
    } else {
        auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
        return std::string(buffer, result.ptr);
    }
}

template<typename T>
concept HasDescriptionMember = requires(const T& value) {
    { value.description() } -> std::convertible_to<std::string>;
};

// A free `description(value)` found by argument-dependent lookup: how enumerations
// and foreign types give their text.
template<typename T>
concept HasDescriptionFunction = requires(const T& value) {
    { description(value) } -> std::convertible_to<std::string>;
};

template<typename T>
concept Streamable = requires(std::ostream& stream, const T& value) { stream << value; };

template<typename T>
struct IsOptional : std::false_type { };
template<typename T>
struct IsOptional<std::optional<T>> : std::true_type { };

template<typename T>
struct IsSharedPointer : std::false_type { };
template<typename T>
struct IsSharedPointer<std::shared_ptr<T>> : std::true_type { };

}

// The text of a value as it appears in messages and logs, independent of the
// locale: texts as they are, "true"/"false", numbers through std::to_chars, a
// `description()` member or an ADL `description(value)` function, else the stream
// operator under the classic locale. A nested optional reads "Optional(…)" or
// "nil", a shared pointer gives the text of its object (or "nil").
template<typename T>
std::string describe(const T& value)
{
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_same_v<T, char>) {
        return std::string(1, value);
    } else if constexpr (std::is_arithmetic_v<T>) {
        return detail::describeNumber(value);
    } else if constexpr (detail::HasDescriptionMember<T>) {
        return value.description();
    } else if constexpr (detail::HasDescriptionFunction<T>) {
        return description(value);
    } else if constexpr (detail::IsOptional<T>::value) {
        return value ? "Optional(" + describe(*value) + ")" : std::string("nil");
    } else if constexpr (detail::IsSharedPointer<T>::value) {
        return value ? describe(*value) : std::string("nil");
    } else if constexpr (detail::Streamable<T>) {
        std::ostringstream stream;
        stream.imbue(std::locale::classic());
        stream << value;
        return stream.str();
    } else {
        static_assert(detail::Streamable<T>, "give the type a description() member or a description(value) function");
    }
}

}
