#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The crash handler of the dying process. Everything it touches is reserved by
// `install`: the report message with its frame and module arrays, the output buffer
// and the path of the Pending folder. The handler itself allocates nothing, takes no
// lock and uses no stdio, so a crash inside `malloc` still leaves a report. Internal
// to the telemetry client.
namespace platform::system::crash {

// Installs the handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and SIGTRAP on an
// alternate stack, and a terminate handler that records an uncaught exception and
// aborts. Reports go to `pendingFolder` as "<crash_time_ms>-<pid>.crash", mode 0600.
// Once per process; later calls only update nothing and return.
void install(const std::filesystem::path& pendingFolder, const std::string& appVersion);

// The home folder written "~", for texts that leave the machine.
std::string abbreviatingHome(std::string text);

// A random UUID version 4, as text.
std::string makeUUID();

// Milliseconds since the epoch.
std::int64_t nowMilliseconds();

}
