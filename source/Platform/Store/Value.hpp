#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace platform::store {

using Blob = std::vector<std::uint8_t>;
using Date = std::chrono::system_clock::time_point;

// One stored value as SQLite holds it. Booleans are integers 0/1, dates REAL
// seconds since 1970 UTC, URIs the file-URL text; the attribute's description
// says which reading applies.
using Value = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

inline bool isNull(const Value& value) { return std::holds_alternative<std::monostate>(value); }

inline double secondsSince1970(Date date)
{
    return std::chrono::duration<double>(date.time_since_epoch()).count();
}

inline Date dateFromSeconds(double seconds)
{
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
}

}
