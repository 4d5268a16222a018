#pragma once

#include "Harkline/Observer/Observer.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::foundation {
class SerialQueue;
}

namespace harkline {

// Watches notifications of a notification center through definitions, each one
// observation that is registered while the definition is active. Definitions
// added to an active observer register at once. The observer owns its
// definitions; a definition removes its registration when it is released, so an
// observer whose definitions are not shared stops observing when it goes.
// Main thread only (activation and adding are checked); no lock.
class NotificationObserver : public AbstractObserver {
public:
    using NotificationCenter = platform::foundation::NotificationCenter;
    using Notification = platform::foundation::Notification;
    using Queue = std::shared_ptr<platform::foundation::SerialQueue>;

    struct Handler {
        class Definition;
    };
    using Definition = Handler::Definition;

    // A null center means the default center.
    static std::shared_ptr<NotificationObserver> make(bool active = false, std::shared_ptr<NotificationCenter> center = nullptr);
    NotificationObserver(const NotificationObserver&) = delete;
    NotificationObserver& operator=(const NotificationObserver&) = delete;

    const std::shared_ptr<NotificationCenter>& center() const;
    // Registrations already made stay where they are; the next activation uses it.
    void setCenter(std::shared_ptr<NotificationCenter> center);

    const std::vector<std::shared_ptr<Definition>>& definitions() const { return m_definitions; }
    NotificationObserver& add(const std::shared_ptr<Definition>& definition);
    NotificationObserver& add(const std::vector<std::shared_ptr<Definition>>& definitions);
    NotificationObserver& remove(const std::shared_ptr<Definition>& definition);
    NotificationObserver& remove(const std::vector<std::shared_ptr<Definition>>& definitions);

    void setActive(bool active) override;
    NotificationObserver& activate(bool active = true);
    NotificationObserver& deactivate();

    NotificationObserver& add(const std::string& name, std::weak_ptr<void> observee, Queue queue,
        std::function<void()> handler);
    NotificationObserver& add(const std::string& name, std::weak_ptr<void> observee, Queue queue,
        std::function<void(const Notification&)> handler);
    NotificationObserver& add(const std::vector<std::string>& names, std::weak_ptr<void> observee, Queue queue,
        std::function<void()> handler);
    NotificationObserver& add(const std::vector<std::string>& names, std::weak_ptr<void> observee, Queue queue,
        std::function<void(const Notification&)> handler);
    // Removes every definition matching all criteria given (a null observee or
    // queue is not given); with no criterion at all nothing matches.
    NotificationObserver& remove(const std::optional<std::string>& name, const std::shared_ptr<void>& observee,
        const Queue& queue);

private:
    explicit NotificationObserver(std::shared_ptr<NotificationCenter> center)
        : m_center(std::move(center))
    {
    }

    std::shared_ptr<NotificationCenter> m_center;
    std::vector<std::shared_ptr<Definition>> m_definitions;
};

// One observation: `name` from `observee` (held weakly; none means any sender),
// delivered on `queue` (none: synchronously on the posting thread). Main thread only.
class NotificationObserver::Handler::Definition : public ObserverHandlerDefinition {
public:
    static std::shared_ptr<Definition> make(std::string name, std::weak_ptr<void> observee, Queue queue,
        std::function<void(const Notification&)> handler);
    static std::shared_ptr<Definition> make(std::string name, std::weak_ptr<void> observee, Queue queue,
        std::function<void()> handler);
    ~Definition() override;
    Definition(const Definition&) = delete;
    Definition& operator=(const Definition&) = delete;

    const std::string& name() const { return m_name; }
    const std::weak_ptr<void>& observee() const { return m_observee; }
    const Queue& queue() const { return m_queue; }
    // Present exactly while active.
    const std::optional<NotificationCenter::Token>& monitor() const { return m_monitor; }
    // The center registered with while active (null once that center is gone).
    std::shared_ptr<NotificationCenter> center() const;
    bool isActive() const override;

    // Registers with `center`, else the one used before, else the default center.
    Definition& activate(bool active, const std::shared_ptr<NotificationCenter>& center = nullptr);
    Definition& deactivate();

private:
    Definition(std::string name, std::weak_ptr<void> observee, Queue queue,
        std::function<void(const Notification&)> handler);

    std::string m_name;
    std::weak_ptr<void> m_observee;
    Queue m_queue;
    std::function<void(const Notification&)> m_handler;
    std::optional<NotificationCenter::Token> m_monitor;
    // Held weakly: a center that goes away takes its registrations with it.
    std::weak_ptr<NotificationCenter> m_center;
    bool m_isActive = false;
};

}
