#include "Sturdel/ActionDisposable.hpp"
#include "Sturdel/CompositeDisposable.hpp"
#include "Sturdel/Identifiable.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unordered_set>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using sturdel::ActionDisposable;
using sturdel::CompositeDisposable;
using sturdel::Disposable;

// An ActionDisposable that counts how often its action ran.
struct Counted {
    std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<ActionDisposable> disposable = ActionDisposable::make([runs = runs] { runs->fetch_add(1); });
    int count() const { return runs->load(); }
};

TEST(ActionDisposableTest, DisposingTwiceRunsTheActionOnce)
{
    Counted counted;
    EXPECT_FALSE(counted.disposable->isDisposed());
    counted.disposable->dispose();
    EXPECT_TRUE(counted.disposable->isDisposed());
    counted.disposable->dispose();
    EXPECT_EQ(counted.count(), 1);
}

TEST(ActionDisposableTest, RacingThreadsRunTheActionOnce)
{
    Counted counted;
    std::vector<std::thread> threads;
    for (int index = 0; index < 8; ++index)
        threads.emplace_back([&] { counted.disposable->dispose(); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counted.count(), 1);
}

TEST(ActionDisposableTest, AnActionReachingBackIntoItsDisposableDoesNotDeadlock)
{
    std::shared_ptr<ActionDisposable> disposable;
    int runs = 0;
    bool sawDisposed = false;
    disposable = ActionDisposable::make([&] {
        ++runs;
        sawDisposed = disposable->isDisposed();
        disposable->dispose();
    });
    disposable->dispose();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(sawDisposed);
}

TEST(CompositeDisposableTest, BuiltFromNothingIsLiveUntilDisposed)
{
    auto composite = CompositeDisposable::make();
    EXPECT_FALSE(composite->isDisposed());
    composite->dispose();
    EXPECT_TRUE(composite->isDisposed());
}

TEST(CompositeDisposableTest, TheSameMemberTwiceIsKeptAndDisposedOnce)
{
    Counted counted;
    Counted other;
    auto composite = CompositeDisposable::make({ counted.disposable, nullptr, counted.disposable, other.disposable });
    composite->dispose();
    composite->dispose();
    EXPECT_EQ(counted.count(), 1);
    EXPECT_EQ(other.count(), 1);
}

TEST(CompositeDisposableTest, AddingNothingReturnsNothing)
{
    auto composite = CompositeDisposable::make();
    EXPECT_EQ(composite->add(nullptr), nullptr);
    EXPECT_FALSE(composite->isDisposed());
}

TEST(CompositeDisposableTest, AddingToADisposedCompositeLeavesTheDisposableAlone)
{
    Counted counted;
    auto composite = CompositeDisposable::make();
    composite->dispose();
    EXPECT_EQ(*composite += counted.disposable, nullptr);
    EXPECT_FALSE(counted.disposable->isDisposed());
}

TEST(CompositeDisposableTest, RemovalHandleRemovesWithoutDisposing)
{
    Counted removed;
    Counted kept;
    auto composite = CompositeDisposable::make();
    auto handle = composite->add(removed.disposable);
    ASSERT_NE(handle, nullptr);
    composite->add(kept.disposable);
    handle->dispose();
    EXPECT_FALSE(removed.disposable->isDisposed());
    composite->dispose();
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(kept.count(), 1);
}

TEST(CompositeDisposableTest, DisposingDisposesEveryMemberOnceAndHandlesThenDoNothing)
{
    std::vector<Counted> members(5);
    std::vector<std::shared_ptr<Disposable>> handles;
    auto composite = CompositeDisposable::make();
    for (auto& member : members)
        handles.push_back(composite->add(member.disposable));
    composite->dispose();
    for (auto& handle : handles)
        handle->dispose();
    composite->dispose();
    for (auto& member : members)
        EXPECT_EQ(member.count(), 1);
}

TEST(CompositeDisposableTest, AMemberReachingBackIntoTheCompositeDoesNotBlock)
{
    auto composite = CompositeDisposable::make();
    std::shared_ptr<Disposable> handle;
    bool sawDisposed = false;
    composite->add(ActionDisposable::make([&] {
        sawDisposed = composite->isDisposed();
        handle->dispose();
    }));
    handle = composite->add(ActionDisposable::make([] { }));
    composite->dispose();
    EXPECT_TRUE(sawDisposed);
}

TEST(CompositeDisposableTest, RemovalHandleOutlivingTheCompositeDoesNothing)
{
    Counted counted;
    auto composite = CompositeDisposable::make();
    auto handle = composite->add(counted.disposable);
    composite.reset();
    handle->dispose();
    EXPECT_EQ(counted.count(), 0);
}

struct Item : sturdel::Identifiable {
    int contents = 1;
};

TEST(IdentifiableTest, EqualityAndHashingFollowIdentity)
{
    Item first;
    Item second;
    EXPECT_FALSE(first == second);
    EXPECT_TRUE(first == first);
    EXPECT_EQ(std::hash<Item>()(first), std::hash<Item>()(first));

    std::unordered_set<std::reference_wrapper<Item>, std::hash<Item>, std::equal_to<Item>> items;
    items.insert(first);
    items.insert(second);
    items.insert(first);
    EXPECT_EQ(items.size(), 2u);
}

}}
