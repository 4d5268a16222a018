#pragma once

#include "Internal/Log/LogWriter.hpp"
#include "Internal/Log/MessageBuilder.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>

namespace internal {

enum class LogLevel { debug, info, event, warning, error };

// The level's name in the logging machinery ("Debug" … "Warn", "Error"); lines
// show it upper-cased: a warning is [WARN].
std::string_view levelName(LogLevel level);

// The application's logger. Every line is
//   "yyyy-MM-dd HH:mm:ss.SSS [LEVEL] message\n"
// (Gregorian calendar, local time zone, ASCII digits whatever the user's locale)
// written to standard output on the calling thread before `log` returns.
//
// Any thread. `isEnabled` and the default instance are atomic. Each line, its
// message builder included, is made and written under the logger's recursive
// lock: lines of different threads never interleave, and a builder may itself
// log (its line comes out first).
class Logger {
public:
    // The shared logger, made on first use (exactly once), and replaceable.
    static std::shared_ptr<Logger> defaultInstance();
    static void setDefaultInstance(std::shared_ptr<Logger> logger);

    static std::shared_ptr<Logger> make(bool enabled = true, std::shared_ptr<LogWriter> writer = nullptr);
    // Without a writer, lines go to standard output.
    explicit Logger(bool enabled = true, std::shared_ptr<LogWriter> writer = nullptr);
    virtual ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    bool isEnabled() const { return m_isEnabled.load(std::memory_order_relaxed); }
    void setEnabled(bool isEnabled) { m_isEnabled.store(isEnabled, std::memory_order_relaxed); }

    // Each takes a callable returning the message (built only when the line is
    // written) or, for fixed texts, the text itself.
    template<typename Message> void logDebug(Message&& message) { log(LogLevel::debug, std::forward<Message>(message)); }
    template<typename Message> void logInfo(Message&& message) { log(LogLevel::info, std::forward<Message>(message)); }
    template<typename Message> void logEvent(Message&& message) { log(LogLevel::event, std::forward<Message>(message)); }
    template<typename Message> void logWarning(Message&& message) { log(LogLevel::warning, std::forward<Message>(message)); }
    template<typename Message> void logError(Message&& message) { log(LogLevel::error, std::forward<Message>(message)); }

    template<typename Message>
    void log(LogLevel level, Message&& message)
    {
        if (!isEnabled())
            return;
        if constexpr (std::is_invocable_v<Message&>) {
            write(level, MessageBuilder(message));
        } else {
            std::string_view text = message;
            write(level, MessageBuilder([text] { return std::string(text); }));
        }
    }

protected:
    // Writes one line; called only while enabled. Subclasses may route lines
    // elsewhere; the builder is called at most once.
    virtual void write(LogLevel level, const MessageBuilder& message);

private:
    struct Machinery;
    Machinery& machinery();

    std::atomic<bool> m_isEnabled;
    std::shared_ptr<LogWriter> m_writer;
    std::once_flag m_machineryOnce;
    std::unique_ptr<Machinery> m_machinery;
};

}
