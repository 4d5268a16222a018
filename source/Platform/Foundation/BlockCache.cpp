#include "Platform/Foundation/BlockCache.hpp"

#include <new>

namespace platform::foundation {

BlockCache::BlockCache(std::size_t capacity) : BlockCache(m_ownMutex, capacity) { }

BlockCache::BlockCache(std::mutex& guard, std::size_t capacity) : m_mutex(guard)
{
    setCapacity(capacity);
}

BlockCache::~BlockCache()
{
    for (auto* block : m_free)
        ::operator delete(block);
}

void* BlockCache::allocate(std::size_t size)
{
    {
        std::lock_guard guard(m_mutex);
        if (m_size == 0)
            m_size = size;
        if (size == m_size && !m_free.empty()) {
            void* block = m_free.back();
            m_free.pop_back();
            return block;
        }
    }
    return ::operator new(size);
}

void BlockCache::release(void* block, std::size_t size)
{
    {
        std::lock_guard guard(m_mutex);
        if (size == m_size && m_free.size() < m_capacity) {
            m_free.push_back(block);
            return;
        }
    }
    ::operator delete(block);
}

void BlockCache::setCapacity(std::size_t capacity)
{
    std::vector<void*> surplus;
    {
        std::lock_guard guard(m_mutex);
        m_capacity = capacity;
        m_free.reserve(capacity);
        while (m_free.size() > capacity) {
            surplus.push_back(m_free.back());
            m_free.pop_back();
        }
    }
    for (auto* block : surplus)
        ::operator delete(block);
}

}
