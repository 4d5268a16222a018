#include "Platform/Foundation/BlockCache.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using platform::foundation::BlockCache;
using platform::foundation::BlockCacheAllocator;

// Blocks of the first size come back last in first out, up to the capacity; a block
// of another size never takes a kept block's place.
TEST(BlockCache, KeepsBlocksOfTheFirstSizeUpToItsCapacity)
{
    BlockCache cache(2);
    void* first = cache.allocate(32);
    void* second = cache.allocate(32);
    void* third = cache.allocate(32);
    cache.release(first, 32);
    cache.release(second, 32);
    cache.release(third, 32);
    EXPECT_EQ(cache.allocate(32), second);
    EXPECT_EQ(cache.allocate(32), first);

    BlockCache single(1);
    void* small = single.allocate(32);
    void* other = single.allocate(48);
    single.release(other, 48);
    single.release(small, 32);
    EXPECT_EQ(single.allocate(32), small);
    single.release(small, 32);

    cache.release(first, 32);
    cache.release(second, 32);
    // Shrinking frees the blocks kept last (AddressSanitizer sees a leak otherwise).
    cache.setCapacity(1);
    EXPECT_EQ(cache.allocate(32), first);
    cache.release(first, 32);
}

// Shared pointers made through the allocator reuse their control blocks; a shared
// cache handle keeps its owner alive until the last control block is back.
TEST(BlockCache, BacksSharedPointerControlBlocksAcrossThreads)
{
    struct Owner {
        std::mutex mutex;
        BlockCache blocks {mutex, 16};
    };
    auto owner = std::make_shared<Owner>();
    using Allocator = BlockCacheAllocator<int, std::shared_ptr<BlockCache>>;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([owner] {
            for (int i = 0; i < 500; ++i) {
                std::shared_ptr<int> value(new int(i), std::default_delete<int>(),
                    Allocator(std::shared_ptr<BlockCache>(owner, &owner->blocks)));
                std::lock_guard guard(owner->mutex);
                ++*value;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::shared_ptr<int> last(new int(0), std::default_delete<int>(),
        Allocator(std::shared_ptr<BlockCache>(owner, &owner->blocks)));
    std::weak_ptr<Owner> watched = owner;
    owner.reset();
    EXPECT_FALSE(watched.expired());
    last.reset();
    EXPECT_TRUE(watched.expired());
}
