#include "Platform/UI/Responder.hpp"

#include "Platform/UI/MainThread.hpp"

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

}
