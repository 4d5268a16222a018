#pragma once

#include "Platform/Store/Forward.hpp"
#include "Platform/Store/Value.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::store {

// `any` holds whatever it was given (an archived value of an old version).
enum class AttributeType { integer, real, boolean, string, date, binary, uri, any };

struct AttributeDescription {
    std::string name {};
    AttributeType type = AttributeType::string;
    bool isOptional = true;
    Value defaultValue {};
    // The attribute's name in the version before, when it was renamed.
    std::string renamingIdentifier {};
    // Large binaries: left out of fetches and read on first access.
    bool isLazy = false;

    const std::string& sourceName() const { return renamingIdentifier.empty() ? name : renamingIdentifier; }
};

enum class DeleteRule { nullify, cascade };

// A to-one relationship is a foreign-key column named like the relationship; a
// to-many one is the inverse of a to-one on its destination and has no column.
struct RelationshipDescription {
    std::string name {};
    std::string destination {};
    bool isToMany = false;
    std::string inverse {};
    DeleteRule deleteRule = DeleteRule::nullify;
    std::string renamingIdentifier {};

    const std::string& sourceName() const { return renamingIdentifier.empty() ? name : renamingIdentifier; }
};

struct ObjectInit;

struct EntityDescription {
    std::string name {};
    std::vector<AttributeDescription> attributes {};
    std::vector<RelationshipDescription> relationships {};
    std::string renamingIdentifier {};
    // Makes the object of the entity's class; none gives plain `Object`s.
    std::function<std::shared_ptr<Object>(const ObjectInit&)> makeObject {};

    const std::string& sourceName() const { return renamingIdentifier.empty() ? name : renamingIdentifier; }
    const AttributeDescription* attribute(std::string_view key) const;
    const RelationshipDescription* relationship(std::string_view key) const;
    // The table's columns after "id": attributes, then to-one relationships.
    std::vector<std::string> columnNames() const;
};

struct ModelVersion {
    std::string name {};
    std::vector<EntityDescription> entities {};

    const EntityDescription* entity(std::string_view name) const;
};

// One model and its versions, oldest first; the last is the current one.
struct ModelChain {
    std::string modelName {};
    std::vector<ModelVersion> versions {};

    const ModelVersion& current() const { return versions.back(); }
    // The version's position in the chain, or -1.
    int indexOf(std::string_view versionName) const;
};

// A model name quoted as an SQL identifier. Names come from our own model
// descriptions, never from outside input; quoting keeps keywords usable.
std::string sqlName(std::string_view identifier);

}
