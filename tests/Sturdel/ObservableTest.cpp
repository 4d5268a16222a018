#include "Sturdel/Atomic.hpp"
#include "Sturdel/Coded.hpp"
#include "Sturdel/Defaulting.hpp"
#include "Sturdel/Immutable.hpp"
#include "Sturdel/Mutable.hpp"
#include "Sturdel/Stored.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using sturdel::ActionDisposable;
using sturdel::Atomic;
using sturdel::Disposable;
using sturdel::Immutable;
using sturdel::Mutable;
using sturdel::MutableCoded;
using sturdel::MutableDefaulting;
using sturdel::Stored;
using sturdel::Writable;

// A writable value of each kind that keeps its observers (itself or through its
// source), with the storage lock behind it when it has one.
struct ObservableCase {
    std::string name;
    std::function<std::shared_ptr<Writable<int>>(std::shared_ptr<sturdel::Lock>& storageLock)> make;
};

std::vector<ObservableCase> observableCases()
{
    return {
        { "Mutable",
            [](auto& storageLock) -> std::shared_ptr<Writable<int>> {
                auto storage = Atomic<int>::make(0);
                storageLock = storage->lock();
                return Mutable<int>::make([storage] { return storage->get(); },
                    [storage](const int& value) { storage->set(value); });
            } },
        { "Stored",
            [](auto& storageLock) -> std::shared_ptr<Writable<int>> {
                auto storage = Atomic<int>::make(0);
                storageLock = storage->lock();
                return Stored<int>::make(storage);
            } },
        { "StoredInABox", [](auto&) -> std::shared_ptr<Writable<int>> { return Stored<int>::make(0); } },
        { "MutableDefaulting",
            [](auto&) -> std::shared_ptr<Writable<int>> { return MutableDefaulting<int>::make(std::nullopt, 0); } },
        { "MutableCoded",
            [](auto&) -> std::shared_ptr<Writable<int>> {
                return MutableCoded<int>::make(
                    Stored<std::string>::make("0"), [](const std::string& text) { return std::stoi(text); },
                    [](const int& value) { return std::to_string(value); });
            } },
    };
}

TEST(ObservableTest, ObserversAreCalledOncePerSetAfterTheLockIsReleased)
{
    for (const auto& observable : observableCases()) {
        SCOPED_TRACE(observable.name);
        std::shared_ptr<sturdel::Lock> storageLock;
        auto value = observable.make(storageLock);
        std::vector<int> heard;
        std::vector<int> read;
        auto handle = value->observe([&](const int& written) {
            heard.push_back(written);
            read.push_back(value->get());
            // Observing and disposing from inside an observer would block if the
            // value's lock were still held; the storage lock must be free as well.
            value->observe([](const int&) { })->dispose();
            if (storageLock) {
                EXPECT_TRUE(storageLock->tryLock());
                storageLock->unlock(true);
            }
        });
        ASSERT_NE(handle, nullptr);

        // Equal values are written and announced every time: nothing is compared.
        value->set(5);
        value->set(5);
        value->setWrapped(6);
        value->modify([](int& current) { current += 1; });
        EXPECT_EQ(heard, (std::vector<int> { 5, 5, 6, 7 }));
        EXPECT_EQ(read, heard);
        EXPECT_EQ(value->get(), 7);

        EXPECT_FALSE(handle->isDisposed());
        handle->dispose();
        EXPECT_TRUE(handle->isDisposed());
        value->set(8);
        EXPECT_EQ(heard.size(), 4u);
        EXPECT_EQ(value->get(), 8);
    }
}

TEST(ObservableTest, EveryObserverHearsEveryWrite)
{
    for (const auto& observable : observableCases()) {
        SCOPED_TRACE(observable.name);
        std::shared_ptr<sturdel::Lock> storageLock;
        auto value = observable.make(storageLock);
        int first = 0;
        int second = 0;
        auto firstHandle = value->observe([&](const int&) { ++first; });
        auto secondHandle = value->observe([&](const int&) { ++second; });
        value->set(1);
        value->set(2);
        EXPECT_EQ(first, 2);
        EXPECT_EQ(second, 2);
    }
}

TEST(ObservableTest, DestroyingAValueEndsItsLiveObservations)
{
    for (const auto& observable : observableCases()) {
        SCOPED_TRACE(observable.name);
        std::shared_ptr<sturdel::Lock> storageLock;
        auto value = observable.make(storageLock);
        auto first = value->observe([](const int&) { });
        auto second = value->observe([](const int&) { });
        value.reset();
        EXPECT_TRUE(first->isDisposed());
        EXPECT_TRUE(second->isDisposed());
        first->dispose();
    }
}

TEST(ObservableTest, DestroyingAValueDisposesEachOutsideSubscriptionOnce)
{
    std::vector<std::shared_ptr<int>> disposals;
    auto registration = [&](sturdel::Observer<int>) -> std::shared_ptr<Disposable> {
        auto count = std::make_shared<int>(0);
        disposals.push_back(count);
        return ActionDisposable::make([count] { ++*count; });
    };
    auto value = Immutable<int>::make([] { return 1; }, registration);
    auto first = value->observe([](const int&) { });
    auto second = value->observe([](const int&) { });
    auto third = value->observe([](const int&) { });
    third->dispose();
    ASSERT_EQ(disposals.size(), 3u);
    EXPECT_EQ(*disposals[2], 1);

    value.reset();
    for (const auto& count : disposals)
        EXPECT_EQ(*count, 1);
    // A handle kept longer than the value does nothing more.
    first->dispose();
    EXPECT_EQ(*disposals[0], 1);
}

TEST(ObservableTest, HandlesDoNotKeepTheValueAlive)
{
    auto value = Stored<int>::make(1);
    std::weak_ptr<Stored<int>> weakValue = value;
    auto handle = value->observe([](const int&) { });
    value.reset();
    EXPECT_TRUE(weakValue.expired());
    EXPECT_TRUE(handle->isDisposed());
}

TEST(ObservableTest, ImmutableWithoutRegistrationCannotBeObserved)
{
    auto value = Immutable<int>::make([] { return 3; });
    EXPECT_EQ(value->get(), 3);
    EXPECT_EQ(value->wrapped(), 3);
    EXPECT_EQ(value->observe([](const int&) { }), nullptr);
}

TEST(ObservableTest, RegistrationThatReturnsNothingGivesNoObservation)
{
    int storage = 0;
    int heard = 0;
    auto value = Mutable<int>::make([&] { return storage; }, [&](const int& written) { storage = written; },
        [](sturdel::Observer<int>) -> std::shared_ptr<Disposable> { return nullptr; });
    EXPECT_EQ(value->observe([&](const int&) { ++heard; }), nullptr);
    value->set(4);
    EXPECT_EQ(storage, 4);
    EXPECT_EQ(heard, 0);
}

TEST(ObservableTest, MutableWithRegistrationReportsOnlyThroughItsSource)
{
    auto source = Stored<int>::make(0);
    int setterCalls = 0;
    auto value = Mutable<int>::make([source] { return source->get(); },
        [&](const int&) { ++setterCalls; },
        [source](sturdel::Observer<int> observer) { return source->observe(std::move(observer)); });
    std::vector<int> heard;
    auto handle = value->observe([&](const int& written) { heard.push_back(written); });
    value->set(9);
    EXPECT_EQ(setterCalls, 1);
    EXPECT_TRUE(heard.empty());
    source->set(3);
    EXPECT_EQ(heard, std::vector<int> { 3 });

    // Disposing the observation ends the subscription on the source.
    handle->dispose();
    source->set(4);
    EXPECT_EQ(heard, std::vector<int> { 3 });
}

TEST(ObservableTest, ObserverAddedDuringANotificationIsNotCalledForIt)
{
    auto value = Stored<int>::make(0);
    std::vector<std::shared_ptr<Disposable>> added;
    int lateCalls = 0;
    auto handle = value->observe([&](const int&) {
        added.push_back(value->observe([&](const int&) { ++lateCalls; }));
    });
    value->set(1);
    EXPECT_EQ(lateCalls, 0);
    value->set(2);
    EXPECT_EQ(lateCalls, 1);
}

TEST(ObservableTest, AThrowingObserverDoesNotHideTheWriteFromOthers)
{
    auto value = Stored<int>::make(0);
    int others = 0;
    auto first = value->observe([](const int&) { throw std::runtime_error("observer failed"); });
    auto second = value->observe([&](const int&) { ++others; });
    EXPECT_THROW(value->set(1), std::runtime_error);
    EXPECT_EQ(others, 1);
    EXPECT_EQ(value->get(), 1);
}

TEST(ObservableTest, ClearWritesTheEmptyOptional)
{
    auto value = Stored<std::optional<int>>::make(5);
    std::vector<std::optional<int>> heard;
    auto handle = value->observe([&](const std::optional<int>& written) { heard.push_back(written); });
    value->clear();
    EXPECT_EQ(value->get(), std::nullopt);
    EXPECT_EQ(heard, (std::vector<std::optional<int>> { std::nullopt }));
}

TEST(ObservableTest, MapAppliesTheTransformAndPassesErrorsOn)
{
    auto value = Stored<int>::make(4);
    EXPECT_EQ(value->map([](int current) { return current * 2; }), 8);
    EXPECT_THROW(value->map([](int) -> int { throw std::runtime_error("bad"); }), std::runtime_error);
    EXPECT_EQ(value->get(), 4);
}

TEST(ObservableTest, EqualityComparesCurrentValues)
{
    auto first = Stored<int>::make(1);
    auto second = Stored<int>::make(1);
    EXPECT_TRUE(*first == *second);
    second->set(2);
    EXPECT_FALSE(*first == *second);
}

TEST(ObservableTest, ConcurrentWritersAndObserversAreSafe)
{
    auto value = Stored<int>::make(Atomic<int>::make(0));
    std::atomic<int> heard { 0 };
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&] {
            for (int index = 0; index < 500; ++index) {
                auto handle = value->observe([&](const int&) { heard.fetch_add(1); });
                value->set(index);
                handle->dispose();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Each write is heard at least by its own writer's observer.
    EXPECT_GE(heard.load(), 2000);
}

}}
