#include "Platform/Store/Connection.hpp"

#include "Platform/Store/StoreError.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::store::detail {

namespace {

[[noreturn]] void throwCode(sqlite3* database, int code)
{
    std::string message = database ? sqlite3_errmsg(database) : sqlite3_errstr(code);
    throw StoreError(StoreError::Kind::sqlite, message, code);
}

// The database file is made before SQLite opens it, so that it (and the -wal and
// -shm files, which SQLite gives the database's mode) is readable by its owner only.
void createPrivately(const std::filesystem::path& path)
{
    auto folder = path.parent_path();
    if (!folder.empty() && !std::filesystem::exists(folder)) {
        std::filesystem::create_directories(folder);
        ::chmod(folder.c_str(), 0700);
    }
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        throw StoreError(StoreError::Kind::sqlite, "cannot create " + path.string() + ": " + std::strerror(errno), SQLITE_CANTOPEN);
    ::close(descriptor);
}

}

Statement::Statement(Connection& connection, sqlite3_stmt* statement, bool* inUse)
    : m_connection(&connection), m_statement(statement), m_inUse(inUse)
{
}

Statement::Statement(Statement&& other) noexcept
    : m_connection(other.m_connection), m_statement(other.m_statement), m_inUse(other.m_inUse)
{
    other.m_statement = nullptr;
}

Statement::~Statement()
{
    if (!m_statement)
        return;
    if (m_inUse) {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        *m_inUse = false;
    } else {
        sqlite3_finalize(m_statement);
    }
}

Statement& Statement::bind(int index, const Value& value)
{
    int code = std::visit([&](const auto& held) -> int {
        using Held = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<Held, std::monostate>)
            return sqlite3_bind_null(m_statement, index);
        else if constexpr (std::is_same_v<Held, std::int64_t>)
            return sqlite3_bind_int64(m_statement, index, held);
        else if constexpr (std::is_same_v<Held, double>)
            return sqlite3_bind_double(m_statement, index, held);
        else if constexpr (std::is_same_v<Held, std::string>)
            return sqlite3_bind_text64(m_statement, index, held.data(), held.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        else
            return sqlite3_bind_blob64(m_statement, index, held.data(), held.size(), SQLITE_TRANSIENT);
    }, value);
    if (code != SQLITE_OK)
        m_connection->fail(code);
    return *this;
}

bool Statement::step()
{
    int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    m_connection->fail(code);
}

void Statement::run()
{
    while (step()) { }
}

void Statement::reset()
{
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

Value Statement::column(int index) const
{
    switch (sqlite3_column_type(m_statement, index)) {
    case SQLITE_INTEGER:
        return std::int64_t(sqlite3_column_int64(m_statement, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_statement, index);
    case SQLITE_TEXT: {
        auto text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
        return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, index)));
    }
    case SQLITE_BLOB: {
        auto bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_statement, index));
        return Blob(bytes, bytes + sqlite3_column_bytes(m_statement, index));
    }
    default:
        return std::monostate {};
    }
}

std::int64_t Statement::integer(int index) const
{
    return sqlite3_column_int64(m_statement, index);
}

bool Statement::isNull(int index) const
{
    return sqlite3_column_type(m_statement, index) == SQLITE_NULL;
}

std::unique_ptr<Connection> Connection::open(const std::filesystem::path& path, Mode mode, std::chrono::milliseconds busyTimeout)
{
    if (mode == Mode::writer)
        createPrivately(path);
    sqlite3* database = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    int code = sqlite3_open_v2(path.c_str(), &database, flags, nullptr);
    if (code != SQLITE_OK) {
        std::string message = database ? sqlite3_errmsg(database) : sqlite3_errstr(code);
        sqlite3_close_v2(database);
        throw StoreError(StoreError::Kind::sqlite, message, code);
    }
    std::unique_ptr<Connection> connection(new Connection(database));
    sqlite3_busy_timeout(database, static_cast<int>(busyTimeout.count()));
    if (mode == Mode::writer) {
        // Reading the journal mode is the first access: a file that is not a
        // database fails here.
        connection->execute("PRAGMA journal_mode=WAL");
        connection->execute("PRAGMA synchronous=FULL");
        connection->execute("PRAGMA foreign_keys=ON");
    } else {
        connection->execute("PRAGMA query_only=ON");
    }
    return connection;
}

Connection::~Connection()
{
    for (auto& [sql, cached] : m_cache)
        sqlite3_finalize(cached.statement);
    sqlite3_close_v2(m_database);
}

void Connection::fail(int code) const
{
    throwCode(m_database, code);
}

void Connection::execute(std::string_view sql)
{
    std::string text(sql);
    char* error = nullptr;
    int code = sqlite3_exec(m_database, text.c_str(), nullptr, nullptr, &error);
    if (code != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errstr(code);
        sqlite3_free(error);
        throw StoreError(StoreError::Kind::sqlite, message, code);
    }
}

Statement Connection::prepare(const std::string& sql)
{
    auto found = m_cache.find(sql);
    if (found != m_cache.end() && !found->second.isInUse) {
        found->second.isInUse = true;
        return Statement(*this, found->second.statement, &found->second.isInUse);
    }
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v3(m_database, sql.c_str(), static_cast<int>(sql.size()),
        found == m_cache.end() ? SQLITE_PREPARE_PERSISTENT : 0, &statement, nullptr);
    if (code != SQLITE_OK)
        fail(code);
    if (found != m_cache.end())
        return Statement(*this, statement, nullptr);
    auto [entry, inserted] = m_cache.emplace(sql, Cached { statement, true });
    return Statement(*this, statement, &entry->second.isInUse);
}

std::int64_t Connection::lastInsertRowID() const
{
    return sqlite3_last_insert_rowid(m_database);
}

int Connection::changes() const
{
    return sqlite3_changes(m_database);
}

Value Connection::scalar(const std::string& sql)
{
    auto statement = prepare(sql);
    if (!statement.step())
        return std::monostate {};
    return statement.column(0);
}

SQLTransaction::SQLTransaction(Connection& connection, bool immediate)
    : m_connection(connection)
{
    m_connection.execute(immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

SQLTransaction::~SQLTransaction()
{
    if (m_isOpen) {
        try {
            m_connection.execute("ROLLBACK");
        } catch (...) {
            // A failed commit may already have ended the transaction.
        }
    }
}

void SQLTransaction::commit()
{
    m_connection.execute("COMMIT");
    m_isOpen = false;
}

}
