#include "Platform/Reactive/UIScheduler.hpp"

#include "Platform/Foundation/MainQueue.hpp"

namespace platform::reactive {

using platform::foundation::MainQueue;

namespace {

class Dequeue {
public:
    explicit Dequeue(std::atomic<std::int64_t>& length) : m_length(length) { }
    ~Dequeue() { m_length.fetch_sub(1, std::memory_order_acq_rel); }

private:
    std::atomic<std::int64_t>& m_length;
};

}

std::shared_ptr<UIScheduler> UIScheduler::make()
{
    return std::make_shared<UIScheduler>();
}

DisposablePtr UIScheduler::schedule(std::function<void()> action)
{
    const auto position = m_queueLength.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (position == 1 && MainQueue::isMainThread()) {
        Dequeue dequeue(m_queueLength);
        action();
        return nullptr;
    }
    auto disposable = ActionDisposable::make();
    MainQueue::async([self = shared_from_this(), disposable, action = std::move(action)] {
        Dequeue dequeue(self->m_queueLength);
        if (!disposable->isDisposed())
            action();
    });
    return disposable;
}

DisposablePtr UIScheduler::scheduleAfter(std::chrono::nanoseconds delay, std::function<void()> action)
{
    auto disposable = ActionDisposable::make();
    MainQueue::asyncAfter(delay, [disposable, action = std::move(action)] {
        if (!disposable->isDisposed())
            action();
    });
    return disposable;
}

}
