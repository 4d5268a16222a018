#pragma once

// Direct SQLite access for checking what the store wrote, beside the store's own layer.

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace storetest {

class RawSQLite {
public:
    explicit RawSQLite(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &m_database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path;
    }
    ~RawSQLite() { sqlite3_close_v2(m_database); }
    RawSQLite(const RawSQLite&) = delete;
    RawSQLite& operator=(const RawSQLite&) = delete;

    void execute(const std::string& sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(m_database, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (error ? error : "");
            sqlite3_free(error);
        }
    }

    // Every row as its columns' texts ("NULL" for null).
    std::vector<std::vector<std::string>> rows(const std::string& sql)
    {
        std::vector<std::vector<std::string>> result;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_database, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_database);
            return result;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                auto text = sqlite3_column_text(statement, column);
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
            }
            result.push_back(std::move(row));
        }
        sqlite3_finalize(statement);
        return result;
    }

    std::string scalar(const std::string& sql)
    {
        auto all = rows(sql);
        return all.empty() || all.front().empty() ? std::string() : all.front().front();
    }

private:
    sqlite3* m_database = nullptr;
};

}
