#pragma once

#include <QObject>
#include <QPointer>

namespace platform::ui {

// A weak reference to an interface object (a responder, a tracking-area owner): one
// that is also a QObject is watched and reads null once destroyed; any other is taken
// to outlive its holders (the application, a test's fixture). Main thread only.
template<class T>
class GuardedReference {
public:
    GuardedReference() = default;
    GuardedReference(T* object) : m_object(object)
    {
        if (auto* qobject = dynamic_cast<QObject*>(object)) {
            m_guard = qobject;
            m_guarded = true;
        }
    }

    T* get() const { return m_guarded && m_guard.isNull() ? nullptr : m_object; }
    explicit operator bool() const { return get() != nullptr; }

private:
    T* m_object = nullptr;
    QPointer<QObject> m_guard;
    bool m_guarded = false;
};

}
