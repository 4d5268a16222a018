#pragma once

#include "Internal/Log/Logger.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// Collects the whole lines a logger writes, in order, from any thread.
class LogCollector final : public internal::LogWriter {
public:
    static std::shared_ptr<LogCollector> make() { return std::make_shared<LogCollector>(); }

    void write(std::string_view line) override;

    std::vector<std::string> lines() const;
    // Every line joined, as a log file would hold them.
    std::string text() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// While alive, the default logger is an enabled one writing into `collector`;
// the previous default comes back after.
class DefaultLogScope {
public:
    DefaultLogScope();
    ~DefaultLogScope();
    DefaultLogScope(const DefaultLogScope&) = delete;
    DefaultLogScope& operator=(const DefaultLogScope&) = delete;

    const std::shared_ptr<LogCollector> collector = LogCollector::make();

private:
    std::shared_ptr<internal::Logger> m_previous;
};

}
