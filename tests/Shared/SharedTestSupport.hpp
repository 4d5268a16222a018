#pragma once

#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shared::test {

// HOME in a folder of the test's own, with the XDG folders unset; restored afterwards.
class HomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto name : { "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME" }) {
            auto value = std::getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        ::setenv("HOME", home.path().c_str(), 1);
    }

    void TearDown() override
    {
        for (auto& [name, value] : saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    support::TemporaryDirectory home;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

}
