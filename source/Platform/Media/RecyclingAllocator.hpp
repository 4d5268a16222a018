#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <new>

namespace platform::media {

// An allocator for objects made at frame rate (sample buffers and their
// shared_ptr blocks): freed blocks wait on a small per-size free list and are
// handed out again, so the steady state of a capture or read loop does not touch
// the heap. Thread-safe; blocks still cached at exit stay reachable, not leaked.
template<std::size_t Size, std::size_t Align>
class BlockCache {
public:
    static BlockCache& shared()
    {
        // Never destroyed: buffers may be released by threads that outlive statics.
        static auto* cache = new BlockCache;
        return *cache;
    }

    void* take()
    {
        {
            std::lock_guard guard(m_mutex);
            if (m_count > 0)
                return m_blocks[--m_count];
        }
        return ::operator new(Size, std::align_val_t(Align));
    }

    void give(void* block)
    {
        {
            std::lock_guard guard(m_mutex);
            if (m_count < m_blocks.size()) {
                m_blocks[m_count++] = block;
                return;
            }
        }
        ::operator delete(block, std::align_val_t(Align));
    }

private:
    std::mutex m_mutex;
    std::array<void*, 128> m_blocks {};
    std::size_t m_count = 0;
};

template<typename T>
struct RecyclingAllocator {
    using value_type = T;

    RecyclingAllocator() = default;
    template<typename U>
    RecyclingAllocator(const RecyclingAllocator<U>&) { }

    T* allocate(std::size_t count)
    {
        if (count != 1)
            return static_cast<T*>(::operator new(sizeof(T) * count, std::align_val_t(alignof(T))));
        return static_cast<T*>(BlockCache<sizeof(T), alignof(T)>::shared().take());
    }

    void deallocate(T* pointer, std::size_t count)
    {
        if (count != 1) {
            ::operator delete(pointer, std::align_val_t(alignof(T)));
            return;
        }
        BlockCache<sizeof(T), alignof(T)>::shared().give(pointer);
    }

    template<typename U>
    bool operator==(const RecyclingAllocator<U>&) const { return true; }
};

}
