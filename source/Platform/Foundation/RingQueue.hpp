#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace platform::foundation {

// A first-in, first-out list on one ring of slots that doubles when full and never
// shrinks, so a queue that has reached its working depth allocates nothing more
// (std::deque allocates and frees a node every few elements as it moves along).
// A slot left by `pop` is reset to a default value at once, so nothing taken out
// stays referenced. Not thread-safe: its owner guards it.
template<typename T>
class RingQueue {
public:
    bool empty() const { return m_count == 0; }
    std::size_t size() const { return m_count; }

    void push(T value)
    {
        if (m_count == m_capacity)
            grow();
        m_slots[(m_head + m_count) & (m_capacity - 1)] = std::move(value);
        ++m_count;
    }

    T& front() { return m_slots[m_head]; }

    T pop()
    {
        T value = std::move(m_slots[m_head]);
        m_slots[m_head] = T();
        m_head = (m_head + 1) & (m_capacity - 1);
        --m_count;
        return value;
    }

private:
    void grow()
    {
        std::size_t capacity = m_capacity ? m_capacity * 2 : 16;
        auto ring = std::make_unique<T[]>(capacity);
        for (std::size_t index = 0; index < m_count; ++index)
            ring[index] = std::move(m_slots[(m_head + index) & (m_capacity - 1)]);
        m_slots = std::move(ring);
        m_capacity = capacity;
        m_head = 0;
    }

    std::unique_ptr<T[]> m_slots;
    std::size_t m_capacity = 0; // a power of two
    std::size_t m_head = 0;
    std::size_t m_count = 0;
};

}
