#include "Platform/Reactive/TestScheduler.hpp"

namespace platform::reactive {

std::shared_ptr<TestScheduler> TestScheduler::make()
{
    return std::make_shared<TestScheduler>();
}

DisposablePtr TestScheduler::schedule(std::function<void()> action)
{
    return scheduleAfter(std::chrono::nanoseconds(0), std::move(action));
}

DisposablePtr TestScheduler::scheduleAfter(std::chrono::nanoseconds delay, std::function<void()> action)
{
    auto disposable = ActionDisposable::make();
    std::lock_guard guard(m_mutex);
    m_actions.emplace(Key { m_now + delay, m_order++ }, [disposable, action = std::move(action)] {
        if (!disposable->isDisposed())
            action();
    });
    return disposable;
}

void TestScheduler::advance(std::chrono::nanoseconds interval)
{
    std::chrono::nanoseconds target;
    {
        std::lock_guard guard(m_mutex);
        target = m_now + interval;
    }
    for (;;) {
        std::function<void()> action;
        {
            std::lock_guard guard(m_mutex);
            auto first = m_actions.begin();
            if (first == m_actions.end() || target < first->first.due) {
                m_now = target;
                return;
            }
            if (m_now < first->first.due)
                m_now = first->first.due;
            action = std::move(first->second);
            m_actions.erase(first);
        }
        action();
    }
}

void TestScheduler::run()
{
    std::chrono::nanoseconds last;
    {
        std::lock_guard guard(m_mutex);
        if (m_actions.empty())
            return;
        last = m_actions.rbegin()->first.due;
    }
    advance(last - elapsed());
    // Actions may have scheduled more.
    bool more;
    {
        std::lock_guard guard(m_mutex);
        more = !m_actions.empty();
    }
    if (more)
        run();
}

std::chrono::nanoseconds TestScheduler::elapsed() const
{
    std::lock_guard guard(m_mutex);
    return m_now;
}

std::chrono::steady_clock::time_point TestScheduler::now() const
{
    return std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(elapsed()));
}

}
