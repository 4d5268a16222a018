#include "Platform/System/HostFacts.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform::system {

namespace {

[[noreturn]] void fail(int code, const std::filesystem::path& path)
{
    throw std::system_error(code, std::generic_category(), path.string());
}

// Closes on every path out of a read.
struct Descriptor {
    int value;
    ~Descriptor()
    {
        if (value >= 0)
            ::close(value);
    }
};

struct Folder {
    DIR* value;
    ~Folder()
    {
        if (value)
            ::closedir(value);
    }
};

Volume statVolume(const std::filesystem::path& path)
{
    struct statvfs status {};
    if (::statvfs(path.c_str(), &status) != 0)
        fail(errno, path);
    return Volume { status.f_blocks, status.f_bavail, status.f_frsize };
}

}

HostFacts::HostFacts(std::filesystem::path root, VolumeQuery volumeQuery)
    : m_root(std::move(root))
    , m_volumeQuery(volumeQuery ? std::move(volumeQuery) : VolumeQuery(statVolume))
{
}

std::shared_ptr<HostFacts> HostFacts::make(std::filesystem::path root, VolumeQuery volumeQuery)
{
    return std::shared_ptr<HostFacts>(new HostFacts(std::move(root), std::move(volumeQuery)));
}

std::filesystem::path HostFacts::path(const std::filesystem::path& relative) const
{
    return m_root / relative.relative_path();
}

std::string HostFacts::read(const std::filesystem::path& relative) const
{
    auto const file = path(relative);
    Descriptor descriptor { ::open(file.c_str(), O_RDONLY | O_CLOEXEC) };
    if (descriptor.value < 0)
        fail(errno, file);
    std::string text;
    char buffer[4096];
    while (true) {
        auto const count = ::read(descriptor.value, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            fail(errno, file);
        }
        if (count == 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

std::vector<std::string> HostFacts::list(const std::filesystem::path& relative) const
{
    auto const folder = path(relative);
    Folder directory { ::opendir(folder.c_str()) };
    if (!directory.value)
        fail(errno, folder);
    std::vector<std::string> names;
    while (true) {
        errno = 0;
        auto const entry = ::readdir(directory.value);
        if (!entry) {
            if (errno != 0)
                throw PartialListingError(errno, std::generic_category(), folder.string());
            break;
        }
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string HostFacts::linkTarget(const std::filesystem::path& relative) const
{
    auto const link = path(relative);
    char buffer[4096];
    auto const count = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (count < 0)
        fail(errno, link);
    return std::filesystem::path(std::string(buffer, static_cast<std::size_t>(count))).filename().string();
}

Volume HostFacts::volume(const std::filesystem::path& path) const
{
    return m_volumeQuery(path);
}

std::string HostFacts::kernelRelease()
{
    struct utsname names {};
    if (::uname(&names) != 0)
        return {};
    return names.release;
}

long HostFacts::clockTicks()
{
    auto const ticks = ::sysconf(_SC_CLK_TCK);
    return ticks > 0 ? ticks : 100;
}

}
