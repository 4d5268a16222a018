#include "Platform/Foundation/NotificationCenter.hpp"

#include "Platform/Foundation/SerialQueue.hpp"

#include <algorithm>
#include <atomic>

namespace platform::foundation {

namespace {

bool isEmptyWeak(const std::weak_ptr<void>& pointer)
{
    std::weak_ptr<void> empty;
    return !pointer.owner_before(empty) && !empty.owner_before(pointer);
}

bool isSameOwner(const std::weak_ptr<void>& left, const std::shared_ptr<void>& right)
{
    return !left.owner_before(right) && !right.owner_before(left);
}

}

class NotificationCenter::Observer {
public:
    std::string name;
    std::weak_ptr<void> sender;
    bool filtersSender = false;
    std::shared_ptr<SerialQueue> queue;
    std::function<void(const Notification&)> block;
    std::atomic<bool> isRemoved { false };

    // A sender filter whose sender is gone can never match again.
    bool isDead() const { return filtersSender && sender.expired(); }

    bool matches(const Notification& notification) const
    {
        if (!name.empty() && name != notification.name)
            return false;
        if (!filtersSender)
            return true;
        return !sender.expired() && notification.object && isSameOwner(sender, notification.object);
    }
};

NotificationCenter& NotificationCenter::defaultCenter()
{
    return *defaultInstance();
}

std::shared_ptr<NotificationCenter> NotificationCenter::defaultInstance()
{
    // Leaked on purpose: observers may post while static destructors run.
    static auto* center = new std::shared_ptr<NotificationCenter>(std::make_shared<NotificationCenter>());
    return *center;
}

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

NotificationCenter::Token NotificationCenter::addObserver(std::string name, std::weak_ptr<void> sender,
                                                          std::shared_ptr<SerialQueue> queue,
                                                          std::function<void(const Notification&)> block)
{
    auto observer = std::make_shared<Observer>();
    observer->name = std::move(name);
    observer->filtersSender = !isEmptyWeak(sender);
    observer->sender = std::move(sender);
    observer->queue = std::move(queue);
    observer->block = std::move(block);
    std::lock_guard guard(m_mutex);
    m_observers.push_back(observer);
    return Token(observer);
}

void NotificationCenter::removeObserver(const Token& token)
{
    if (!token.m_observer)
        return;
    token.m_observer->isRemoved.store(true, std::memory_order_release);
    std::lock_guard guard(m_mutex);
    std::erase(m_observers, token.m_observer);
}

void NotificationCenter::post(std::string name, std::shared_ptr<void> object, UserInfo userInfo)
{
    post(Notification { std::move(name), std::move(object), std::move(userInfo) });
}

void NotificationCenter::post(const Notification& notification)
{
    std::vector<std::shared_ptr<Observer>> receivers;
    {
        std::lock_guard guard(m_mutex);
        std::erase_if(m_observers, [](const auto& observer) { return observer->isDead(); });
        for (const auto& observer : m_observers) {
            if (observer->matches(notification))
                receivers.push_back(observer);
        }
    }
    std::shared_ptr<const Notification> queued;
    for (const auto& observer : receivers) {
        if (observer->isRemoved.load(std::memory_order_acquire))
            continue;
        if (!observer->queue) {
            observer->block(notification);
            continue;
        }
        if (!queued)
            queued = std::make_shared<const Notification>(notification);
        observer->queue->async([observer, queued] {
            if (!observer->isRemoved.load(std::memory_order_acquire))
                observer->block(*queued);
        });
    }
}

}
