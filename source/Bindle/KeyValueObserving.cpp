#include "Bindle/KeyValueObserving.hpp"

#include "Platform/Foundation/SystemLog.hpp"
#include "Platform/Reactive/Disposable.hpp"

#include <mutex>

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

// Receives one NOTIFY signal by a direct connection (on the emitting thread). A relay is
// deleted only together with the object it listens to, never while that object could still
// emit into it from another thread.
class KeyValueRelay final : public QObject {
    Q_OBJECT
public:
    explicit KeyValueRelay(std::shared_ptr<RelayTarget> target) : m_target(std::move(target)) { }

public slots:
    void changed() { m_target->call(); }

private:
    std::shared_ptr<RelayTarget> m_target;
};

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
    const QMetaMethod slot = relay->metaObject()->method(relay->metaObject()->indexOfSlot("changed()"));
    auto connection = std::make_shared<QMetaObject::Connection>(QObject::connect(&object, property.notifySignal(), relay, slot, Qt::DirectConnection));
    QObject::connect(&object, &QObject::destroyed, [relay] { delete relay; });
    return platform::reactive::ActionDisposable::make([connection, target] {
        QObject::disconnect(*connection);
        target->silence();
    });
}

}

#include "KeyValueObserving.moc"
