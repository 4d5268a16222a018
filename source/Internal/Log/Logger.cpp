#include "Internal/Log/Logger.hpp"

#include "Platform/Foundation/DateFormatter.hpp"
#include "Sturdel/Lock.hpp"

#include <chrono>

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
// time-stamp formatter and the writer.
struct Logger::Machinery {
    sturdel::Lock lock { true };
    platform::foundation::DateFormatter timestamp { "yyyy-MM-dd HH:mm:ss.SSS" };
    std::shared_ptr<LogWriter> writer;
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
        // The time of writing: taken after the message is built.
        auto stamp = parts.timestamp.string(std::chrono::system_clock::now());
        auto levelPart = levelText(level);
        std::string line;
        line.reserve(stamp.size() + levelPart.size() + text.size() + 5);
        line.append(stamp);
        line.append(" [");
        line.append(levelPart);
        line.append("] ");
        line.append(text);
        line.push_back('\n');
        parts.writer->write(line);
    });
}

}
