#include "Sturdel/ActionDisposable.hpp"

#include <utility>

namespace sturdel {

std::shared_ptr<ActionDisposable> ActionDisposable::make(Action action)
{
    return std::shared_ptr<ActionDisposable>(new ActionDisposable(std::move(action)));
}

ActionDisposable::ActionDisposable(Action action)
    : m_action(std::move(action))
{
}

bool ActionDisposable::isDisposed() const
{
    return m_lock.locked([&] { return !m_action; });
}

void ActionDisposable::dispose()
{
    Action action = m_lock.locked([&] {
        Action taken = std::move(m_action);
        m_action = nullptr;
        return taken;
    });
    if (action)
        action();
}

}
