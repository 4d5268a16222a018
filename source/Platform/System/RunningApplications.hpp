#pragma once

#include "Platform/Reactive/Signal.hpp"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QFileSystemWatcher;
class QTimer;

namespace platform::system {

// A process registered as a running copy of a program. Two entries are the same
// process when pid and start time agree (a pid alone is reused).
struct RunningApplication {
    std::optional<std::string> bundleIdentifier;
    pid_t processIdentifier = 0;
    // Clock ticks after boot, as /proc/<pid>/stat gives it.
    std::uint64_t startTime = 0;

    friend bool operator==(const RunningApplication& a, const RunningApplication& b)
    {
        return a.processIdentifier == b.processIdentifier && a.startTime == b.startTime;
    }
};

// The running copies of our programs. Each copy registers a file named by its pid in
// the instances folder and holds an exclusive lock on it for its whole life: a listed
// file whose lock is free belongs to a process that is gone (killed, or crashed) and
// is removed. The folder is "Tavro 2/Instances" in $XDG_RUNTIME_DIR, else in
// $XDG_CACHE_HOME (~/.cache); both levels are made 0700 and must be real folders of
// this user, never symlinks. Listing works from any thread; `changes()` and the
// watching it starts belong to the main thread.
class RunningApplications {
public:
    static std::shared_ptr<RunningApplications> shared();
    // A poll each second while other processes are listed.
    static constexpr std::chrono::milliseconds defaultPollInterval { 1000 };
    // Over `folder` instead of the environment's, polling at `pollInterval` (tests).
    static std::shared_ptr<RunningApplications> make(
        std::optional<std::filesystem::path> folder = std::nullopt, std::chrono::milliseconds pollInterval = defaultPollInterval);
    ~RunningApplications();
    RunningApplications(const RunningApplications&) = delete;
    RunningApplications& operator=(const RunningApplications&) = delete;

    // The instances folder of the environment now.
    static std::optional<std::filesystem::path> defaultFolder();
    std::filesystem::path folder() const;

    // Registers this process once; the file goes at a normal exit. False when the folder
    // is refused or cannot be written; a second call answers as the first did.
    bool registerCurrent(const std::string& bundleIdentifier);
    // The registered processes whose lock is held, in pid order; stale files removed.
    std::vector<RunningApplication> runningApplications() const;
    // This process as the list shows it (with the identifier it registered, if any).
    RunningApplication current() const;

    // The new list on the main thread after each change of the folder, and while other
    // processes are listed, after each poll (a killed process leaves its file
    // behind with the lock released). Only lists that differ from the last one sent.
    platform::reactive::Signal<std::vector<RunningApplication>> changes();

private:
    RunningApplications(std::filesystem::path folder, std::chrono::milliseconds pollInterval);
    void watch();
    void refresh();

    struct Watch;
    std::filesystem::path m_folder;
    std::chrono::milliseconds m_pollInterval;
    std::optional<std::string> m_registeredIdentifier;
    std::optional<bool> m_registered;
    int m_lockDescriptor = -1;
    platform::reactive::Signal<std::vector<RunningApplication>>::Pipe m_pipe;
    std::unique_ptr<Watch> m_watch;
};

// The start time of `pid` from /proc, none when the process is gone.
std::optional<std::uint64_t> processStartTime(pid_t pid);

}
