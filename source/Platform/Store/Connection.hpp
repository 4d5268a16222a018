#pragma once

// The store's own thin layer over the SQLite C API. Included only by the store's
// .cpp files; nothing outside the store sees SQLite.

#include "Platform/Store/Value.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::store::detail {

class Connection;

// One prepared statement in use. Parameters are always bound, never spliced into
// the text. Releasing it resets the statement for the connection's cache.
class Statement {
public:
    // `inUse` is the cache entry's flag, cleared on release; none for an uncached statement.
    Statement(Connection& connection, sqlite3_stmt* statement, bool* inUse);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;

    // 1-based, as SQLite counts.
    Statement& bind(int index, const Value& value);
    // One step: true while it yields a row.
    bool step();
    // Steps to the end.
    void run();
    // Ready to run again, with no values bound.
    void reset();
    int columnCount() const;
    Value column(int index) const;
    std::int64_t integer(int index) const;
    bool isNull(int index) const;

private:
    Connection* m_connection;
    sqlite3_stmt* m_statement;
    bool* m_inUse;
};

// One SQLite connection, used by one thread at a time (the store's queue for the
// writer, the main thread for the main context's reader).
class Connection {
public:
    enum class Mode { writer, reader };

    // Opens an existing file (reader) or opens and prepares one (writer: WAL,
    // synchronous FULL, foreign keys on). Throws StoreError.
    // Waits up to `busyTimeout` for another connection's lock before a statement
    // fails with SQLITE_BUSY.
    static std::unique_ptr<Connection> open(const std::filesystem::path& path, Mode mode,
        std::chrono::milliseconds busyTimeout = std::chrono::milliseconds(10000));
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs statements without parameters (pragmas, schema text of our own model).
    void execute(std::string_view sql);
    // A statement from the cache, or a fresh one while the cached one is in use.
    Statement prepare(const std::string& sql);

    std::int64_t lastInsertRowID() const;
    int changes() const;
    // The first column of the first row of a parameterless query, or none.
    Value scalar(const std::string& sql);

    [[noreturn]] void fail(int code) const;

private:
    explicit Connection(sqlite3* database) : m_database(database) { }

    struct Cached {
        sqlite3_stmt* statement = nullptr;
        bool isInUse = false;
    };

    sqlite3* m_database;
    std::unordered_map<std::string, Cached> m_cache;
};

// Begins on construction, rolls back on destruction unless committed.
class SQLTransaction {
public:
    SQLTransaction(Connection& connection, bool immediate = true);
    ~SQLTransaction();
    SQLTransaction(const SQLTransaction&) = delete;
    SQLTransaction& operator=(const SQLTransaction&) = delete;
    void commit();

private:
    Connection& m_connection;
    bool m_isOpen = true;
};

}
