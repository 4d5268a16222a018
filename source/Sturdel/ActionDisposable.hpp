#pragma once

#include "Sturdel/Disposable.hpp"
#include "Sturdel/Lock.hpp"

#include <functional>
#include <memory>

namespace sturdel {

// Runs one action on disposal, exactly once, even when threads race. The action is
// taken out under the lock and run after releasing it, so an action that reaches
// back into this disposable (`isDisposed()`, `dispose()`) finds it disposed instead
// of blocking. Usable from any thread.
class ActionDisposable final : public Disposable {
public:
    using Action = std::function<void()>;

    static std::shared_ptr<ActionDisposable> make(Action action);

    bool isDisposed() const override;
    void dispose() override;

private:
    explicit ActionDisposable(Action action);

    mutable Lock m_lock;
    Action m_action;
};

}
