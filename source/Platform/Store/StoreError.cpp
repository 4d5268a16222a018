#include "Platform/Store/StoreError.hpp"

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
    }
    return m_message;
}

}
