#pragma once

#include "Sturdel/Error.hpp"

#include <string>

namespace platform::store {

// The store's failures. `sqlite` carries SQLite's result code and message; the
// others say why a store or a request was refused.
class StoreError : public sturdel::Error {
public:
    enum class Kind {
        sqlite = 0,
        modelMismatch = 1,
        migrationRequired = 2,
        migrationFailed = 3,
        invalidRequest = 4,
        storeNotAdded = 5,
        // The desktop's keyring (Secret Service) refused a secret or did not answer.
        keyring = 6,
    };

    StoreError(Kind kind, std::string message, int sqliteCode = 0)
        : m_kind(kind), m_message(std::move(message)), m_sqliteCode(sqliteCode)
    {
    }

    Kind kind() const { return m_kind; }
    int sqliteCode() const { return m_sqliteCode; }
    const std::string& message() const { return m_message; }

    // The file's own content is bad: SQLite calls it corrupt or not a database, or
    // it does not fit the model chain, or a migration refused its data. Only these
    // justify moving a library aside; a lock, a permission, a full disk or an I/O
    // failure says nothing about the data.
    bool isCorruption() const;
    // Another connection (or process) holds the file; trying later may succeed.
    bool isBusy() const;

    std::string description() const override;
    std::string domain() const override { return "StoreError"; }
    std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }

private:
    Kind m_kind;
    std::string m_message;
    int m_sqliteCode;
};

}
