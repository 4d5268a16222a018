#pragma once

#include "Platform/Foundation/Block.hpp"
#include "Platform/Foundation/RingQueue.hpp"
#include "Platform/Foundation/ThreadPool.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform::foundation {

// A labelled strand: blocks run one at a time, in the order they were submitted,
// on whichever worker of its pool is free. No OS thread belongs to a queue.
// All members may be called from any thread; the pending list is guarded by the
// queue's mutex. A queue with pending work keeps itself alive until it is done.
class SerialQueue : public std::enable_shared_from_this<SerialQueue> {
public:
    static std::shared_ptr<SerialQueue> make(std::string label, std::shared_ptr<ThreadPool> pool = nullptr);
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return m_label; }

    // A block of up to `Block::inlineSize` bytes goes in without allocating once the
    // queue has reached its working depth.
    void async(Block block);
    void asyncAfter(std::chrono::nanoseconds delay, std::function<void()> block);
    // Runs `block` on the calling thread once everything submitted before it has
    // run, holding the queue meanwhile. Calling it from the queue itself (even
    // through another queue's `sync`) would wait forever: that is a fatal stop.
    void sync(const std::function<void()>& block);

    // True while code of this queue runs on the calling thread, also inside a
    // `sync` to another queue made from one of its blocks.
    bool isCurrent() const;
    // The queue whose block runs innermost on the calling thread, or null.
    static std::shared_ptr<SerialQueue> current();

private:
    SerialQueue(std::string label, std::shared_ptr<ThreadPool> pool);

    struct Waiter;
    struct Item {
        Block block;
        Waiter* waiter = nullptr;
    };

    void scheduleDrain();
    void drain();
    void finishTurn();

    const std::string m_label;
    const std::shared_ptr<ThreadPool> m_pool;
    std::mutex m_mutex;
    RingQueue<Item> m_items;
    // True from the moment a drain is scheduled or a sync block holds the queue
    // until the queue is found empty: the strand's single "turn".
    bool m_isActive = false;
};

}
