#include "Platform/Store/StoreError.hpp"

#include <sqlite3.h>

namespace platform::store {

std::string StoreError::description() const
{
    switch (m_kind) {
    case Kind::sqlite:
        return "SQLite error " + std::to_string(m_sqliteCode) + ": " + m_message;
    case Kind::modelMismatch:
        return "The store does not match its model: " + m_message;
    case Kind::migrationRequired:
        return "The store needs a migration: " + m_message;
    case Kind::migrationFailed:
        return "The store migration failed: " + m_message;
    case Kind::invalidRequest:
        return "Invalid store request: " + m_message;
    case Kind::storeNotAdded:
        return "No store has been added to the stack";
    case Kind::keyring:
        return "The keyring did not answer: " + m_message;
    }
    return m_message;
}

bool StoreError::isCorruption() const
{
    switch (m_kind) {
    case Kind::modelMismatch:
    case Kind::migrationFailed:
        return true;
    case Kind::sqlite: {
        int primary = m_sqliteCode & 0xff;
        return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
    }
    default:
        return false;
    }
}

bool StoreError::isBusy() const
{
    int primary = m_sqliteCode & 0xff;
    return m_kind == Kind::sqlite && (primary == SQLITE_BUSY || primary == SQLITE_LOCKED);
}

}
