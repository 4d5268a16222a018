#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::reactive {

// Something that can be ended once: a subscription, started work, a scheduled action.
// Every disposable of this library is safe to use from any thread; `dispose()` is
// idempotent and the work it ends runs at most once.
class Disposable {
public:
    virtual ~Disposable() = default;
    virtual bool isDisposed() const = 0;
    virtual void dispose() = 0;
};

using DisposablePtr = std::shared_ptr<Disposable>;

// Runs its action once, at the first `dispose()`. The action is taken out under an atomic
// exchange and run outside any lock, so an action that disposes itself again is harmless.
class ActionDisposable final : public Disposable {
public:
    static std::shared_ptr<ActionDisposable> make(std::function<void()> action = {});
    explicit ActionDisposable(std::function<void()> action);

    bool isDisposed() const override { return m_disposed.load(std::memory_order_acquire); }
    void dispose() override;

private:
    std::atomic<bool> m_disposed { false };
    std::function<void()> m_action;
};

// A bag of disposables ended together. Adding to a disposed composite disposes the new
// member at once. Members are disposed in the order they were added, outside the lock.
class CompositeDisposable final : public Disposable, public std::enable_shared_from_this<CompositeDisposable> {
public:
    static std::shared_ptr<CompositeDisposable> make();
    CompositeDisposable() = default;
    ~CompositeDisposable() override = default;

    bool isDisposed() const override { return m_disposed.load(std::memory_order_acquire); }
    void dispose() override;

    // Returns a handle that removes the member again without disposing it; null when the
    // composite was already disposed (the member has been disposed then) or `disposable` is null.
    DisposablePtr add(DisposablePtr disposable);
    DisposablePtr add(std::function<void()> action);

    CompositeDisposable& operator+=(DisposablePtr disposable)
    {
        add(std::move(disposable));
        return *this;
    }
    CompositeDisposable& operator+=(std::function<void()> action)
    {
        add(std::move(action));
        return *this;
    }

private:
    void remove(const Disposable* member);

    mutable std::mutex m_mutex;
    std::atomic<bool> m_disposed { false };
    std::vector<DisposablePtr> m_members;
};

// Owns an inner disposable and disposes it when the scoped disposable itself is destroyed
// (its last owner released it) or disposed explicitly, whichever comes first.
class ScopedDisposable final : public Disposable {
public:
    static std::shared_ptr<ScopedDisposable> make(DisposablePtr inner);
    explicit ScopedDisposable(DisposablePtr inner);
    ~ScopedDisposable() override;

    bool isDisposed() const override { return m_disposed.load(std::memory_order_acquire); }
    void dispose() override;
    DisposablePtr inner() const;

private:
    mutable std::mutex m_mutex;
    std::atomic<bool> m_disposed { false };
    DisposablePtr m_inner;
};

// Holds one inner disposable at a time: setting a new one disposes the previous one;
// once the serial disposable is disposed, every newly set inner is disposed at once.
class SerialDisposable final : public Disposable {
public:
    static std::shared_ptr<SerialDisposable> make(DisposablePtr inner = nullptr);
    explicit SerialDisposable(DisposablePtr inner = nullptr);

    bool isDisposed() const override { return m_disposed.load(std::memory_order_acquire); }
    void dispose() override;
    DisposablePtr inner() const;
    void setInner(DisposablePtr inner);

private:
    mutable std::mutex m_mutex;
    std::atomic<bool> m_disposed { false };
    DisposablePtr m_inner;
};

}
