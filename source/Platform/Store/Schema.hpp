#pragma once

// Tables and version stamps of a store file. Private to the store's .cpp files.

#include "Platform/Store/Model.hpp"

#include <string>

namespace platform::store::detail {

class Connection;

// Our own `PRAGMA application_id` ("Tav2").
constexpr std::int32_t applicationID = 0x54617632;
constexpr const char* metadataTable = "_StoreMetadata";

struct SchemaState {
    enum class Kind { empty, current, earlier, mismatch };
    Kind kind = Kind::empty;
    int versionIndex = -1;
    std::string reason;
};

// What the file holds, judged against the chain.
SchemaState inspect(Connection& connection, const ModelChain& chain);
// Whether the tables of `version` are there with exactly its columns; the reason when not.
std::string tableMismatch(Connection& connection, const ModelVersion& version);
// Creates the version's tables (inside the caller's transaction): in the file with
// the relationship indexes, or, for the versions a migration passes through, as
// temporary tables without them.
enum class TableKind { stored, temporary };
void createTables(Connection& connection, const ModelVersion& version, TableKind kind = TableKind::stored);
// Writes the stamps naming `version` (inside the caller's transaction).
void stamp(Connection& connection, const ModelChain& chain, int versionIndex);
std::string columnType(AttributeType type);

}
