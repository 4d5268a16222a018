#include "Sturdel/CompositeDisposable.hpp"

#include "Sturdel/ActionDisposable.hpp"

#include <algorithm>
#include <utility>

namespace sturdel {

namespace {

// Same object and same owner: a member's address alone could be reused by a new
// object once the member is gone, and a stale removal handle must not remove that.
bool isSameMember(const std::shared_ptr<Disposable>& stored, const std::weak_ptr<Disposable>& member,
    const Disposable* address)
{
    return stored.get() == address && !stored.owner_before(member) && !member.owner_before(stored);
}

}

std::shared_ptr<CompositeDisposable> CompositeDisposable::make(std::vector<std::shared_ptr<Disposable>> disposables)
{
    std::shared_ptr<CompositeDisposable> composite(new CompositeDisposable());
    for (auto& disposable : disposables) {
        if (disposable)
            composite->store(std::move(disposable));
    }
    return composite;
}

bool CompositeDisposable::isDisposed() const
{
    return m_lock.locked([&] { return !m_disposables.has_value(); });
}

void CompositeDisposable::dispose()
{
    std::optional<std::vector<std::shared_ptr<Disposable>>> disposables;
    m_lock.locked([&] { disposables.swap(m_disposables); });
    if (!disposables)
        return;
    for (auto& disposable : *disposables)
        disposable->dispose();
}

std::shared_ptr<Disposable> CompositeDisposable::add(std::shared_ptr<Disposable> disposable)
{
    if (!disposable)
        return nullptr;
    std::weak_ptr<Disposable> member = disposable;
    const Disposable* address = disposable.get();
    auto release = m_lock.scoped();
    if (!m_disposables)
        return nullptr;
    store(std::move(disposable));
    release.unlock();

    std::weak_ptr<CompositeDisposable> weakSelf = weak_from_this();
    return ActionDisposable::make([weakSelf, member, address] {
        if (auto self = weakSelf.lock())
            self->remove(member, address);
    });
}

void CompositeDisposable::remove(const std::weak_ptr<Disposable>& member, const Disposable* address)
{
    std::shared_ptr<Disposable> removed;
    m_lock.locked([&] {
        if (!m_disposables)
            return;
        auto& members = *m_disposables;
        auto found = std::find_if(members.begin(), members.end(),
            [&](const auto& stored) { return isSameMember(stored, member, address); });
        if (found == members.end())
            return;
        removed = std::move(*found);
        members.erase(found);
    });
    // `removed` is released here, outside the lock.
}

void CompositeDisposable::store(std::shared_ptr<Disposable> disposable)
{
    auto& members = *m_disposables;
    std::weak_ptr<Disposable> member = disposable;
    const Disposable* address = disposable.get();
    auto found = std::find_if(members.begin(), members.end(),
        [&](const auto& stored) { return isSameMember(stored, member, address); });
    if (found != members.end())
        *found = std::move(disposable);
    else
        members.push_back(std::move(disposable));
}

}
