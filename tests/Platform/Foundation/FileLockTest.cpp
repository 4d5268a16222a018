#include "Platform/Foundation/FileLock.hpp"

#include "Support/ExclusiveLock.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace { namespace TAVRO_TEST_FILE {

using platform::foundation::FileLock;

using support::tryExclusiveLock;

class FileLockTest : public ::testing::Test {
protected:
    std::filesystem::path makeFile(const std::string& name)
    {
        auto path = std::filesystem::path(folder.file(name));
        std::ofstream(path) << "frames";
        return path;
    }

    support::TemporaryDirectory folder;
};

TEST_F(FileLockTest, HoldsSharedLockUntilUnlockedOrDestroyed)
{
    auto path = makeFile("a.png");
    {
        auto lock = FileLock::lockShared(path);
        EXPECT_TRUE(lock.isLocked());
        EXPECT_EQ(tryExclusiveLock(path), EWOULDBLOCK);
        // Another shared holder is welcome.
        auto second = FileLock::lockShared(path);
        EXPECT_TRUE(second.isLocked());
        lock.unlock();
        EXPECT_FALSE(lock.isLocked());
        EXPECT_EQ(tryExclusiveLock(path), EWOULDBLOCK);
        second.unlock();
        EXPECT_EQ(tryExclusiveLock(path), 0);
        lock.unlock();
    }
    {
        auto lock = FileLock::lockShared(path);
        EXPECT_EQ(tryExclusiveLock(path), EWOULDBLOCK);
    }
    EXPECT_EQ(tryExclusiveLock(path), 0);
}

TEST_F(FileLockTest, MovingHandsTheLockOver)
{
    auto path = makeFile("a.mov");
    FileLock kept;
    {
        auto lock = FileLock::lockShared(path);
        kept = std::move(lock);
        EXPECT_FALSE(lock.isLocked());
    }
    EXPECT_TRUE(kept.isLocked());
    EXPECT_EQ(tryExclusiveLock(path), EWOULDBLOCK);
    FileLock other(std::move(kept));
    EXPECT_EQ(tryExclusiveLock(path), EWOULDBLOCK);
    other = FileLock();
    EXPECT_EQ(tryExclusiveLock(path), 0);
}

TEST_F(FileLockTest, LeavesTheFileUnchanged)
{
    auto path = makeFile("a.gif");
    ::chmod(path.c_str(), 0444);
    struct stat before { };
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    {
        auto lock = FileLock::lockShared(path);
        EXPECT_TRUE(lock.isLocked());
    }
    struct stat after { };
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(before.st_mode, after.st_mode);
    EXPECT_EQ(before.st_size, after.st_size);
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

// None of these may hold the caller or throw: the lock is simply not taken.
TEST_F(FileLockTest, TakesNothingWhereNoRegularFileCanBeLocked)
{
    auto target = makeFile("target.png");
    auto link = std::filesystem::path(folder.file("link.png"));
    std::filesystem::create_symlink(target, link);
    auto fifo = std::filesystem::path(folder.file("pipe.png"));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    for (const auto& path : { std::filesystem::path(folder.file("missing.png")), link, fifo, std::filesystem::path(folder.path()) }) {
        SCOPED_TRACE(path.string());
        auto lock = FileLock::lockShared(path);
        EXPECT_FALSE(lock.isLocked());
    }
    EXPECT_EQ(tryExclusiveLock(target), 0);
}

TEST_F(FileLockTest, DoesNotWaitForAnExclusiveHolder)
{
    auto path = makeFile("busy.mov");
    const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    auto lock = FileLock::lockShared(path);
    EXPECT_FALSE(lock.isLocked());
    ::close(holder);
}

}}
