#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform::store {

// A stored object's identity: its entity and row id, the same in every context.
struct ObjectID {
    std::string entity;
    std::int64_t row = 0;

    bool operator==(const ObjectID&) const = default;
    auto operator<=>(const ObjectID&) const = default;
};

}

template<>
struct std::hash<platform::store::ObjectID> {
    std::size_t operator()(const platform::store::ObjectID& id) const noexcept
    {
        return std::hash<std::string> {}(id.entity) * 31 + std::hash<std::int64_t> {}(id.row);
    }
};
