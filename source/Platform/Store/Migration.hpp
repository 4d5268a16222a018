#pragma once

#include "Platform/Store/Model.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::store {

namespace detail {
class Connection;
struct MigrationRun;
}

// One object of the version a step migrates from: its attribute values by name
// and its to-one related objects by relationship name.
class SourceObject {
public:
    // `values` in the order of `names` (the entity's column names).
    SourceObject(const detail::MigrationRun& run, const EntityDescription& entity, std::int64_t row,
        std::shared_ptr<const std::vector<std::string>> names, std::vector<Value> values);

    const EntityDescription& entity() const { return *m_entity; }
    std::int64_t row() const { return m_row; }
    // None for an absent value or a name the entity does not have.
    Value value(const std::string& attribute) const;
    std::optional<SourceObject> related(const std::string& relationship) const;

private:
    const detail::MigrationRun* m_run;
    const EntityDescription* m_entity;
    std::int64_t m_row;
    std::shared_ptr<const std::vector<std::string>> m_names;
    std::vector<Value> m_values;
};

// The object a transformer creates in the version a step migrates to.
class DestinationObject {
public:
    DestinationObject(const EntityDescription& entity, const EntityDescription* sourceEntity);

    const EntityDescription& entity() const { return *m_entity; }
    // Visits each destination attribute with its corresponding source attribute
    // (the one named by its renaming identifier, or by its own name), or none.
    void walkAttributes(const std::function<void(const AttributeDescription& destination, const AttributeDescription* source)>& handler) const;
    void setValue(const std::string& attribute, Value value);
    // The value set for the entity's attribute at `index`, or none when none was set.
    const Value* valueAt(std::size_t index) const { return m_isSet[index] ? &m_values[index] : nullptr; }

private:
    const EntityDescription* m_entity;
    const EntityDescription* m_sourceEntity;
    // By attribute position, so that a row costs no allocation beyond its values.
    std::vector<Value> m_values;
    std::vector<bool> m_isSet;
};

// Creates at most one destination per source; not calling `createDestination`
// drops the source object.
using Transformer = std::function<void(const SourceObject& source, const std::function<DestinationObject&()>& createDestination)>;

struct EntityMapping {
    std::string sourceEntity {};
    std::string destinationEntity {};
    Transformer transformer {};
};

// Runs inside a step after its objects moved and before the old tables go: reads
// the source rows and changes destination values.
class MigrationStepContext {
public:
    explicit MigrationStepContext(detail::MigrationRun& run) : m_run(run) { }
    void forEachSource(const std::string& entity, const std::function<void(const SourceObject&)>& body);
    void setValue(const std::string& entity, std::int64_t row, const std::string& attribute, const Value& value);

private:
    detail::MigrationRun& m_run;
};

// A step between two adjacent versions. Without entity mappings it is inferred:
// every destination attribute copies its corresponding source attribute, new ones
// take their default, and entities follow their renaming identifiers.
struct MigrationStep {
    std::string sourceVersion {};
    std::string destinationVersion {};
    std::vector<EntityMapping> entityMappings {};
    std::function<void(MigrationStepContext&)> afterwards {};

    bool isCustom() const { return !entityMappings.empty(); }
};

// Migrates the store on `connection` from version `from` to version `to` of the
// chain in one SQLite transaction (foreign keys off around it, checked before the
// commit); the stamp moves with the commit. `observe` hears each step as it runs.
// Throws StoreError(migrationFailed) or the step's error; the file is then unchanged.
// The same on the store file at `file`, up to `toVersion` (the engine on its own,
// for tools and tests).
void migrateStore(const std::filesystem::path& file, const ModelChain& chain, const std::string& toVersion,
    const std::vector<MigrationStep>& customSteps,
    const std::function<void(const std::string& source, const std::string& destination, bool isCustom)>& observe = nullptr);

void migrate(detail::Connection& connection, const ModelChain& chain, int from, int to,
    const std::vector<MigrationStep>& customSteps,
    const std::function<void(const std::string& source, const std::string& destination, bool isCustom)>& observe = nullptr);

}
