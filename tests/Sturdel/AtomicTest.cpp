#include "Sturdel/Atomic.hpp"
#include "Sturdel/Synchronized.hpp"
#include "Sturdel/WeakAtomic.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using sturdel::Atomic;
using sturdel::Lock;
using sturdel::WeakAtomic;

TEST(AtomicTest, TwoThreadsUpdatingOneCellSumExactly)
{
    Atomic<long> sum(0);
    auto add = [&] {
        for (int index = 0; index < 10'000; ++index)
            sum.update([](long& value) { value += 1; });
    };
    std::thread first(add);
    std::thread second(add);
    first.join();
    second.join();
    EXPECT_EQ(sum.get(), 20'000);
}

TEST(AtomicTest, CellWithoutALockGetsAFreshNonRecursiveOne)
{
    Atomic<int> first(1);
    Atomic<int> second(2);
    ASSERT_NE(first.lock(), nullptr);
    EXPECT_NE(first.lock(), second.lock());
    EXPECT_FALSE(first.lock()->isRecursive());
}

TEST(AtomicTest, CellsSharingALockSeeOneCriticalSection)
{
    auto lock = Lock::make();
    Atomic<int> first(0, lock);
    Atomic<int> second(0, lock);
    EXPECT_EQ(first.lock(), second.lock());

    std::promise<void> entered;
    std::promise<void> leave;
    std::atomic<bool> inside { false };
    std::thread holder([&] {
        first.update([&](int& value) {
            inside = true;
            entered.set_value();
            leave.get_future().wait();
            value = 1;
            inside = false;
        });
    });
    entered.get_future().wait();

    // A read of the second cell must wait for the first cell's update to end.
    auto reader = std::async(std::launch::async, [&] {
        int value = second.get();
        return std::make_pair(value, inside.load());
    });
    EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    leave.set_value();
    auto [value, readInside] = reader.get();
    holder.join();
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(readInside);
    EXPECT_EQ(first.get(), 1);
}

TEST(AtomicTest, AccessorsReadWriteAndSwap)
{
    Atomic<std::string> cell("one");
    EXPECT_EQ(cell.get(), "one");
    EXPECT_EQ(cell.wrapped(), "one");
    cell.set("two");
    EXPECT_EQ(cell.get(), "two");
    cell.setWrapped("three");
    EXPECT_EQ(cell.swap("four"), "three");
    EXPECT_EQ(cell.get(), "four");
    cell.modify([](std::string& value) { value += "!"; });
    EXPECT_EQ(cell.get(), "four!");
    EXPECT_EQ(cell.update([](std::string& value) { return value.size(); }), 5u);
}

TEST(AtomicTest, UpdateThatThrowsKeepsItsChangesAndReleasesTheLock)
{
    Atomic<int> cell(1);
    EXPECT_THROW(cell.update([](int& value) {
        value = 7;
        throw std::runtime_error("boom");
    }),
        std::runtime_error);
    EXPECT_EQ(cell.get(), 7);
    EXPECT_TRUE(cell.lock()->tryLock());
    cell.lock()->unlock(true);
}

TEST(AtomicTest, UnwrappedTakesNoLock)
{
    Atomic<int> cell(3);
    cell.lock()->locked([&] { cell.unwrapped() += 1; });
    EXPECT_EQ(cell.get(), 4);
}

TEST(AtomicTest, EqualityComparesCurrentValuesNotIdentity)
{
    Atomic<int> first(5);
    Atomic<int> second(5);
    EXPECT_TRUE(first == second);
    second.set(6);
    EXPECT_FALSE(first == second);
}

TEST(WeakAtomicTest, ReadsNothingOnceTheObjectIsGone)
{
    auto object = std::make_shared<int>(42);
    WeakAtomic<int> cell(object);
    EXPECT_EQ(cell.get(), object);
    object.reset();
    EXPECT_EQ(cell.get(), nullptr);
}

TEST(WeakAtomicTest, SwapAndUpdateStoreWeakly)
{
    auto first = std::make_shared<int>(1);
    auto second = std::make_shared<int>(2);
    WeakAtomic<int> cell(first);
    EXPECT_EQ(cell.swap(second), first);
    EXPECT_EQ(cell.get(), second);

    EXPECT_THROW(cell.update([&](std::shared_ptr<int>& object) {
        EXPECT_EQ(object, second);
        object = first;
        throw std::runtime_error("boom");
    }),
        std::runtime_error);
    EXPECT_EQ(cell.get(), first);
    EXPECT_EQ(first.use_count(), 1);
}

struct State : sturdel::Synchronized<State> {
    Atomic<int> count { 0, lock() };
    Atomic<std::string> name { "", lock() };
};

TEST(SynchronizedTest, FieldsShareTheRecordLock)
{
    State state;
    EXPECT_EQ(state.count.lock(), state.lock());
    EXPECT_EQ(state.name.lock(), state.lock());

    int result = state.atomic([](State& record) {
        record.count.unwrapped() = 2;
        record.name.unwrapped() = "two";
        return record.count.unwrapped() * 10;
    });
    EXPECT_EQ(result, 20);
    EXPECT_EQ(state.count.get(), 2);
    EXPECT_EQ(state.name.get(), "two");
}

TEST(SynchronizedTest, AtomicReleasesTheLockWhenTheBlockThrows)
{
    State state;
    EXPECT_THROW(state.atomic([](State&) -> int { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_TRUE(state.lock()->tryLock());
    state.lock()->unlock(true);
}

TEST(SynchronizedTest, TransitionsOverSeveralFieldsAreNeverSeenHalfDone)
{
    State state;
    std::atomic<bool> torn { false };
    std::thread writer([&] {
        for (int index = 1; index <= 2000; ++index) {
            state.atomic([&](State& record) {
                record.count.unwrapped() = index;
                record.name.unwrapped() = std::to_string(index);
            });
        }
    });
    for (int index = 0; index < 2000; ++index) {
        state.atomic([&](State& record) {
            if (record.count.unwrapped() != 0 && std::to_string(record.count.unwrapped()) != record.name.unwrapped())
                torn = true;
        });
    }
    writer.join();
    EXPECT_FALSE(torn);
}

}}
