#pragma once

#include "Support/TemporaryDirectory.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace support {

// Environment variables a fixture changes, put back as they were by `restore()`.
class EnvironmentChanges {
public:
    EnvironmentChanges() = default;
    EnvironmentChanges(const EnvironmentChanges&) = delete;
    EnvironmentChanges& operator=(const EnvironmentChanges&) = delete;
    ~EnvironmentChanges() { restore(); }

    // Keeps the variable's present value (or its absence) for `restore()`.
    void remember(const std::string& name)
    {
        const char* value = std::getenv(name.c_str());
        m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    void set(const std::string& name, const std::string& value)
    {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }

    // Latest change first, so a variable changed twice ends as it began.
    void restore()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
        m_saved.clear();
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// A cache folder of the test's own (and so a temporary folder of its own) for as long
// as it lives; the variable is put back after, so later tests do not inherit a removed folder.
class PrivateCacheHome {
public:
    PrivateCacheHome() { m_environment.set("XDG_CACHE_HOME", m_folder.path()); }
    std::string path() const { return m_folder.path(); }

private:
    TemporaryDirectory m_folder;
    EnvironmentChanges m_environment;
};

}
