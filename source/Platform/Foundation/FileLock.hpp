#pragma once

#include <filesystem>

namespace platform::foundation {

// A shared advisory lock (flock) on a file, held through a read-only descriptor of
// its own: cooperating programs that ask for an exclusive lock see the file as in
// use, nothing about the file changes, and the kernel drops the lock when the
// descriptor closes, also when the process ends or crashes.
//
// Move-only; not shared between threads without the owner's own guard.
class FileLock {
public:
    FileLock() = default;
    ~FileLock() { unlock(); }
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens the regular file at `path` (a symlink is not followed) and takes a shared
    // lock without waiting. Failures are not reported: the lock is then simply not held.
    static FileLock lockShared(const std::filesystem::path& path);

    bool isLocked() const { return m_descriptor >= 0; }
    // Drops the lock and closes the descriptor; nothing when not held.
    void unlock();

private:
    explicit FileLock(int descriptor) : m_descriptor(descriptor) { }
    int m_descriptor = -1;
};

}
