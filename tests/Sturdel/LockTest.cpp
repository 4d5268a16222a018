#include "Sturdel/Lock.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace { namespace TAVRO_TEST_FILE {

using sturdel::Lock;

bool takenByAnotherThread(Lock& lock)
{
    bool taken = false;
    std::thread([&] {
        taken = lock.tryLock();
        if (taken)
            lock.unlock(true);
    }).join();
    return taken;
}

TEST(LockTest, InOutUnlockReleasesOnce)
{
    Lock lock;
    bool flag = lock.lock();
    EXPECT_TRUE(flag);
    EXPECT_FALSE(lock.unlock(&flag));
    EXPECT_FALSE(flag);
    EXPECT_FALSE(lock.unlock(&flag));
    EXPECT_FALSE(lock.unlock(flag));
    EXPECT_TRUE(takenByAnotherThread(lock));
}

TEST(LockTest, FalseFlagsLeaveTheLockAlone)
{
    Lock lock;
    EXPECT_FALSE(lock.lock(false));
    EXPECT_TRUE(takenByAnotherThread(lock));
    EXPECT_FALSE(lock.tryLock(false));

    lock.lock();
    EXPECT_FALSE(lock.unlock(false));
    EXPECT_FALSE(takenByAnotherThread(lock));
    lock.unlock(true);
}

TEST(LockTest, ReleaseGuardReleasesOnEveryPath)
{
    Lock lock;
    {
        auto release = lock.scoped();
        EXPECT_FALSE(takenByAnotherThread(lock));
        release.unlock();
        EXPECT_TRUE(takenByAnotherThread(lock));
        lock.lock();
        lock.unlock(true);
    }
    { auto release = lock.scoped(); }
    EXPECT_TRUE(takenByAnotherThread(lock));
}

TEST(LockTest, LockedReleasesWhenTheBlockThrows)
{
    Lock lock;
    EXPECT_THROW(lock.locked([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_TRUE(takenByAnotherThread(lock));
}

TEST(LockTest, UnlockedReacquiresWhenTheBlockThrows)
{
    Lock lock;
    lock.lock();
    EXPECT_THROW(lock.unlocked([&]() -> int {
        EXPECT_TRUE(takenByAnotherThread(lock));
        throw std::runtime_error("boom");
    }),
        std::runtime_error);
    EXPECT_FALSE(takenByAnotherThread(lock));
    lock.unlock(true);
}

TEST(LockTest, RecursiveLockIsTakenTwiceByOneThread)
{
    Lock lock(true);
    EXPECT_TRUE(lock.isRecursive());
    EXPECT_FALSE(Lock().isRecursive());
    lock.lock();
    EXPECT_TRUE(lock.tryLock());
    lock.unlock(true);
    EXPECT_FALSE(takenByAnotherThread(lock));
    lock.unlock(true);
    EXPECT_TRUE(takenByAnotherThread(lock));
}

TEST(LockTest, SwapReturnsTheOldValue)
{
    Lock lock;
    int value = 1;
    EXPECT_EQ(lock.swap(value, [] { return 2; }), 1);
    EXPECT_EQ(value, 2);
}

TEST(LockTest, EarlyReleaseIdiomReleasesExactlyOnceOnEveryPath)
{
    struct Case {
        const char* name;
        bool releaseEarly;
        bool throwAfter;
    };
    for (const Case& path : { Case { "plain exit", false, false }, Case { "early release", true, false },
             Case { "throw while held", false, true }, Case { "throw after early release", true, true } }) {
        SCOPED_TRACE(path.name);
        Lock lock;
        bool heldAtCallout = true;
        try {
            bool flag = lock.lock();
            struct ExitRelease {
                Lock& lock;
                bool& flag;
                ~ExitRelease() { lock.unlock(flag); }
            } exitRelease { lock, flag };
            if (path.releaseEarly) {
                EXPECT_FALSE(lock.unlock(&flag));
                heldAtCallout = !takenByAnotherThread(lock);
            }
            if (path.throwAfter)
                throw std::runtime_error("boom");
        } catch (const std::runtime_error&) {
        }
        if (path.releaseEarly) {
            EXPECT_FALSE(heldAtCallout);
        }
        EXPECT_TRUE(takenByAnotherThread(lock));
        EXPECT_TRUE(lock.tryLock());
        lock.unlock(true);
    }
}

TEST(LockTest, AtomicAndUnatomicEvaluateWithAndWithoutTheLock)
{
    Lock lock;
    EXPECT_EQ(lock.atomic([&] { return takenByAnotherThread(lock); }), false);
    lock.lock();
    EXPECT_EQ(lock.unatomic([&] { return takenByAnotherThread(lock); }), true);
    EXPECT_FALSE(takenByAnotherThread(lock));
    lock.unlock(true);
}

TEST(LockTest, TryLockOnALockHeldElsewhereFailsAtOnce)
{
    Lock lock;
    lock.lock();
    EXPECT_FALSE(takenByAnotherThread(lock));
    lock.unlock(true);
    EXPECT_TRUE(lock.tryLock(true));
    lock.unlock(true);
}

}}
