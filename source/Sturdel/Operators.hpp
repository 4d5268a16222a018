#pragma once

#include "Sturdel/Description.hpp"
#include "Sturdel/OptionalProtocol.hpp"
#include "Sturdel/Unwrap.hpp"

#include <concepts>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace sturdel {

// Assigning a value of an optional's inner type into that optional.
template<typename Variable, typename Value>
concept AssignsInside = OptionalType<Variable> && (!std::same_as<std::remove_cvref_t<Value>, Variable>)
    && std::convertible_to<Value&&, typename OptionalProtocol<Variable>::Wrapped>;

// `variable =-> value`: stores `value` into `variable` and yields the variable.
template<typename Variable, typename Value>
    requires(!AssignsInside<Variable, Value>) && std::assignable_from<Variable&, Value&&>
Variable& assign(Variable& variable, Value&& value)
{
    variable = std::forward<Value>(value);
    return variable;
}

// `optional =-> value` with a value of the optional's inner type: stores it as a
// present optional (through the optional's `wrapped`) and yields the value.
template<typename Variable, typename Value>
    requires AssignsInside<Variable, Value>
typename OptionalProtocol<Variable>::Wrapped assign(Variable& variable, Value&& value)
{
    typename OptionalProtocol<Variable>::Wrapped wrapped(std::forward<Value>(value));
    OptionalProtocol<Variable>::setWrapped(variable, wrapped);
    return wrapped;
}

// `optional ??? text`: the text of the value when present (see `describe`), else
// the fallback. A callable fallback is called only when the optional is empty.
template<Unwrappable Optional, typename Fallback>
std::string orText(const Optional& optional, Fallback&& fallback)
{
    using Protocol = Unwrapping<std::remove_cvref_t<Optional>>;
    if (Protocol::hasValue(optional))
        return describe(Protocol::content(optional));
    if constexpr (std::is_invocable_v<Fallback&>)
        return std::string(fallback());
    else
        return std::string(std::forward<Fallback>(fallback));
}

}
