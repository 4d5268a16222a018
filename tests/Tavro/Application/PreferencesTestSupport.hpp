#pragma once

#include "Internal/Preferences.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Support/LogCollector.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tavro::test {

// Fresh user defaults of the test's own (in a temporary XDG_CONFIG_HOME) as the
// shared store, and a collecting default logger; both restored afterwards.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto const saved = std::getenv("XDG_CONFIG_HOME");
        previousConfig = saved ? std::optional<std::string>(saved) : std::nullopt;
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        previousStore = internal::Preferences::shared();
        defaults = platform::foundation::UserDefaults::make(std::string(config.path()) + "/defaults.plist");
        internal::Preferences::setShared(internal::Preferences::make(defaults));
        log.emplace();
    }

    void TearDown() override
    {
        log.reset();
        internal::Preferences::setShared(previousStore);
        if (previousConfig)
            ::setenv("XDG_CONFIG_HOME", previousConfig->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

    std::vector<std::string> logLines() const { return log->collector->lines(); }

    support::TemporaryDirectory config;
    std::shared_ptr<platform::foundation::UserDefaults> defaults;
    std::optional<support::DefaultLogScope> log;

private:
    std::shared_ptr<internal::Preferences> previousStore;
    std::optional<std::string> previousConfig;
};

}
