#pragma once

#include "Sturdel/Fatal.hpp"

#include <QObject>
#include <QPointer>

#include <string>

namespace platform::ui {

// A weak reference from a controller to an object of its scene, connected by the
// scene's factory. Reading a required outlet that is not connected is a packaging
// fault: `need()` stops the program naming the outlet and its owner's class.
template<class T>
class Outlet {
public:
    Outlet(const QObject* owner, const char* name) : m_owner(owner), m_name(name) { }

    void connect(T* object) { m_object = object; }
    T* get() const { return m_object.data(); }
    explicit operator bool() const { return !m_object.isNull(); }
    T* operator->() const { return &need(); }

    T& need() const
    {
        if (m_object.isNull())
            sturdel::fatal("Outlet '" + std::string(m_name) + "' of " + m_owner->metaObject()->className() + " is not connected.");
        return *m_object;
    }

private:
    const QObject* m_owner;
    const char* m_name;
    QPointer<T> m_object;
};

}
