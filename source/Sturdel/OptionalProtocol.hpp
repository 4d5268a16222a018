#pragma once

#include <optional>
#include <utility>

namespace sturdel {

// Generic access to the content of an optional value, so that clearing, defaulting
// and `assign` work on any type that holds an optional inside. Specialise it for a
// type to make that type optional-like:
//   Wrapped                          the type inside
//   wrapped(const T&)                the optional inside
//   setWrapped(T&, std::optional<Wrapped>)  replaces it
//   make(std::optional<Wrapped>)     a T holding the given optional
template<typename T>
struct OptionalProtocol;

template<typename Value>
struct OptionalProtocol<std::optional<Value>> {
    using Wrapped = Value;

    static const std::optional<Value>& wrapped(const std::optional<Value>& optional) { return optional; }
    static void setWrapped(std::optional<Value>& optional, std::optional<Value> wrapped)
    {
        optional = std::move(wrapped);
    }
    static std::optional<Value> make(std::optional<Value> wrapped) { return wrapped; }
};

template<typename T>
concept OptionalType = requires { typename OptionalProtocol<T>::Wrapped; };

}
