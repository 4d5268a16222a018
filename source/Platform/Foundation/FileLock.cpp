#include "Platform/Foundation/FileLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace platform::foundation {

FileLock::FileLock(FileLock&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        unlock();
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

FileLock FileLock::lockShared(const std::filesystem::path& path)
{
    // O_NONBLOCK: a FIFO dropped among the files would otherwise hold the open until
    // a writer appears. Only regular files are locked.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return {};
    struct stat status { };
    // LOCK_NB: a program holding an exclusive lock must not stall the caller.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || ::flock(descriptor, LOCK_SH | LOCK_NB) != 0) {
        ::close(descriptor);
        return {};
    }
    return FileLock(descriptor);
}

void FileLock::unlock()
{
    if (m_descriptor < 0)
        return;
    // Closing the last descriptor of the open file releases its flock.
    ::close(std::exchange(m_descriptor, -1));
}

}
