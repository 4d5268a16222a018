#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace support {

// What another program sees of a file's advisory locks: an exclusive flock through an
// open of its own, without waiting. 0 when it was free (the lock is dropped again),
// else the errno (EWOULDBLOCK while someone holds a lock).
inline int tryExclusiveLock(const std::filesystem::path& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    const int result = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    ::close(descriptor);
    return result;
}

}
