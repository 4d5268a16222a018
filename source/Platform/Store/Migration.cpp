#include "Platform/Store/Migration.hpp"

#include "Platform/Store/Connection.hpp"
#include "Platform/Store/Schema.hpp"
#include "Platform/Store/StoreError.hpp"

#include <filesystem>
#include <new>

namespace platform::store {

namespace detail {

struct MigrationRun {
    Connection& connection;
    const ModelVersion& source;
    const ModelVersion& destination;
    // Per source entity, read once per step rather than once per row.
    mutable std::map<std::string, std::shared_ptr<const std::vector<std::string>>> columns {};
    mutable std::map<std::string, std::string> selectByID {};

    const std::shared_ptr<const std::vector<std::string>>& columnsOf(const EntityDescription& entity) const
    {
        auto& names = columns[entity.name];
        if (!names)
            names = std::make_shared<const std::vector<std::string>>(entity.columnNames());
        return names;
    }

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

SourceObject readSource(const MigrationRun& run, const EntityDescription& entity, detail::Statement& statement)
{
    auto& names = run.columnsOf(entity);
    std::vector<Value> values;
    values.reserve(names->size());
    for (int column = 1; column <= static_cast<int>(names->size()); ++column)
        values.push_back(statement.column(column));
    return SourceObject(run, entity, statement.integer(0), names, std::move(values));
}

std::string selectSources(const EntityDescription& entity)
{
    std::string sql = "SELECT \"id\"";
    for (auto& name : entity.columnNames())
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
    auto misfit = [](const AttributeDescription& from, const AttributeDescription& to) {
        return sqlName(from.name) + " IS NOT NULL AND typeof(" + sqlName(from.name) + ") NOT IN (" + allowedTypes(to.type) + ")";
    };
    std::string names = "\"id\"", selected = "\"id\"", anyMisfit;
    for (auto& attribute : destination.attributes) {
        names += ", " + sqlName(attribute.name);
        auto from = source.attribute(attribute.sourceName());
        if (!from) {
            selected += ", ?";
            continue;
        }
        anyMisfit += (anyMisfit.empty() ? "(" : " OR (") + misfit(*from, attribute) + ")";
        selected += ", " + sqlName(from->name);
    }
    // One pass over the rows; the attribute to blame is looked for only on a failure.
    if (!anyMisfit.empty() && std::get<std::int64_t>(run.connection.scalar("SELECT EXISTS (SELECT 1 FROM " + old + " WHERE " + anyMisfit + ")"))) {
        for (auto& attribute : destination.attributes) {
            auto from = source.attribute(attribute.sourceName());
            if (!from)
                continue;
            auto misfits = std::get<std::int64_t>(run.connection.scalar("SELECT count(*) FROM " + old + " WHERE " + misfit(*from, attribute)));
            if (misfits > 0)
                refuse(std::to_string(misfits) + " value(s) of " + source.name + "." + from->name + " cannot become " + destination.name + "."
                    + attribute.name + " of version \"" + run.destination.name + "\"");
        }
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
    auto statement = run.connection.prepare(insert);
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
        statement.bind(1, object.row());
        int index = 2;
        for (std::size_t position = 0; position < destination.attributes.size(); ++position) {
            auto& attribute = destination.attributes[position];
            auto set = created->valueAt(position);
            const Value& value = set ? *set : attribute.defaultValue;
            if (!fits(value, attribute.type))
                refuse("a value of " + source.name + " row " + std::to_string(object.row()) + " cannot become " + destination.name + "."
                    + attribute.name + " of version \"" + run.destination.name + "\"");
            statement.bind(index++, value);
        }
        for (auto& [column, from] : relationships)
            statement.bind(index++, from.empty() ? Value {} : object.value(from));
        statement.run();
        statement.reset();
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

// The source tables of a step sit in the file (the first step) or among the
// temporary tables (later ones); its destination tables sit among the temporary
// tables unless it is the last step. The versions in between thus never reach the
// file or its write-ahead log. Unqualified names find the right tables because no
// name is in both places at once.
void runStep(detail::Connection& connection, const ModelVersion& source, const ModelVersion& destination, const MigrationStep* custom,
    bool sourceIsStored, bool destinationIsStored)
{
    MigrationRun run { connection, source, destination };
    std::string schema = sourceIsStored ? "\"main\"." : "\"temp\".";
    for (auto& entity : source.entities) {
        std::vector<std::string> indexes;
        auto found = connection.prepare(std::string("SELECT name FROM ") + (sourceIsStored ? "main.sqlite_master" : "sqlite_temp_master")
            + " WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL");
        found.bind(1, entity.name);
        while (found.step())
            indexes.push_back(std::get<std::string>(found.column(0)));
        for (auto& index : indexes)
            connection.execute("DROP INDEX " + schema + sqlName(index));
        connection.execute("ALTER TABLE " + schema + sqlName(entity.name) + " RENAME TO " + sqlName(MigrationRun::oldTable(entity.name)));
    }
    detail::createTables(connection, destination, destinationIsStored ? detail::TableKind::stored : detail::TableKind::temporary);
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
        connection.execute("DROP TABLE " + schema + sqlName(MigrationRun::oldTable(entity.name)));
}

}

SourceObject::SourceObject(const detail::MigrationRun& run, const EntityDescription& entity, std::int64_t row,
    std::shared_ptr<const std::vector<std::string>> names, std::vector<Value> values)
    : m_run(&run), m_entity(&entity), m_row(row), m_names(std::move(names)), m_values(std::move(values))
{
}

Value SourceObject::value(const std::string& attribute) const
{
    for (std::size_t index = 0; index < m_names->size() && index < m_values.size(); ++index) {
        if ((*m_names)[index] == attribute)
            return m_values[index];
    }
    return Value {};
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
    auto& sql = m_run->selectByID[target->name];
    if (sql.empty())
        sql = selectSources(*target) + " WHERE \"id\" = ?";
    auto statement = m_run->connection.prepare(sql);
    statement.bind(1, row);
    if (!statement.step())
        return std::nullopt;
    return readSource(*m_run, *target, statement);
}

DestinationObject::DestinationObject(const EntityDescription& entity, const EntityDescription* sourceEntity)
    : m_entity(&entity), m_sourceEntity(sourceEntity), m_values(entity.attributes.size()), m_isSet(entity.attributes.size(), false)
{
}

void DestinationObject::walkAttributes(const std::function<void(const AttributeDescription&, const AttributeDescription*)>& handler) const
{
    for (auto& attribute : m_entity->attributes)
        handler(attribute, m_sourceEntity ? m_sourceEntity->attribute(attribute.sourceName()) : nullptr);
}

void DestinationObject::setValue(const std::string& attribute, Value value)
{
    for (std::size_t index = 0; index < m_entity->attributes.size(); ++index) {
        if (m_entity->attributes[index].name == attribute) {
            m_values[index] = std::move(value);
            m_isSet[index] = true;
            return;
        }
    }
    refuse("no attribute \"" + attribute + "\" in " + m_entity->name);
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
    // The versions in between stay in memory (they hold the tokens too).
    connection.execute("PRAGMA temp_store=MEMORY");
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
            runStep(connection, source, destination, custom, index == from, index + 1 == to);
        }
        detail::stamp(connection, chain, to);
        auto violations = std::get<std::int64_t>(connection.scalar("SELECT count(*) FROM pragma_foreign_key_check"));
        if (violations > 0)
            refuse(std::to_string(violations) + " link(s) point at missing objects after the migration");
        transaction.commit();
    } catch (...) {
        connection.execute("PRAGMA foreign_keys=ON");
        connection.execute("PRAGMA secure_delete=OFF");
        connection.execute("PRAGMA temp_store=DEFAULT");
        // A mapping that throws on its own refused the stored data; SQLite's and the
        // file system's failures keep their own kind (they say nothing about the data).
        try {
            throw;
        } catch (const StoreError&) {
            throw;
        } catch (const std::filesystem::filesystem_error&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const sturdel::Error& error) {
            refuse(error.description());
        } catch (const std::exception& error) {
            refuse(error.what());
        }
    }
    connection.execute("PRAGMA foreign_keys=ON");
    connection.execute("PRAGMA secure_delete=OFF");
    connection.execute("PRAGMA temp_store=DEFAULT");
    connection.execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

}
