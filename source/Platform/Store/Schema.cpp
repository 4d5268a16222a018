#include "Platform/Store/Schema.hpp"

#include "Platform/Store/Connection.hpp"

#include <set>

namespace platform::store::detail {

namespace {

std::int64_t pragmaInteger(Connection& connection, const std::string& pragma)
{
    auto value = connection.scalar("PRAGMA " + pragma);
    return std::holds_alternative<std::int64_t>(value) ? std::get<std::int64_t>(value) : 0;
}

std::string metadata(Connection& connection, const std::string& key)
{
    auto statement = connection.prepare("SELECT \"value\" FROM " + sqlName(metadataTable) + " WHERE \"key\" = ?");
    statement.bind(1, key);
    if (!statement.step())
        return {};
    auto value = statement.column(0);
    return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : std::string();
}

}

std::string columnType(AttributeType type)
{
    switch (type) {
    case AttributeType::integer:
    case AttributeType::boolean:
        return "INTEGER";
    case AttributeType::real:
    case AttributeType::date:
        return "REAL";
    case AttributeType::string:
    case AttributeType::uri:
        return "TEXT";
    case AttributeType::binary:
        return "BLOB";
    case AttributeType::any:
        return "BLOB"; // no affinity: values stay as given
    }
    return "";
}

SchemaState inspect(Connection& connection, const ModelChain& chain)
{
    auto tables = pragmaInteger(connection, "schema_version") == 0
        ? 0
        : std::get<std::int64_t>(connection.scalar("SELECT count(*) FROM sqlite_master"));
    auto application = pragmaInteger(connection, "application_id");
    auto userVersion = pragmaInteger(connection, "user_version");
    if (tables == 0 && application == 0 && userVersion == 0)
        return { SchemaState::Kind::empty, -1, {} };
    if (application != applicationID)
        return { SchemaState::Kind::mismatch, -1, "the file is not a store of this application" };
    auto hasMetadata = std::get<std::int64_t>(connection.scalar(
        "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '" + std::string(metadataTable) + "'"));
    if (!hasMetadata)
        return { SchemaState::Kind::mismatch, -1, "the store has no version stamp" };
    auto model = metadata(connection, "model");
    auto version = metadata(connection, "version");
    if (model != chain.modelName)
        return { SchemaState::Kind::mismatch, -1, "the store holds model \"" + model + "\", not \"" + chain.modelName + "\"" };
    int index = chain.indexOf(version);
    if (index < 0)
        return { SchemaState::Kind::mismatch, -1, "version \"" + version + "\" is not in the chain of model \"" + model + "\"" };
    if (userVersion != index + 1)
        return { SchemaState::Kind::mismatch, -1, "the version stamps disagree" };
    auto reason = tableMismatch(connection, chain.versions[static_cast<std::size_t>(index)]);
    if (!reason.empty())
        return { SchemaState::Kind::mismatch, index, reason };
    if (index + 1 == static_cast<int>(chain.versions.size()))
        return { SchemaState::Kind::current, index, {} };
    return { SchemaState::Kind::earlier, index, {} };
}

std::string tableMismatch(Connection& connection, const ModelVersion& version)
{
    for (auto& entity : version.entities) {
        auto statement = connection.prepare("SELECT name FROM pragma_table_info(?)");
        statement.bind(1, entity.name);
        std::set<std::string> found;
        while (statement.step())
            found.insert(std::get<std::string>(statement.column(0)));
        std::set<std::string> expected { "id" };
        for (auto& column : entity.columnNames())
            expected.insert(column);
        if (found != expected)
            return "the table of " + entity.name + " does not match version \"" + version.name + "\"";
    }
    return {};
}

void createTables(Connection& connection, const ModelVersion& version, TableKind kind)
{
    for (auto& entity : version.entities) {
        std::string sql = (kind == TableKind::temporary ? "CREATE TEMP TABLE " : "CREATE TABLE ") + sqlName(entity.name) + " (\"id\" INTEGER PRIMARY KEY";
        for (auto& attribute : entity.attributes)
            sql += ", " + sqlName(attribute.name) + " " + columnType(attribute.type);
        for (auto& relationship : entity.relationships) {
            if (!relationship.isToMany)
                sql += ", " + sqlName(relationship.name) + " INTEGER REFERENCES " + sqlName(relationship.destination) + "(\"id\")";
        }
        sql += ")";
        connection.execute(sql);
        if (kind == TableKind::temporary)
            continue;
        for (auto& relationship : entity.relationships) {
            if (!relationship.isToMany) {
                connection.execute("CREATE INDEX " + sqlName(entity.name + "_" + relationship.name) + " ON "
                    + sqlName(entity.name) + "(" + sqlName(relationship.name) + ")");
            }
        }
    }
}

void stamp(Connection& connection, const ModelChain& chain, int versionIndex)
{
    connection.execute("CREATE TABLE IF NOT EXISTS " + sqlName(metadataTable) + " (\"key\" TEXT PRIMARY KEY, \"value\" TEXT NOT NULL)");
    auto write = connection.prepare("INSERT OR REPLACE INTO " + sqlName(metadataTable) + " (\"key\", \"value\") VALUES (?, ?)");
    write.bind(1, std::string("model")).bind(2, chain.modelName).run();
    auto version = connection.prepare("INSERT OR REPLACE INTO " + sqlName(metadataTable) + " (\"key\", \"value\") VALUES (?, ?)");
    version.bind(1, std::string("version")).bind(2, chain.versions[static_cast<std::size_t>(versionIndex)].name).run();
    connection.execute("PRAGMA application_id=" + std::to_string(applicationID));
    connection.execute("PRAGMA user_version=" + std::to_string(versionIndex + 1));
}

}
