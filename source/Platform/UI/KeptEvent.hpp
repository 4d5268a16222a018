#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <cstddef>
#include <new>

namespace platform::ui {

// A request an object posts to itself (or to an object it lives in) at most once at a
// time, built in storage the request keeps: posting it every frame costs no allocation.
// Qt's delete of the delivered event leaves that storage alone. The receiver, which
// owns the request (or outlives it) and is sent no other one, calls `take` for each
// custom event it gets; a request still on its way when this is destroyed is taken
// back. Main thread only.
class KeptEvent {
public:
    KeptEvent() = default;
    KeptEvent(const KeptEvent&) = delete;
    KeptEvent& operator=(const KeptEvent&) = delete;
    ~KeptEvent() { cancel(); }

    bool isPosted() const { return m_receiver != nullptr; }

    // Posts the request to `receiver` unless one is already on its way.
    void post(QObject* receiver, int priority = Qt::NormalEventPriority)
    {
        if (m_receiver)
            return;
        m_receiver = receiver;
        QCoreApplication::postEvent(receiver, new (m_storage) Event, priority);
    }

    // Whether `event` is this request; it is then no longer on its way.
    bool take(const QEvent* event)
    {
        if (event->type() != Event::kind() || static_cast<const void*>(event) != static_cast<const void*>(m_storage))
            return false;
        m_receiver = nullptr;
        return true;
    }

    // Takes back a request still on its way.
    void cancel()
    {
        if (!m_receiver)
            return;
        QCoreApplication::removePostedEvents(m_receiver, Event::kind());
        m_receiver = nullptr;
    }

private:
    class Event final : public QEvent {
    public:
        static QEvent::Type kind()
        {
            static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
            return registered;
        }

        Event() : QEvent(kind()) { }

        static void* operator new(std::size_t, void* storage) noexcept { return storage; }
        static void operator delete(void*) noexcept { }
    };

    QObject* m_receiver = nullptr;
    alignas(Event) unsigned char m_storage[sizeof(Event)];
};

}
