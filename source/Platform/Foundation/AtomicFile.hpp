#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace platform::foundation {

// The one way the system replaces a file so that a reader, or the next start after
// a crash, sees either the old or the new contents and never a part: the bytes go to
// a temporary file ".<name>.XXXXXX" beside the target, are flushed to the disk, and
// the temporary is renamed over the target.
//
// A process killed inside a write leaves its temporary behind; whoever owns the file
// calls `removeStaleTemporaries` when it loads it. Only temporaries older than
// `staleAge` go, so a write in progress in another process is never disturbed.
//
// Stateless; any thread.
struct AtomicFile {
    static constexpr std::chrono::seconds staleAge { 60 };

    // Writes `bytes` as `file` with `mode`, making its folder (mode 0700) when missing.
    // False with `failure` set when any step fails; the target is then unchanged and
    // the temporary removed.
    static bool write(const std::filesystem::path& file, std::span<const std::uint8_t> bytes, std::string& failure,
        mode_t mode = 0600);

    // Removes the temporaries of interrupted writes of `file` last changed before
    // `now - staleAge`; returns how many went.
    static std::size_t removeStaleTemporaries(const std::filesystem::path& file,
        std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now());

    // Whether `name` is the name of a temporary of `file`'s writes.
    static bool isTemporaryName(const std::filesystem::path& file, std::string_view name);
};

}
