#pragma once

#include "Sturdel/Disposable.hpp"
#include "Sturdel/Lock.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace sturdel {

// Disposes a group of disposables together. Members are kept by object identity
// (adding one twice keeps it once) and are only stored: nothing is registered on
// them. Disposing takes the table out under the lock and disposes the members
// after releasing it, so a member that reaches back (such as a removal handle of
// `add`) finds the composite disposed and does nothing. Usable from any thread.
class CompositeDisposable final : public Disposable, public std::enable_shared_from_this<CompositeDisposable> {
public:
    // Null entries are dropped.
    static std::shared_ptr<CompositeDisposable> make(std::vector<std::shared_ptr<Disposable>> disposables = {});

    bool isDisposed() const override;
    void dispose() override;

    // Stores `disposable` and returns a handle whose disposal removes it again
    // without disposing it. Returns null, storing nothing, when `disposable` is null
    // or the composite is already disposed (then `disposable` is left undisposed).
    std::shared_ptr<Disposable> add(std::shared_ptr<Disposable> disposable);

private:
    CompositeDisposable() = default;

    void remove(const std::weak_ptr<Disposable>& member, const Disposable* address);
    // Stores (under the lock, or before the composite is shared) `disposable`, replacing any member with its identity.
    void store(std::shared_ptr<Disposable> disposable);

    mutable Lock m_lock;
    // Absent once disposed. Kept in insertion order, so disposal order is stable.
    std::optional<std::vector<std::shared_ptr<Disposable>>> m_disposables { std::in_place };
};

// The `+=` spelling of `add`.
inline std::shared_ptr<Disposable> operator+=(CompositeDisposable& composite, std::shared_ptr<Disposable> disposable)
{
    return composite.add(std::move(disposable));
}

}
