#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace platform::system {

// The size of a file system, as `statvfs` reports it.
struct Volume {
    std::uint64_t blocks = 0;
    std::uint64_t availableBlocks = 0;
    std::uint64_t fragmentSize = 0;
};

// Thrown by `HostFacts::list` when a folder opened but reading its entries failed.
class PartialListingError : public std::system_error {
public:
    using std::system_error::system_error;
};

// What the kernel tells of the machine through its text files (/proc, /sys) and of
// a volume through `statvfs`. Paths are relative to a root folder ("/", or a fixture
// tree in tests). Every call opens, reads and closes afresh: nothing is cached and
// no descriptor outlives a call. Failures throw `std::system_error` with the
// `errno` code (generic category). No state beyond its settings; any thread.
class HostFacts {
public:
    using VolumeQuery = std::function<Volume(const std::filesystem::path&)>;

    // `volumeQuery` defaults to `statvfs`.
    static std::shared_ptr<HostFacts> make(std::filesystem::path root = "/", VolumeQuery volumeQuery = nullptr);

    const std::filesystem::path& root() const { return m_root; }
    // `relative` under the root.
    std::filesystem::path path(const std::filesystem::path& relative) const;

    // The whole file.
    std::string read(const std::filesystem::path& relative) const;
    // The names in a folder, sorted, without "." and "..". A failure after the
    // folder opened is a PartialListingError.
    std::vector<std::string> list(const std::filesystem::path& relative) const;
    // The file name the link points at (its last component).
    std::string linkTarget(const std::filesystem::path& relative) const;
    // Of an absolute path, not under the root (the volume of a real folder).
    Volume volume(const std::filesystem::path& path) const;

    // The running kernel's release (`uname`).
    static std::string kernelRelease();
    // Clock ticks per second of the times in /proc.
    static long clockTicks();

private:
    HostFacts(std::filesystem::path root, VolumeQuery volumeQuery);

    std::filesystem::path m_root;
    VolumeQuery m_volumeQuery;
};

}
