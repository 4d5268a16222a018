#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace sturdel {

// What `unwrap` accepts as an optional: std::optional (yielding its value) and
// std::shared_ptr (an optional object, yielding the non-null pointer).
template<typename T>
struct Unwrapping : std::false_type { };

template<typename Value>
struct Unwrapping<std::optional<Value>> : std::true_type {
    using Type = Value;
    static bool hasValue(const std::optional<Value>& optional) { return optional.has_value(); }
    static const Value& content(const std::optional<Value>& optional) { return *optional; }
};

template<typename Object>
struct Unwrapping<std::shared_ptr<Object>> : std::true_type {
    using Type = std::shared_ptr<Object>;
    static bool hasValue(const std::shared_ptr<Object>& object) { return object != nullptr; }
    static const std::shared_ptr<Object>& content(const std::shared_ptr<Object>& object) { return object; }
};

template<typename T>
concept Unwrappable = Unwrapping<std::remove_cvref_t<T>>::value;

// Tuple form: all the values when every argument holds one, nullopt as soon as
// one is empty.
template<Unwrappable... Optionals>
    requires(sizeof...(Optionals) >= 2)
auto unwrap(const Optionals&... optionals)
    -> std::optional<std::tuple<typename Unwrapping<std::remove_cvref_t<Optionals>>::Type...>>
{
    if (!(Unwrapping<Optionals>::hasValue(optionals) && ...))
        return std::nullopt;
    return std::tuple(Unwrapping<Optionals>::content(optionals)...);
}

namespace detail {

template<typename Block, typename Arguments, std::size_t... Index>
auto unwrapInto(Block& block, const Arguments& arguments, std::index_sequence<Index...>)
{
    using Result = std::invoke_result_t<Block&,
        decltype(Unwrapping<std::remove_cvref_t<std::tuple_element_t<Index, Arguments>>>::content(
            std::get<Index>(arguments)))...>;
    auto present = [&] {
        return (Unwrapping<std::remove_cvref_t<std::tuple_element_t<Index, Arguments>>>::hasValue(
                    std::get<Index>(arguments))
            && ...);
    };
    auto call = [&] {
        return block(Unwrapping<std::remove_cvref_t<std::tuple_element_t<Index, Arguments>>>::content(
            std::get<Index>(arguments))...);
    };
    if constexpr (std::is_void_v<Result>) {
        if (!present())
            return false;
        call();
        return true;
    } else {
        using Optional = std::optional<std::decay_t<Result>>;
        if (!present())
            return Optional();
        return Optional(call());
    }
}

}

// Block form: `unwrap(a, b, block)` calls `block(*a, *b)` once, in argument order,
// when every optional holds a value, and gives its result as a present optional;
// without calling it, nullopt as soon as one is empty. A block returning nothing
// gives whether it was called. An error from the block passes on.
template<typename... Arguments>
    requires(sizeof...(Arguments) >= 2
        && !Unwrappable<std::tuple_element_t<sizeof...(Arguments) - 1, std::tuple<Arguments...>>>)
auto unwrap(Arguments&&... arguments)
{
    auto all = std::forward_as_tuple(arguments...);
    auto& block = std::get<sizeof...(Arguments) - 1>(all);
    return detail::unwrapInto(block, all, std::make_index_sequence<sizeof...(Arguments) - 1>());
}

}
