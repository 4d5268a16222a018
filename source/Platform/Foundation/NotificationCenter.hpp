#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::foundation {

class SerialQueue;

using UserInfo = std::map<std::string, std::any>;

struct Notification {
    std::string name;
    std::shared_ptr<void> object;
    UserInfo userInfo;
};

// Delivers posted notifications to the observers whose name and sender match.
// Observers without a queue are called synchronously on the posting thread
// before `post` returns; observers with a queue get the notification through
// that queue's `async`. The observer list is guarded by the center's mutex,
// which is never held while an observer runs, so observers may post, add and
// remove (also themselves) freely. An observer removed before its turn in a
// delivery already under way is not called. A sender is held weakly: once it is
// released, the observers filtering on it receive nothing more.
class NotificationCenter {
public:
    class Observer;

    // Returned by `addObserver`; the observation lasts until it is removed.
    class Token {
    public:
        Token() = default;
        explicit operator bool() const { return m_observer != nullptr; }
        friend bool operator==(const Token&, const Token&) = default;

    private:
        friend class NotificationCenter;
        explicit Token(std::shared_ptr<Observer> observer) : m_observer(std::move(observer)) { }
        std::shared_ptr<Observer> m_observer;
    };

    static NotificationCenter& defaultCenter();
    // The default center as a shared reference, for holders that keep a center.
    static std::shared_ptr<NotificationCenter> defaultInstance();
    static std::shared_ptr<NotificationCenter> make() { return std::make_shared<NotificationCenter>(); }
    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // An empty `name` matches every name; an empty `sender` matches every sender.
    Token addObserver(std::string name, std::weak_ptr<void> sender, std::shared_ptr<SerialQueue> queue,
                      std::function<void(const Notification&)> block);
    void removeObserver(const Token& token);
    void post(std::string name, std::shared_ptr<void> object = {}, UserInfo userInfo = {});
    void post(const Notification& notification);

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Observer>> m_observers;
};

}
