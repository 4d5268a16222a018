#include "Platform/Reactive/QueueScheduler.hpp"

#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/SerialQueue.hpp"

namespace platform::reactive {

using platform::foundation::MainQueue;
using platform::foundation::SerialQueue;

namespace {

std::function<void()> unlessDisposed(const std::shared_ptr<ActionDisposable>& disposable, std::function<void()> action)
{
    return [disposable, action = std::move(action)] {
        if (!disposable->isDisposed())
            action();
    };
}

}

const std::shared_ptr<QueueScheduler>& QueueScheduler::main()
{
    static const auto scheduler = std::make_shared<QueueScheduler>(nullptr);
    return scheduler;
}

std::shared_ptr<QueueScheduler> QueueScheduler::make(std::string label)
{
    return make(SerialQueue::make(std::move(label)));
}

std::shared_ptr<QueueScheduler> QueueScheduler::make(std::shared_ptr<SerialQueue> queue)
{
    return std::make_shared<QueueScheduler>(std::move(queue));
}

QueueScheduler::QueueScheduler(std::shared_ptr<SerialQueue> queue)
    : m_queue(std::move(queue))
{
}

DisposablePtr QueueScheduler::schedule(std::function<void()> action)
{
    auto disposable = ActionDisposable::make();
    if (m_queue)
        m_queue->async(unlessDisposed(disposable, std::move(action)));
    else
        MainQueue::async(unlessDisposed(disposable, std::move(action)));
    return disposable;
}

DisposablePtr QueueScheduler::scheduleAfter(std::chrono::nanoseconds delay, std::function<void()> action)
{
    auto disposable = ActionDisposable::make();
    if (m_queue)
        m_queue->asyncAfter(delay, unlessDisposed(disposable, std::move(action)));
    else
        MainQueue::asyncAfter(delay, unlessDisposed(disposable, std::move(action)));
    return disposable;
}

}
