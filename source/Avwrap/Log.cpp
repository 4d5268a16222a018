#include "Avwrap/Log.hpp"

#include "Avwrap/FFmpeg.hpp"
#include "Sturdel/Lock.hpp"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace avwrap {

namespace {

// FFmpeg may log from its own threads until the process ends, so the default
// log and its lock are never destroyed.
sturdel::Lock& defaultLock()
{
    static auto* lock = new sturdel::Lock();
    return *lock;
}

std::shared_ptr<Log>& defaultSlot()
{
    static auto* log = new std::shared_ptr<Log>();
    return *log;
}

// Read on the log queues, set from any thread.
sturdel::Lock& sinkLock()
{
    static auto* lock = new sturdel::Lock();
    return *lock;
}

std::shared_ptr<const Log::Sink>& sinkSlot()
{
    static auto* sink = new std::shared_ptr<const Log::Sink>();
    return *sink;
}

bool passes(int messageNative, int currentNative)
{
    return currentNative == Log::native(Log::Level::trace) || messageNative <= currentNative;
}

// A copy of FFmpeg's level kept by `setLevel`: FFmpeg's own is a plain integer.
std::atomic<int>& enabledNative()
{
    static std::atomic<int> native { av_log_get_level() };
    return native;
}

}

struct LogBridge {
    static void callback(void* context, int level, const char* format, va_list arguments)
    {
        auto logLevel = Log::levelFromNative(level);
        if (!logLevel || !format || !Log::isEnabled(*logLevel))
            return;
        // The prefix flag starts set on every call, so each piece of a message
        // that FFmpeg sends in several calls carries its context prefix.
        int printPrefix = 1;
        char line[1024];
        va_list copy;
        va_copy(copy, arguments);
        int written = av_log_format_line2(context, level, format, copy, line, sizeof line, &printPrefix);
        va_end(copy);
        // A line FFmpeg cannot format is dropped.
        if (written < 0)
            return;
        Log::defaultInstance()->log(*logLevel, std::string_view(line), false);
    }
};

std::optional<Log::Level> Log::levelFromNative(int native)
{
    if (native < -8 || native > 56 || native % 8 != 0)
        return std::nullopt;
    return static_cast<Level>((native + 8) / 8);
}

Log::Log()
    : m_queue(platform::foundation::SerialQueue::make("Log"))
{
    av_log_set_callback(&LogBridge::callback);
}

std::shared_ptr<Log> Log::make()
{
    return std::shared_ptr<Log>(new Log());
}

std::shared_ptr<Log> Log::defaultInstance()
{
    return defaultLock().locked([] {
        auto& slot = defaultSlot();
        if (!slot)
            slot = make();
        return slot;
    });
}

void Log::setDefaultInstance(std::shared_ptr<Log> log)
{
    defaultLock().locked([&] { defaultSlot() = std::move(log); });
}

Log::Level Log::level() const
{
    int native = av_log_get_level();
    if (native < Log::native(Level::quiet))
        return Level::quiet;
    if (native > Log::native(Level::trace))
        return Level::trace;
    return static_cast<Level>((native + 8) / 8);
}

void Log::setLevel(Level level)
{
    av_log_set_level(native(level));
    enabledNative().store(native(level), std::memory_order_relaxed);
}

bool Log::wants(Level level) const
{
    return passes(native(level), av_log_get_level());
}

bool Log::isEnabled(Level level)
{
    return passes(native(level), enabledNative().load(std::memory_order_relaxed));
}

void Log::setSink(Sink sink)
{
    auto held = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    sinkLock().locked([&] { sinkSlot() = std::move(held); });
}

void Log::log(Level level, std::string_view message, bool linebreak)
{
    if (!wants(level))
        return;
    m_queue->async([text = std::string(message), linebreak, level] {
        auto sink = sinkLock().locked([] { return sinkSlot(); });
        if (sink) {
            std::string_view line = text;
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.remove_suffix(1);
            if (!line.empty())
                (*sink)(level, line);
            return;
        }
        // Written as bytes, never as a format.
        std::fwrite(text.data(), 1, text.size(), stdout);
        if (linebreak)
            std::fputc('\n', stdout);
        std::fflush(stdout);
    });
}

}
