#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace platform::foundation {

// Recycled memory blocks of one size (the first size asked for), for objects made
// and dropped on every frame, such as the control blocks of shared pointers, so
// that a warm path allocates nothing. Blocks of another size are allocated and
// freed as usual, and at most `capacity` blocks are kept.
// Any thread. The kept blocks are guarded either by the cache's own mutex or by
// one its owner lends, the lock that already guards the owner's other free lists;
// it is held only while a block is taken or kept, never while memory is allocated
// or freed. Kept blocks are freed with the cache.
class BlockCache {
public:
    explicit BlockCache(std::size_t capacity);
    BlockCache(std::mutex& guard, std::size_t capacity);
    ~BlockCache();
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;

    void* allocate(std::size_t size);
    void release(void* block, std::size_t size);

    // Keeps up to `capacity` blocks from now on; the room is made at once, so
    // keeping a block never allocates.
    void setCapacity(std::size_t capacity);

private:
    std::mutex m_ownMutex;
    std::mutex& m_mutex;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    std::vector<void*> m_free;
};

// A standard allocator over a BlockCache reached through `Cache`: a plain pointer,
// or a shared pointer that keeps the cache (and whatever owns it) alive while a
// block made through the allocator is out.
template<typename T, typename Cache = BlockCache*>
struct BlockCacheAllocator {
    using value_type = T;

    Cache cache;

    explicit BlockCacheAllocator(Cache cache) : cache(std::move(cache)) { }
    template<typename U>
    BlockCacheAllocator(const BlockCacheAllocator<U, Cache>& other) : cache(other.cache) { }

    T* allocate(std::size_t count) { return static_cast<T*>(cache->allocate(sizeof(T) * count)); }
    void deallocate(T* pointer, std::size_t count) { cache->release(pointer, sizeof(T) * count); }

    template<typename U>
    bool operator==(const BlockCacheAllocator<U, Cache>& other) const { return cache == other.cache; }
};

}
