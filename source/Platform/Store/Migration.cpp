#include "Platform/Store/Migration.hpp"

#include "Platform/Store/Connection.hpp"
#include "Platform/Store/Schema.hpp"
#include "Platform/Store/StoreError.hpp"

namespace platform::store {

namespace detail {

struct MigrationRun {
    Connection& connection;
    const ModelVersion& source;
    const ModelVersion& destination;

    static std::string oldTable(const std::string& entity) { return "_migrating_" + entity; }
};

}

namespace {

using detail::MigrationRun;

[[noreturn]] void refuse(const std::string& reason)
{
    throw StoreError(StoreError::Kind::migrationFailed, reason);
}

// The storage classes a value of the attribute's type may have.
std::string allowedTypes(AttributeType type)
{
    switch (type) {
    case AttributeType::integer:
    case AttributeType::boolean:
        return "'integer'";
    case AttributeType::real:
    case AttributeType::date:
        return "'real', 'integer'";
    case AttributeType::string:
    case AttributeType::uri:
        return "'text'";
    case AttributeType::binary:
        return "'blob'";
    case AttributeType::any:
        return "'integer', 'real', 'text', 'blob'";
    }
    return "";
}

bool fits(const Value& value, AttributeType type)
{
    if (type == AttributeType::any)
        return true;
    switch (value.index()) {
    case 0:
        return true;
    case 1:
        return type == AttributeType::integer || type == AttributeType::boolean || type == AttributeType::real || type == AttributeType::date;
    case 2:
        return type == AttributeType::real || type == AttributeType::date;
    case 3:
        return type == AttributeType::string || type == AttributeType::uri;
    default:
        return type == AttributeType::binary;
    }
}

std::vector<std::string> sourceColumns(const EntityDescription& entity)
{
    return entity.columnNames();
}

SourceObject readSource(const MigrationRun& run, const EntityDescription& entity, detail::Statement& statement)
{
    std::map<std::string, Value> values;
    int column = 1;
    for (auto& name : sourceColumns(entity))
        values.emplace(name, statement.column(column++));
    return SourceObject(run, entity, statement.integer(0), std::move(values));
}

std::string selectSources(const EntityDescription& entity)
{
    std::string sql = "SELECT \"id\"";
    for (auto& name : sourceColumns(entity))
        sql += ", " + sqlName(name);
    return sql + " FROM " + sqlName(MigrationRun::oldTable(entity.name));
}

// The destination's to-one columns, each with its source column or none.
std::vector<std::pair<std::string, std::string>> relationshipColumns(const EntityDescription& destination, const EntityDescription* source)
{
    std::vector<std::pair<std::string, std::string>> columns;
    for (auto& relationship : destination.relationships) {
        if (relationship.isToMany)
            continue;
        auto from = source ? source->relationship(relationship.sourceName()) : nullptr;
        columns.emplace_back(relationship.name, from && !from->isToMany ? from->name : std::string());
    }
    return columns;
}

void copyInferred(MigrationRun& run, const EntityDescription& destination, const EntityDescription& source)
{
    auto old = sqlName(MigrationRun::oldTable(source.name));
    std::string names = "\"id\"", selected = "\"id\"";
    for (auto& attribute : destination.attributes) {
        names += ", " + sqlName(attribute.name);
        auto from = source.attribute(attribute.sourceName());
        if (!from) {
            selected += ", ?";
            continue;
        }
        auto misfits = std::get<std::int64_t>(run.connection.scalar("SELECT count(*) FROM " + old + " WHERE " + sqlName(from->name)
            + " IS NOT NULL AND typeof(" + sqlName(from->name) + ") NOT IN (" + allowedTypes(attribute.type) + ")"));
        if (misfits > 0)
            refuse(std::to_string(misfits) + " value(s) of " + source.name + "." + from->name + " cannot become " + destination.name + "."
                + attribute.name + " of version \"" + run.destination.name + "\"");
        selected += ", " + sqlName(from->name);
    }
    for (auto& [column, from] : relationshipColumns(destination, &source)) {
        names += ", " + sqlName(column);
        selected += from.empty() ? ", NULL" : ", " + sqlName(from);
    }
    auto statement = run.connection.prepare("INSERT INTO " + sqlName(destination.name) + " (" + names + ") SELECT " + selected + " FROM " + old);
    int index = 1;
    for (auto& attribute : destination.attributes) {
        if (!source.attribute(attribute.sourceName()))
            statement.bind(index++, attribute.defaultValue);
    }
    statement.run();
}

void copyCustom(MigrationRun& run, const EntityDescription& destination, const EntityDescription& source, const Transformer& transformer)
{
    std::string names = "\"id\"", marks = "?";
    for (auto& attribute : destination.attributes) {
        names += ", " + sqlName(attribute.name);
        marks += ", ?";
    }
    auto relationships = relationshipColumns(destination, &source);
    for (auto& [column, from] : relationships) {
        names += ", " + sqlName(column);
        marks += ", ?";
    }
    std::string insert = "INSERT INTO " + sqlName(destination.name) + " (" + names + ") VALUES (" + marks + ")";
    auto rows = run.connection.prepare(selectSources(source));
    while (rows.step()) {
        auto object = readSource(run, source, rows);
        std::optional<DestinationObject> created;
        transformer(object, [&]() -> DestinationObject& {
            if (!created)
                created.emplace(destination, &source);
            return *created;
        });
        if (!created)
            continue;
        auto statement = run.connection.prepare(insert);
        statement.bind(1, object.row());
        int index = 2;
        for (auto& attribute : destination.attributes) {
            auto found = created->values().find(attribute.name);
            const Value& value = found == created->values().end() ? attribute.defaultValue : found->second;
            if (!fits(value, attribute.type))
                refuse("a value of " + source.name + " row " + std::to_string(object.row()) + " cannot become " + destination.name + "."
                    + attribute.name + " of version \"" + run.destination.name + "\"");
            statement.bind(index++, value);
        }
        for (auto& [column, from] : relationships)
            statement.bind(index++, from.empty() ? Value {} : object.value(from));
        statement.run();
    }
}

// Links to objects that were dropped: cleared, or their dependants dropped where
// the destination's delete rule cascades.
void settleLinks(MigrationRun& run)
{
    for (bool changed = true; changed;) {
        changed = false;
        for (auto& entity : run.destination.entities) {
            for (auto& relationship : entity.relationships) {
                if (relationship.isToMany)
                    continue;
                auto target = run.destination.entity(relationship.destination);
                auto inverse = target ? target->relationship(relationship.inverse) : nullptr;
                bool cascades = inverse && inverse->deleteRule == DeleteRule::cascade;
                std::string dangling = sqlName(relationship.name) + " IS NOT NULL AND " + sqlName(relationship.name) + " NOT IN (SELECT \"id\" FROM "
                    + sqlName(relationship.destination) + ")";
                if (cascades)
                    run.connection.execute("DELETE FROM " + sqlName(entity.name) + " WHERE " + dangling);
                else
                    run.connection.execute("UPDATE " + sqlName(entity.name) + " SET " + sqlName(relationship.name) + " = NULL WHERE " + dangling);
                changed = changed || (cascades && run.connection.changes() > 0);
            }
        }
    }
}

void runStep(detail::Connection& connection, const ModelVersion& source, const ModelVersion& destination, const MigrationStep* custom)
{
    MigrationRun run { connection, source, destination };
    for (auto& entity : source.entities) {
        std::vector<std::string> indexes;
        auto found = connection.prepare("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL");
        found.bind(1, entity.name);
        while (found.step())
            indexes.push_back(std::get<std::string>(found.column(0)));
        for (auto& index : indexes)
            connection.execute("DROP INDEX " + sqlName(index));
        connection.execute("ALTER TABLE " + sqlName(entity.name) + " RENAME TO " + sqlName(MigrationRun::oldTable(entity.name)));
    }
    detail::createTables(connection, destination);
    for (auto& entity : destination.entities) {
        const EntityMapping* mapping = nullptr;
        if (custom) {
            for (auto& candidate : custom->entityMappings) {
                if (candidate.destinationEntity == entity.name)
                    mapping = &candidate;
            }
        }
        auto from = source.entity(mapping ? mapping->sourceEntity : entity.sourceName());
        if (!from)
            continue;
        if (mapping && mapping->transformer)
            copyCustom(run, entity, *from, mapping->transformer);
        else
            copyInferred(run, entity, *from);
    }
    settleLinks(run);
    if (custom && custom->afterwards) {
        MigrationStepContext context(run);
        custom->afterwards(context);
    }
    for (auto& entity : source.entities)
        connection.execute("DROP TABLE " + sqlName(MigrationRun::oldTable(entity.name)));
}

}

SourceObject::SourceObject(const detail::MigrationRun& run, const EntityDescription& entity, std::int64_t row, std::map<std::string, Value> values)
    : m_run(&run), m_entity(&entity), m_row(row), m_values(std::move(values))
{
}

Value SourceObject::value(const std::string& attribute) const
{
    auto found = m_values.find(attribute);
    return found == m_values.end() ? Value {} : found->second;
}

std::optional<SourceObject> SourceObject::related(const std::string& relationshipName) const
{
    auto relationship = m_entity->relationship(relationshipName);
    if (!relationship || relationship->isToMany)
        return std::nullopt;
    auto row = value(relationship->name);
    auto target = m_run->source.entity(relationship->destination);
    if (!target || !std::holds_alternative<std::int64_t>(row))
        return std::nullopt;
    auto statement = m_run->connection.prepare(selectSources(*target) + " WHERE \"id\" = ?");
    statement.bind(1, row);
    if (!statement.step())
        return std::nullopt;
    return readSource(*m_run, *target, statement);
}

DestinationObject::DestinationObject(const EntityDescription& entity, const EntityDescription* sourceEntity)
    : m_entity(&entity), m_sourceEntity(sourceEntity)
{
}

void DestinationObject::walkAttributes(const std::function<void(const AttributeDescription&, const AttributeDescription*)>& handler) const
{
    for (auto& attribute : m_entity->attributes)
        handler(attribute, m_sourceEntity ? m_sourceEntity->attribute(attribute.sourceName()) : nullptr);
}

void DestinationObject::setValue(const std::string& attribute, Value value)
{
    if (!m_entity->attribute(attribute))
        refuse("no attribute \"" + attribute + "\" in " + m_entity->name);
    m_values.insert_or_assign(attribute, std::move(value));
}

void MigrationStepContext::forEachSource(const std::string& entity, const std::function<void(const SourceObject&)>& body)
{
    auto described = m_run.source.entity(entity);
    if (!described)
        return;
    auto rows = m_run.connection.prepare(selectSources(*described));
    while (rows.step())
        body(readSource(m_run, *described, rows));
}

void MigrationStepContext::setValue(const std::string& entity, std::int64_t row, const std::string& attribute, const Value& value)
{
    auto described = m_run.destination.entity(entity);
    if (!described || !described->attribute(attribute))
        refuse("no attribute \"" + attribute + "\" in " + entity);
    auto statement = m_run.connection.prepare("UPDATE " + sqlName(entity) + " SET " + sqlName(attribute) + " = ? WHERE \"id\" = ?");
    statement.bind(1, value).bind(2, row).run();
}

void migrateStore(const std::filesystem::path& file, const ModelChain& chain, const std::string& toVersion,
    const std::vector<MigrationStep>& customSteps, const std::function<void(const std::string&, const std::string&, bool)>& observe)
{
    int to = chain.indexOf(toVersion);
    if (to < 0)
        refuse("version \"" + toVersion + "\" is not in the chain");
    auto connection = detail::Connection::open(file, detail::Connection::Mode::writer);
    ModelChain upTo { chain.modelName, { chain.versions.begin(), chain.versions.begin() + to + 1 } };
    auto state = detail::inspect(*connection, upTo);
    if (state.kind == detail::SchemaState::Kind::mismatch || state.kind == detail::SchemaState::Kind::empty)
        throw StoreError(StoreError::Kind::modelMismatch, state.reason.empty() ? "the file holds no store" : state.reason);
    if (state.kind == detail::SchemaState::Kind::earlier)
        migrate(*connection, chain, state.versionIndex, to, customSteps, observe);
}

void migrate(detail::Connection& connection, const ModelChain& chain, int from, int to, const std::vector<MigrationStep>& customSteps,
    const std::function<void(const std::string&, const std::string&, bool)>& observe)
{
    connection.execute("PRAGMA foreign_keys=OFF");
    // Old tables may hold what the new version keeps elsewhere (account tokens):
    // freed pages are zeroed, and the file is checkpointed after the commit.
    connection.execute("PRAGMA secure_delete=ON");
    try {
        detail::SQLTransaction transaction(connection);
        for (int index = from; index < to; ++index) {
            auto& source = chain.versions[static_cast<std::size_t>(index)];
            auto& destination = chain.versions[static_cast<std::size_t>(index) + 1];
            const MigrationStep* custom = nullptr;
            for (auto& step : customSteps) {
                if (step.sourceVersion == source.name && step.destinationVersion == destination.name)
                    custom = &step;
            }
            if (observe)
                observe(source.name, destination.name, custom && custom->isCustom());
            runStep(connection, source, destination, custom);
        }
        detail::stamp(connection, chain, to);
        auto violations = std::get<std::int64_t>(connection.scalar("SELECT count(*) FROM pragma_foreign_key_check"));
        if (violations > 0)
            refuse(std::to_string(violations) + " link(s) point at missing objects after the migration");
        transaction.commit();
    } catch (...) {
        connection.execute("PRAGMA foreign_keys=ON");
        connection.execute("PRAGMA secure_delete=OFF");
        throw;
    }
    connection.execute("PRAGMA foreign_keys=ON");
    connection.execute("PRAGMA secure_delete=OFF");
    connection.execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

}
