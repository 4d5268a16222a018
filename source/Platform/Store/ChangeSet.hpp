#pragma once

#include "Platform/Store/ObjectID.hpp"
#include "Platform/Store/Value.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::store {

// What one commit changed, per entity. `values` holds the committed values of the
// inserted objects (all keys) and of the changed keys of updated ones; lazy
// binaries are left out (their keys are still listed as changed).
struct ChangeSet {
    struct EntityChanges {
        std::vector<std::int64_t> inserted;
        std::map<std::int64_t, std::set<std::string>> updated;
        std::vector<std::int64_t> deleted;
    };

    std::map<std::string, EntityChanges> entities;
    std::unordered_map<ObjectID, std::map<std::string, Value>> values;

    bool isEmpty() const { return entities.empty(); }
    const EntityChanges* changes(const std::string& entity) const
    {
        auto found = entities.find(entity);
        return found == entities.end() ? nullptr : &found->second;
    }
};

}
