#include "Platform/Store/Model.hpp"

namespace platform::store {

const AttributeDescription* EntityDescription::attribute(std::string_view key) const
{
    for (auto& attribute : attributes) {
        if (attribute.name == key)
            return &attribute;
    }
    return nullptr;
}

const RelationshipDescription* EntityDescription::relationship(std::string_view key) const
{
    for (auto& relationship : relationships) {
        if (relationship.name == key)
            return &relationship;
    }
    return nullptr;
}

std::vector<std::string> EntityDescription::columnNames() const
{
    std::vector<std::string> names;
    for (auto& attribute : attributes)
        names.push_back(attribute.name);
    for (auto& relationship : relationships) {
        if (!relationship.isToMany)
            names.push_back(relationship.name);
    }
    return names;
}

const EntityDescription* ModelVersion::entity(std::string_view entityName) const
{
    for (auto& entity : entities) {
        if (entity.name == entityName)
            return &entity;
    }
    return nullptr;
}

int ModelChain::indexOf(std::string_view versionName) const
{
    for (std::size_t index = 0; index < versions.size(); ++index) {
        if (versions[index].name == versionName)
            return static_cast<int>(index);
    }
    return -1;
}

std::string sqlName(std::string_view identifier)
{
    std::string text = "\"";
    for (char c : identifier) {
        if (c == '"')
            text.push_back('"');
        text.push_back(c);
    }
    text.push_back('"');
    return text;
}

}
