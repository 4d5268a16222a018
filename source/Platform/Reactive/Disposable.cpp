#include "Platform/Reactive/Disposable.hpp"

#include <algorithm>

namespace platform::reactive {

std::shared_ptr<ActionDisposable> ActionDisposable::make(std::function<void()> action)
{
    return std::make_shared<ActionDisposable>(std::move(action));
}

ActionDisposable::ActionDisposable(std::function<void()> action)
    : m_action(std::move(action))
{
}

void ActionDisposable::dispose()
{
    if (m_disposed.exchange(true, std::memory_order_acq_rel))
        return;
    // Only the one thread that won the exchange touches the action from here on.
    auto action = std::move(m_action);
    m_action = nullptr;
    if (action)
        action();
}

std::shared_ptr<CompositeDisposable> CompositeDisposable::make()
{
    return std::make_shared<CompositeDisposable>();
}

void CompositeDisposable::dispose()
{
    std::vector<DisposablePtr> members;
    {
        std::lock_guard guard(m_mutex);
        if (m_disposed.exchange(true, std::memory_order_acq_rel))
            return;
        members.swap(m_members);
    }
    for (auto& member : members)
        member->dispose();
}

DisposablePtr CompositeDisposable::add(DisposablePtr disposable)
{
    if (!disposable)
        return nullptr;
    {
        std::lock_guard guard(m_mutex);
        if (!m_disposed.load(std::memory_order_relaxed)) {
            m_members.push_back(disposable);
            const Disposable* raw = disposable.get();
            // The handle holds the composite weakly: a handle kept after the composite is
            // gone must neither keep it alive nor reach into freed memory.
            return ActionDisposable::make([weakSelf = weak_from_this(), raw] {
                if (auto self = weakSelf.lock())
                    self->remove(raw);
            });
        }
    }
    disposable->dispose();
    return nullptr;
}

DisposablePtr CompositeDisposable::add(std::function<void()> action)
{
    return add(ActionDisposable::make(std::move(action)));
}

void CompositeDisposable::remove(const Disposable* member)
{
    // The member may end with this last reference, and its end may reach other locks
    // or this composite again: it goes only after the lock is released.
    DisposablePtr removed;
    std::lock_guard guard(m_mutex);
    auto found = std::find_if(m_members.begin(), m_members.end(), [&](const DisposablePtr& candidate) {
        return candidate.get() == member;
    });
    if (found != m_members.end()) {
        removed = std::move(*found);
        m_members.erase(found);
    }
}

std::shared_ptr<ScopedDisposable> ScopedDisposable::make(DisposablePtr inner)
{
    return std::make_shared<ScopedDisposable>(std::move(inner));
}

ScopedDisposable::ScopedDisposable(DisposablePtr inner)
    : m_inner(std::move(inner))
{
}

ScopedDisposable::~ScopedDisposable()
{
    dispose();
}

void ScopedDisposable::dispose()
{
    DisposablePtr inner;
    {
        std::lock_guard guard(m_mutex);
        if (m_disposed.exchange(true, std::memory_order_acq_rel))
            return;
        inner = std::move(m_inner);
    }
    if (inner)
        inner->dispose();
}

DisposablePtr ScopedDisposable::inner() const
{
    std::lock_guard guard(m_mutex);
    return m_inner;
}

std::shared_ptr<SerialDisposable> SerialDisposable::make(DisposablePtr inner)
{
    return std::make_shared<SerialDisposable>(std::move(inner));
}

SerialDisposable::SerialDisposable(DisposablePtr inner)
    : m_inner(std::move(inner))
{
}

void SerialDisposable::dispose()
{
    DisposablePtr inner;
    {
        std::lock_guard guard(m_mutex);
        if (m_disposed.exchange(true, std::memory_order_acq_rel))
            return;
        inner = std::move(m_inner);
    }
    if (inner)
        inner->dispose();
}

DisposablePtr SerialDisposable::inner() const
{
    std::lock_guard guard(m_mutex);
    return m_inner;
}

void SerialDisposable::setInner(DisposablePtr inner)
{
    DisposablePtr previous;
    {
        std::lock_guard guard(m_mutex);
        if (!m_disposed.load(std::memory_order_relaxed)) {
            previous = std::exchange(m_inner, inner);
            inner = nullptr;
        }
    }
    if (previous)
        previous->dispose();
    if (inner)
        inner->dispose();
}

}
