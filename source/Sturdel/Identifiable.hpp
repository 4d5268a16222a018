#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <type_traits>

namespace sturdel {

// Equality and hashing by object identity: two distinct objects are never equal,
// whatever their contents, and an object hashes the same all its life. Derive from
// it to keep objects in unordered sets or use them as keys.
class Identifiable {
public:
    friend bool operator==(const Identifiable& left, const Identifiable& right) { return &left == &right; }

    std::size_t identityHash() const { return std::hash<const void*>()(this); }

protected:
    Identifiable() = default;
    Identifiable(const Identifiable&) = default;
    Identifiable& operator=(const Identifiable&) = default;
    ~Identifiable() = default;
};

}

template<typename T>
    requires std::derived_from<T, sturdel::Identifiable>
struct std::hash<T> {
    std::size_t operator()(const T& object) const noexcept
    {
        return static_cast<const sturdel::Identifiable&>(object).identityHash();
    }
};
