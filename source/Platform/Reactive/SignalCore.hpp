#pragma once

#include "Platform/Reactive/Disposable.hpp"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform::reactive {

// Runs `action` once the current thread is out of every signal delivery (at once when it
// is in none), so whatever it does takes no lock while a delivering signal holds its own.
void afterDeliveries(std::function<void()> action);

}

// The untyped engine under every `Signal<V, E>`: the observer list, the serialised
// delivery and the end-of-stream rules live here once, compiled, instead of in every
// instantiation of the typed wrapper.
namespace platform::reactive::detail {

enum class EventKind : std::uint8_t { value, failed, completed, interrupted };

inline bool isTerminal(EventKind kind) { return kind != EventKind::value; }

// Receives the events of one signal. The payload points at a `V` for values, at an `E`
// for failures and is null otherwise; the typed layer guarantees the match.
class Receiver {
public:
    virtual ~Receiver() = default;
    virtual void receive(EventKind kind, const void* payload) = 0;
};

// A copy of an event that was sent while the same thread was already delivering an
// event of the same signal; it is delivered once the outer delivery is done.
class PendingEvent {
public:
    explicit PendingEvent(EventKind kind) : kind(kind) { }
    virtual ~PendingEvent() = default;
    virtual const void* payload() const { return nullptr; }
    const EventKind kind;
};

template<typename Payload>
class PendingEventWith final : public PendingEvent {
public:
    PendingEventWith(EventKind kind, const Payload& payload) : PendingEvent(kind), m_payload(payload) { }
    const void* payload() const override { return &m_payload; }

private:
    Payload m_payload;
};

// A plain mutex that tells the system when it is destroyed (std::mutex does not), so that
// tools tracking locks by address never confuse a new signal's lock with a dead one's.
class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void lock();
    void unlock();

private:
    alignas(8) unsigned char m_storage[64];
};

// Thread-safety: the observer list and state are guarded by `m_stateMutex`; deliveries
// are serialised by `m_sendMutex` and made with `m_stateMutex` released, so observers
// may attach, detach and send (re-entrantly: queued) from inside a delivery.
class SignalCore final : public std::enable_shared_from_this<SignalCore> {
public:
    static std::shared_ptr<SignalCore> make(DisposablePtr disposable = nullptr);
    explicit SignalCore(DisposablePtr disposable);
    ~SignalCore();

    SignalCore(const SignalCore&) = delete;
    SignalCore& operator=(const SignalCore&) = delete;

    // Adds a receiver. When the signal has already ended, the receiver gets `interrupted`
    // at once and the result is null.
    DisposablePtr attach(std::shared_ptr<Receiver> receiver);

    // Sends one event; a re-entrant send from the delivering thread is queued behind the
    // current delivery, with a copy of its payload.
    template<typename Payload>
    void send(EventKind kind, const Payload& payload)
    {
        if (isDeliveringOnCurrentThread())
            enqueue(std::make_unique<PendingEventWith<Payload>>(kind, payload));
        else
            deliverSerially(kind, &payload);
    }
    void send(EventKind kind);

    // Sets the disposable disposed when the signal ends (it is disposed at once when the
    // signal has already ended).
    void setDisposable(DisposablePtr disposable);

    bool hasTerminated() const;
    std::size_t observerCount() const;

    // Typed handles (`Signal<V, E>` values) count themselves here: a signal that nobody
    // can observe any more and that has no observer left is ended and its disposable disposed.
    void handleAcquired();
    void handleReleased();

private:
    struct Entry {
        explicit Entry(std::shared_ptr<Receiver> receiver) : receiver(std::move(receiver)) { }
        std::atomic<bool> active { true };
        std::shared_ptr<Receiver> receiver;
    };
    using Entries = std::vector<std::shared_ptr<Entry>>;
    class Detacher;

    bool isDeliveringOnCurrentThread() const
    {
        return m_deliveringThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }
    void enqueue(std::unique_ptr<PendingEvent> event);
    void deliverSerially(EventKind kind, const void* payload);
    void deliver(EventKind kind, const void* payload);
    void detach(const std::shared_ptr<Entry>& entry);
    void disposeOutsideDelivery(DisposablePtr disposable);

    mutable Mutex m_stateMutex;
    bool m_terminated = false;
    std::size_t m_handles = 0;
    std::shared_ptr<const Entries> m_entries;
    DisposablePtr m_disposable;

    Mutex m_sendMutex;
    std::atomic<std::thread::id> m_deliveringThread {};
    std::deque<std::unique_ptr<PendingEvent>> m_pending; // touched only by the delivering thread
    // Set when an interruption had to wait for the sending thread to leave its deliveries:
    // from then on no value is delivered.
    std::atomic<bool> m_interruptRequested { false };
};

}
