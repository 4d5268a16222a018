#include "Platform/Foundation/Block.hpp"
#include "Platform/Foundation/RingQueue.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::foundation;

// A callable of a chosen size that counts the heap allocations made for it (a
// block that keeps it on the heap calls this operator new).
template<std::size_t Bytes>
struct Sized {
    static inline std::atomic<int> heapAllocations {0};
    std::shared_ptr<int> runs;
    std::array<char, Bytes - sizeof(std::shared_ptr<int>)> padding {};

    void operator()() { ++*runs; }
    static void* operator new(std::size_t size)
    {
        ++heapAllocations;
        return ::operator new(size);
    }
    static void operator delete(void* pointer) { ::operator delete(pointer); }
};

template<typename Callable>
void expectRunsMovesAndEndsOnce(bool expectOnHeap)
{
    auto runs = std::make_shared<int>(0);
    Callable::heapAllocations = 0;
    {
        Block block(Callable {runs});
        EXPECT_EQ(Callable::heapAllocations.load(), expectOnHeap ? 1 : 0);
        Block moved(std::move(block));
        EXPECT_FALSE(block);
        ASSERT_TRUE(moved);
        moved();
        Block assigned;
        assigned = std::move(moved);
        assigned();
        EXPECT_EQ(*runs, 2);
        // The block and nothing else holds the callable's capture.
        EXPECT_EQ(runs.use_count(), 2);
    }
    EXPECT_EQ(runs.use_count(), 1);
}

TEST(Block, KeepsCallablesUpToItsInlineSizeInsideAndLargerOnesOnTheHeap)
{
    // A shared pointer is not trivially copyable: std::function would put even the
    // smallest of these on the heap.
    expectRunsMovesAndEndsOnce<Sized<16>>(false);
    expectRunsMovesAndEndsOnce<Sized<Block::inlineSize>>(false);
    expectRunsMovesAndEndsOnce<Sized<Block::inlineSize + 8>>(true);
}

TEST(Block, EmptyStaysEmptyAndMoveOnlyCallablesRun)
{
    EXPECT_FALSE(Block());
    EXPECT_FALSE(Block(nullptr));
    EXPECT_FALSE(Block(std::function<void()>()));
    std::function<void()> full = [] { };
    EXPECT_TRUE(Block(full));

    int result = 0;
    Block block([owned = std::make_unique<int>(7), &result] { result = *owned; });
    block();
    EXPECT_EQ(result, 7);
    block = nullptr;
    EXPECT_FALSE(block);
}

TEST(RingQueue, KeepsOrderThroughGrowthAndWrapAndLetsGoOfWhatItHandsOut)
{
    RingQueue<std::shared_ptr<int>> queue;
    std::vector<int> seen;
    int next = 0;
    // Pushes outrun pops so that the ring wraps and then grows while wrapped.
    for (int round = 0; round < 40; ++round) {
        for (int push = 0; push < 3; ++push)
            queue.push(std::make_shared<int>(next++));
        for (int pop = 0; pop < 2; ++pop)
            seen.push_back(*queue.pop());
    }
    EXPECT_EQ(queue.size(), 40u);
    while (!queue.empty())
        seen.push_back(*queue.pop());
    ASSERT_EQ(seen.size(), 120u);
    for (int index = 0; index < 120; ++index)
        EXPECT_EQ(seen[std::size_t(index)], index);

    auto held = std::make_shared<int>(1);
    queue.push(held);
    EXPECT_EQ(held.use_count(), 2);
    EXPECT_EQ(queue.front(), held);
    queue.pop();
    EXPECT_EQ(held.use_count(), 1);
}

}}
