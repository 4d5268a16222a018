#include "Platform/UI/Responder.hpp"

#include "Platform/UI/MainThread.hpp"

#include <QObject>

namespace platform::ui {

bool Responder::tryToPerform(const QString& selector, QObject* sender)
{
    PLATFORM_UI_ASSERT_MAIN_THREAD();
    auto found = m_actions.find(selector);
    if (found == m_actions.end())
        return false;
    auto handler = found->second;
    handler(sender);
    return true;
}

ResponderReference::ResponderReference(Responder* responder)
    : m_responder(responder)
{
    if (auto* object = dynamic_cast<QObject*>(responder)) {
        m_guard = object;
        m_guarded = true;
    }
}

Responder* ResponderReference::get() const
{
    if (m_guarded && m_guard.isNull())
        return nullptr;
    return m_responder;
}

}
