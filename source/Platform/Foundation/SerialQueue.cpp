#include "Platform/Foundation/SerialQueue.hpp"

#include "Platform/Foundation/DelayScheduler.hpp"
#include "Platform/Foundation/QueuedBlock.hpp"
#include "Sturdel/Fatal.hpp"

namespace platform::foundation {

namespace {

// The chain of queues whose code runs on this thread, innermost first. A `sync`
// made from a queue's block pushes a second link while the first stays.
struct CurrentLink {
    const SerialQueue* queue;
    const CurrentLink* outer;
};

thread_local const CurrentLink* tCurrent = nullptr;

class CurrentScope {
public:
    explicit CurrentScope(const SerialQueue* queue)
        : m_link { queue, tCurrent }
    {
        tCurrent = &m_link;
    }
    ~CurrentScope() { tCurrent = m_link.outer; }
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;

private:
    CurrentLink m_link;
};

// How many blocks one drain runs before yielding the worker to other queues.
constexpr int drainBatch = 64;

}

struct SerialQueue::Waiter {
    std::condition_variable granted;
    bool isGranted = false;
};

std::shared_ptr<SerialQueue> SerialQueue::make(std::string label, std::shared_ptr<ThreadPool> pool)
{
    if (!pool)
        pool = ThreadPool::shared();
    return std::shared_ptr<SerialQueue>(new SerialQueue(std::move(label), std::move(pool)));
}

SerialQueue::SerialQueue(std::string label, std::shared_ptr<ThreadPool> pool)
    : m_label(std::move(label))
    , m_pool(std::move(pool))
{
}

void SerialQueue::async(Block block)
{
    bool mustSchedule = false;
    {
        std::lock_guard guard(m_mutex);
        m_items.push(Item { std::move(block), nullptr });
        if (!m_isActive) {
            m_isActive = true;
            mustSchedule = true;
        }
    }
    if (mustSchedule)
        scheduleDrain();
}

void SerialQueue::asyncAfter(std::chrono::nanoseconds delay, std::function<void()> block)
{
    DelayScheduler::shared().schedule(delay, [self = shared_from_this(), block = std::move(block)]() mutable {
        self->async(std::move(block));
    });
}

void SerialQueue::sync(const std::function<void()>& block)
{
    if (isCurrent())
        sturdel::fatal("SerialQueue.sync was called from its own queue \"" + m_label + "\".");
    {
        std::unique_lock guard(m_mutex);
        if (m_isActive || !m_items.empty()) {
            Waiter waiter;
            m_items.push(Item { {}, &waiter });
            waiter.granted.wait(guard, [&] { return waiter.isGranted; });
        } else {
            m_isActive = true;
        }
    }
    // The turn is ours now; hand it back whatever the block does.
    struct TurnGuard {
        SerialQueue* queue;
        ~TurnGuard() { queue->finishTurn(); }
    } turn { this };
    CurrentScope scope(this);
    block();
}

bool SerialQueue::isCurrent() const
{
    for (auto link = tCurrent; link; link = link->outer) {
        if (link->queue == this)
            return true;
    }
    return false;
}

std::shared_ptr<SerialQueue> SerialQueue::current()
{
    if (!tCurrent)
        return nullptr;
    return const_cast<SerialQueue*>(tCurrent->queue)->weak_from_this().lock();
}

void SerialQueue::scheduleDrain()
{
    m_pool->post([self = shared_from_this()] { self->drain(); });
}

void SerialQueue::drain()
{
    CurrentScope scope(this);
    for (int count = 0; count < drainBatch; ++count) {
        Item item;
        {
            std::lock_guard guard(m_mutex);
            if (m_items.empty()) {
                m_isActive = false;
                return;
            }
            item = m_items.pop();
            if (item.waiter) {
                // The turn passes to the thread waiting in `sync`; it schedules
                // the next drain when its block is done.
                item.waiter->isGranted = true;
                item.waiter->granted.notify_one();
                return;
            }
        }
        runQueuedBlock(m_label, item.block);
    }
    finishTurn();
}

void SerialQueue::finishTurn()
{
    {
        std::lock_guard guard(m_mutex);
        if (m_items.empty()) {
            m_isActive = false;
            return;
        }
    }
    scheduleDrain();
}

}
