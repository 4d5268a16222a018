#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace avwrap {

// Frames or packets handed out again once every holder has let go of them, so
// a steady stream of them costs no allocation per item. An object is taken back
// only while this keeper holds its sole reference: one that a caller still holds
// is never touched, and a new one is made instead. The last holder may let go on
// any thread. The keeper itself is not thread-safe; owned by one codec or sink.
template<typename Object>
class Recycler {
public:
    explicit Recycler(std::size_t capacity = 4) : m_capacity(capacity) { m_kept.reserve(capacity); }

    // Makes every object it may keep now, so none is made later while busy.
    template<typename Make>
    void fill(Make make)
    {
        while (m_kept.size() < m_capacity)
            m_kept.push_back(make());
    }

    // A blank object: a kept one nobody else holds, emptied by `reset`, or a new one.
    template<typename Make, typename Reset>
    std::shared_ptr<Object> take(Make make, Reset reset)
    {
        for (const auto& kept : m_kept) {
            if (kept.use_count() != 1)
                continue;
            // Copied before it is touched: the count's increment is an acquiring
            // step on the same counter the last holder released, so whatever that
            // holder did with the object, on any thread, is complete and visible.
            auto taken = kept;
            reset(*taken);
            return taken;
        }
        auto made = make();
        if (m_kept.size() < m_capacity)
            m_kept.push_back(made);
        return made;
    }

    void clear() { m_kept.clear(); }

private:
    std::size_t m_capacity;
    std::vector<std::shared_ptr<Object>> m_kept;
};

// A first-in first-out list whose storage is kept, so values passing through it
// allocate only while it grows to its busiest length. Taken slots are reclaimed
// when it runs empty, or, when the storage is full, by moving the waiting values
// to the front (it grows only when they fill more than half of it), so a queue
// that never runs empty does not grow either.
template<typename Value>
class ReusedQueue {
public:
    bool empty() const { return m_head == m_items.size(); }
    std::size_t size() const { return m_items.size() - m_head; }
    auto begin() const { return m_items.begin() + std::ptrdiff_t(m_head); }
    auto end() const { return m_items.end(); }

    void reserve(std::size_t capacity) { m_items.reserve(capacity); }

    void push(Value value)
    {
        if (m_head > 0 && m_items.size() == m_items.capacity() && 2 * size() <= m_items.capacity()) {
            m_items.erase(m_items.begin(), m_items.begin() + std::ptrdiff_t(m_head));
            m_head = 0;
        }
        m_items.push_back(std::move(value));
    }

    // Only when not empty.
    Value pop()
    {
        Value value = std::move(m_items[m_head]);
        ++m_head;
        if (m_head == m_items.size())
            clear();
        return value;
    }

    void clear()
    {
        m_items.clear();
        m_head = 0;
    }

private:
    std::vector<Value> m_items;
    std::size_t m_head = 0;
};

}
