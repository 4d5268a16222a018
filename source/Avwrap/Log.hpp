#pragma once

#include "Platform/Foundation/SerialQueue.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace avwrap {

// Takes over FFmpeg's process-wide log output and prints it, with the transcoding
// library's own progress lines, on standard output from one serial queue
// labelled "Log": lines are written whole, in the order they passed the level
// filter, and the caller never waits for the printing.
//
// The level is FFmpeg's own, process-wide setting. FFmpeg calls the bridge on
// whatever thread logs; formatting and filtering run on that thread.
// All members may be called from any thread.
class Log {
public:
    enum class Level { quiet, panic, fatal, error, warning, info, verbose, debug, trace };

    // FFmpeg's number of a level: the position times 8, minus 8.
    static constexpr int native(Level level) { return static_cast<int>(level) * 8 - 8; }
    // The level of exactly one of FFmpeg's nine numbers, none for any other.
    static std::optional<Level> levelFromNative(int native);

    // A new log; installs the bridge (again) as FFmpeg's log callback.
    static std::shared_ptr<Log> make();
    // The log the bridge and the transcoding library write through, made and
    // installed on first use.
    static std::shared_ptr<Log> defaultInstance();
    static void setDefaultInstance(std::shared_ptr<Log> log);

    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // FFmpeg's current level (a value outside the nine reads as the nearest lower one).
    Level level() const;
    void setLevel(Level level);

    // Whether a message of `level` would be printed now; lets callers skip
    // building lines nobody will see.
    bool wants(Level level) const;
    // The same answer from the level last set through `setLevel` (or FFmpeg's
    // starting level), read from one atomic: no lock and no log instance, so
    // per-frame callers pay nothing while their level is off.
    static bool isEnabled(Level level);

    // Prints `message` and a line break when `level` passes the filter.
    void log(Level level, std::string_view message) { log(level, message, true); }

    // Where the lines go instead of standard output, one call per line (a piece of
    // a message FFmpeg sends in several calls is a line of its own), without its line
    // break, on the log's queue in the order the lines passed the filter. The
    // application hands them to its logger, so they carry its time and level. None
    // (the start) prints them as they are.
    using Sink = std::function<void(Level level, std::string_view line)>;
    static void setSink(Sink sink);

    // The queue that prints; tests drain it with `sync`.
    const std::shared_ptr<platform::foundation::SerialQueue>& queue() const { return m_queue; }

private:
    Log();

    friend struct LogBridge;
    // FFmpeg's formatted lines end with their own line break.
    void log(Level level, std::string_view message, bool linebreak);

    std::shared_ptr<platform::foundation::SerialQueue> m_queue;
};

}
