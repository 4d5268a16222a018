#include "Internal/Log/Logger.hpp"

#include "Platform/Foundation/DateFormatter.hpp"
#include "Sturdel/Lock.hpp"

#include <chrono>
#include <cstdint>
#include <limits>

namespace internal {

namespace {

std::mutex& defaultMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Leaked on purpose: lines may be logged while static destructors run.
std::shared_ptr<Logger>& defaultSlot()
{
    static auto* slot = new std::shared_ptr<Logger>();
    return *slot;
}

std::string_view levelText(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return "DEBUG";
    case LogLevel::info:
        return "INFO";
    case LogLevel::event:
        return "EVENT";
    case LogLevel::warning:
        return "WARN";
    case LogLevel::error:
        return "ERROR";
    }
    return "ERROR";
}

}

std::string_view levelName(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return "Debug";
    case LogLevel::info:
        return "Info";
    case LogLevel::event:
        return "Event";
    case LogLevel::warning:
        return "Warn";
    case LogLevel::error:
        return "Error";
    }
    return "Error";
}

// The writing half, made on the first line that is written: the lock, the
// time-stamp formatter and the writer. Used under the lock only.
struct Logger::Machinery {
    sturdel::Lock lock { true };
    // "yyyy-MM-dd HH:mm:ss.SSS" in two steps: the formatter's text of the whole
    // second is kept until the second changes (zone offsets only change at whole
    // seconds), and the milliseconds are appended as three ASCII digits.
    platform::foundation::DateFormatter secondFormatter { "yyyy-MM-dd HH:mm:ss" };
    std::int64_t formattedSecond = std::numeric_limits<std::int64_t>::min();
    std::string secondText;
    std::shared_ptr<LogWriter> writer;

    void appendTimestamp(std::string& line, std::chrono::system_clock::time_point now)
    {
        auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(now.time_since_epoch()).count();
        auto second = milliseconds >= 0 ? milliseconds / 1000 : (milliseconds - 999) / 1000;
        if (second != formattedSecond) {
            secondText = secondFormatter.string(
                std::chrono::system_clock::time_point(std::chrono::seconds(second)));
            formattedSecond = second;
        }
        auto fraction = static_cast<int>(milliseconds - second * 1000);
        line.append(secondText);
        line.push_back('.');
        line.push_back(static_cast<char>('0' + fraction / 100));
        line.push_back(static_cast<char>('0' + fraction / 10 % 10));
        line.push_back(static_cast<char>('0' + fraction % 10));
    }
};

std::shared_ptr<Logger> Logger::defaultInstance()
{
    std::lock_guard guard(defaultMutex());
    auto& slot = defaultSlot();
    if (!slot)
        slot = make(true);
    return slot;
}

void Logger::setDefaultInstance(std::shared_ptr<Logger> logger)
{
    std::shared_ptr<Logger> replaced;
    {
        std::lock_guard guard(defaultMutex());
        replaced = std::exchange(defaultSlot(), std::move(logger));
    }
    // The replaced logger may end here, outside the mutex.
}

std::shared_ptr<Logger> Logger::make(bool enabled, std::shared_ptr<LogWriter> writer)
{
    return std::make_shared<Logger>(enabled, std::move(writer));
}

Logger::Logger(bool enabled, std::shared_ptr<LogWriter> writer)
    : m_isEnabled(enabled)
    , m_writer(std::move(writer))
{
}

Logger::~Logger() = default;

Logger::Machinery& Logger::machinery()
{
    std::call_once(m_machineryOnce, [&] {
        auto made = std::make_unique<Machinery>();
        made->writer = m_writer ? m_writer : ConsoleWriter::make(1);
        m_machinery = std::move(made);
    });
    return *m_machinery;
}

void Logger::write(LogLevel level, const MessageBuilder& message)
{
    auto& parts = machinery();
    parts.lock.locked([&] {
        std::string text = message();
        auto levelPart = levelText(level);
        std::string line;
        line.reserve(text.size() + levelPart.size() + 32);
        // The time of writing: taken after the message is built.
        parts.appendTimestamp(line, std::chrono::system_clock::now());
        line.append(" [");
        line.append(levelPart);
        line.append("] ");
        line.append(text);
        line.push_back('\n');
        parts.writer->write(line);
    });
}

}
