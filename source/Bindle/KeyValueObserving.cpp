#include "Bindle/KeyValueObserving.hpp"

#include "Platform/Foundation/SystemLog.hpp"
#include "Platform/Reactive/Disposable.hpp"

#include <QThread>

#include <atomic>
#include <mutex>
#include <utility>

namespace bindle::detail {

namespace {

// What a relay calls; shared with the subscription's disposable, which silences it without
// touching the relay itself.
struct RelayTarget {
    std::mutex mutex;
    std::function<void()> changed;

    void call()
    {
        std::function<void()> copy;
        {
            std::lock_guard guard(mutex);
            copy = changed;
        }
        if (copy)
            copy();
    }
    void silence()
    {
        std::function<void()> released;
        std::lock_guard guard(mutex);
        released.swap(changed);
    }
};

std::atomic<std::size_t> liveRelays = 0;

// Receives one NOTIFY signal by a direct connection (on the emitting thread). It lives in
// the observed object's thread and is released with its subscription: deleted at once on
// that thread, or through the thread's event loop when disposed elsewhere or from inside
// its own delivery (never while the emitting thread could be inside it).
class KeyValueRelay final : public QObject {
    Q_OBJECT
public:
    explicit KeyValueRelay(std::shared_ptr<RelayTarget> target) : m_target(std::move(target)) { ++liveRelays; }
    ~KeyValueRelay() override { --liveRelays; }

    bool isDelivering() const { return m_delivering > 0; }

public slots:
    void changed()
    {
        ++m_delivering;
        m_target->call();
        --m_delivering;
    }

private:
    std::shared_ptr<RelayTarget> m_target;
    std::atomic<int> m_delivering = 0;
};

}

std::size_t liveKeyValueRelayCount()
{
    return liveRelays.load();
}

std::optional<QMetaProperty> observableProperty(const QObject& object, const std::optional<std::string>& name, const std::string& description)
{
    if (name && !name->empty()) {
        const QMetaObject* meta = object.metaObject();
        const int index = meta->indexOfProperty(name->c_str());
        if (index >= 0) {
            QMetaProperty property = meta->property(index);
            if (property.hasNotifySignal())
                return property;
        }
    }
    platform::foundation::systemLog(description + " doesn't provide a valid KVC key path. Make the property observable: a Qt property with a NOTIFY signal, named by the accessor.");
    return std::nullopt;
}

platform::reactive::DisposablePtr observeNotify(const QObject& object, const QMetaProperty& property, std::function<void()> changed)
{
    auto target = std::make_shared<RelayTarget>();
    target->changed = std::move(changed);
    auto* relay = new KeyValueRelay(target);
    if (object.thread() && object.thread() != relay->thread())
        relay->moveToThread(object.thread());
    const QMetaMethod slot = relay->metaObject()->method(relay->metaObject()->indexOfSlot("changed()"));
    // Both connections and the relay belong to the subscription; whichever comes first (the
    // disposal or the object's end) releases them, the other finds nothing left to do.
    struct Subscription {
        std::mutex mutex;
        KeyValueRelay* relay;
        QMetaObject::Connection notify;
        QMetaObject::Connection destroyed;
    };
    auto subscription = std::make_shared<Subscription>();
    subscription->relay = relay;
    std::lock_guard guard(subscription->mutex);
    subscription->notify = QObject::connect(&object, property.notifySignal(), relay, slot, Qt::DirectConnection);
    subscription->destroyed = QObject::connect(&object, &QObject::destroyed, [weakSubscription = std::weak_ptr<Subscription>(subscription)] {
        auto subscription = weakSubscription.lock();
        if (!subscription)
            return;
        std::lock_guard guard(subscription->mutex);
        delete std::exchange(subscription->relay, nullptr);
    });
    return platform::reactive::ActionDisposable::make([subscription, target] {
        target->silence();
        KeyValueRelay* relay;
        {
            std::lock_guard guard(subscription->mutex);
            QObject::disconnect(subscription->notify);
            QObject::disconnect(subscription->destroyed);
            relay = std::exchange(subscription->relay, nullptr);
        }
        if (!relay)
            return;
        if (relay->thread() == QThread::currentThread() && !relay->isDelivering())
            delete relay;
        else
            relay->deleteLater();
    });
}

}

#include "KeyValueObserving.moc"
