#pragma once

#include "Platform/Reactive/Disposable.hpp"

#include <functional>
#include <memory>

namespace platform::reactive {

// How long an object lives, seen from outside: observers learn when it has ended without
// keeping the object alive. A lifetime ends exactly once, when its token goes away (the
// owner keeps the token as a member, so the lifetime ends in the owner's destructor).
// Thread-safe.
class Lifetime {
public:
    // The owning side. Default construction makes a fresh lifetime; destroying (or `end()`ing)
    // the token ends it. Movable, not copyable.
    class Token {
    public:
        Token();
        ~Token();
        Token(Token&&) noexcept = default;
        Token& operator=(Token&& other) noexcept;
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;

        const std::shared_ptr<Lifetime>& lifetime() const { return m_lifetime; }
        void end();

    private:
        std::shared_ptr<Lifetime> m_lifetime;
    };

    // A lifetime that has already ended.
    static std::shared_ptr<Lifetime> ended();
    // A lifetime that ends when `disposable` is disposed through `end()`; used by producers
    // whose work lasts until their start disposable is disposed.
    static std::shared_ptr<Lifetime> make(std::shared_ptr<CompositeDisposable> disposables);

    explicit Lifetime(std::shared_ptr<CompositeDisposable> disposables);

    bool hasEnded() const { return m_disposables->isDisposed(); }

    // Runs `action` when the lifetime ends (at once, returning null, when it already has).
    // Disposing the result cancels the observation.
    DisposablePtr observeEnded(std::function<void()> action);

    // Disposes `disposable` when the lifetime ends (at once when it already has).
    Lifetime& operator+=(DisposablePtr disposable);

private:
    std::shared_ptr<CompositeDisposable> m_disposables;
};

using LifetimePtr = std::shared_ptr<Lifetime>;

}
