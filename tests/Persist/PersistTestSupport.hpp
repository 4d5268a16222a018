#pragma once

#include "Internal/Log/Logger.hpp"
#include "Platform/Store/DataStack.hpp"
#include "Support/EventLoop.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace persisttest {

class CollectingWriter final : public internal::LogWriter {
public:
    void write(std::string_view line) override
    {
        std::lock_guard guard(mutex);
        lines.emplace_back(line);
    }

    // The lines' messages, without time and level, when they contain `part`.
    std::vector<std::string> containing(const std::string& part)
    {
        std::lock_guard guard(mutex);
        std::vector<std::string> found;
        for (auto& line : lines) {
            if (line.find(part) != std::string::npos)
                found.push_back(line);
        }
        return found;
    }

    std::mutex mutex;
    std::vector<std::string> lines;
};

// A fresh HOME (with XDG_DATA_HOME, XDG_CACHE_HOME and XDG_CONFIG_HOME unset), a
// collecting logger and no default stack, restored afterwards.
class HomeTest : public support::EventLoopTest {
protected:
    void SetUp() override
    {
        EventLoopTest::SetUp();
        for (auto name : { "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME" }) {
            auto value = std::getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        ::setenv("HOME", home.path().c_str(), 1);
        writer = std::make_shared<CollectingWriter>();
        previousLogger = internal::Logger::defaultInstance();
        internal::Logger::setDefaultInstance(internal::Logger::make(true, writer));
    }

    void TearDown() override
    {
        platform::store::DataStack::setDefaultStack(nullptr);
        internal::Logger::setDefaultInstance(previousLogger);
        for (auto& [name, value] : saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    support::TemporaryDirectory home;
    std::shared_ptr<CollectingWriter> writer;
    std::shared_ptr<internal::Logger> previousLogger;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

}
