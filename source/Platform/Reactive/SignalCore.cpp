#include "Platform/Reactive/SignalCore.hpp"

#include <algorithm>
#include <functional>

#include <pthread.h>

namespace platform::reactive::detail {

namespace {

// What a thread defers while it is inside deliveries: disposals that a termination causes
// and interruptions sent from inside a delivery of another signal. Both reach upstream
// signals, whose locks value deliveries take in the opposite order; run once the thread is
// out of every delivery, they take no lock while holding another.
// The depth and the flag are plain values: a thread's first delivery registers no
// destructor for its exit (which allocates), as touching the list would; the list
// is touched only once something is deferred.
thread_local int t_depth = 0;
thread_local bool t_deferring = false;
thread_local std::vector<std::function<void()>> t_deferred;

void defer(std::function<void()> action)
{
    t_deferred.push_back(std::move(action));
    t_deferring = true;
}

class DeliveryDepth {
public:
    DeliveryDepth() { ++t_depth; }
    ~DeliveryDepth()
    {
        if (--t_depth > 0)
            return;
        while (t_deferring) {
            auto actions = std::move(t_deferred);
            t_deferred.clear();
            t_deferring = false;
            for (auto& action : actions) {
                // Its captures go as soon as it has run: what an earlier action lets
                // go of is gone for the later ones.
                std::function<void()> running;
                running.swap(action);
                running();
            }
        }
    }
};

void runOutsideDeliveries(std::function<void()> action)
{
    if (t_depth > 0)
        defer(std::move(action));
    else
        action();
}

// Clears the delivering-thread mark however a delivery ends (an observer may throw).
class DeliveringMark {
public:
    DeliveringMark(std::atomic<std::thread::id>& mark) : m_mark(mark)
    {
        m_mark.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    ~DeliveringMark() { m_mark.store(std::thread::id(), std::memory_order_relaxed); }

private:
    std::atomic<std::thread::id>& m_mark;
};

}

static_assert(sizeof(pthread_mutex_t) <= 64);

Mutex::Mutex()
{
    pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(m_storage), nullptr);
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(m_storage));
}

void Mutex::lock()
{
    pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(m_storage));
}

void Mutex::unlock()
{
    pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(m_storage));
}

// Holds its entry weakly: the core alone owns the entries, so an observer that keeps its own
// subscription's disposable (directly or through its closures) forms no cycle once the
// signal has let go of the entry.
class SignalCore::Detacher final : public Disposable {
public:
    Detacher(std::weak_ptr<SignalCore> core, std::weak_ptr<Entry> entry)
        : m_core(std::move(core))
        , m_entry(std::move(entry))
    {
    }

    bool isDisposed() const override { return m_disposed.load(std::memory_order_acquire) || m_entry.expired(); }

    void dispose() override
    {
        if (m_disposed.exchange(true, std::memory_order_acq_rel))
            return;
        auto entry = m_entry.lock();
        if (!entry || !entry->active.exchange(false, std::memory_order_acq_rel))
            return;
        if (auto core = m_core.lock())
            core->detach(entry);
    }

private:
    std::atomic<bool> m_disposed { false };
    std::weak_ptr<SignalCore> m_core;
    std::weak_ptr<Entry> m_entry;
};

std::shared_ptr<SignalCore> SignalCore::make(DisposablePtr disposable)
{
    return std::make_shared<SignalCore>(std::move(disposable));
}

SignalCore::SignalCore(DisposablePtr disposable)
    : m_disposable(std::move(disposable))
{
}

SignalCore::~SignalCore()
{
    // The last reference is gone: nobody can send or observe any more.
    if (m_disposable)
        m_disposable->dispose();
}

DisposablePtr SignalCore::attach(std::shared_ptr<Receiver> receiver)
{
    if (!receiver)
        return nullptr;
    auto entry = std::make_shared<Entry>(receiver);
    std::shared_ptr<const Entries> previous;
    {
        std::lock_guard<Mutex> guard(m_stateMutex);
        if (!m_terminated) {
            auto entries = std::make_shared<Entries>();
            if (m_entries) {
                entries->reserve(m_entries->size() + 1);
                *entries = *m_entries;
            }
            entries->push_back(entry);
            previous = std::exchange(m_entries, std::move(entries));
            return std::make_shared<Detacher>(weak_from_this(), std::move(entry));
        }
    }
    receiver->receive(EventKind::interrupted, nullptr);
    return nullptr;
}

void SignalCore::send(EventKind kind)
{
    if (isDeliveringOnCurrentThread()) {
        enqueue(std::make_unique<PendingEvent>(kind));
    } else if (kind == EventKind::interrupted && t_depth > 0) {
        m_interruptRequested.store(true, std::memory_order_release);
        defer([self = shared_from_this()] { self->deliverSerially(EventKind::interrupted, nullptr); });
    } else {
        deliverSerially(kind, nullptr);
    }
}

void SignalCore::enqueue(std::unique_ptr<PendingEvent> event)
{
    m_pending.push_back(std::move(event));
}

void SignalCore::deliverSerially(EventKind kind, const void* payload)
{
    DeliveryDepth depth;
    std::lock_guard<Mutex> sendGuard(m_sendMutex);
    DeliveringMark mark(m_deliveringThread);
    deliver(kind, payload);
    while (!m_pending.empty()) {
        auto next = std::move(m_pending.front());
        m_pending.pop_front();
        deliver(next->kind, next->payload());
    }
}

void SignalCore::disposeOutsideDelivery(DisposablePtr disposable)
{
    if (disposable)
        runOutsideDeliveries([disposable] { disposable->dispose(); });
}

void SignalCore::deliver(EventKind kind, const void* payload)
{
    std::shared_ptr<const Entries> entries;
    if (!isTerminal(kind)) {
        if (m_interruptRequested.load(std::memory_order_acquire))
            return;
        {
            std::lock_guard<Mutex> guard(m_stateMutex);
            if (m_terminated)
                return;
            entries = m_entries;
        }
        if (!entries)
            return;
        for (const auto& entry : *entries) {
            if (entry->active.load(std::memory_order_acquire))
                entry->receiver->receive(kind, payload);
        }
        return;
    }

    DisposablePtr disposable;
    {
        std::lock_guard<Mutex> guard(m_stateMutex);
        if (m_terminated)
            return;
        m_terminated = true;
        entries = std::exchange(m_entries, nullptr);
        disposable = std::exchange(m_disposable, nullptr);
    }
    if (entries) {
        for (const auto& entry : *entries) {
            if (entry->active.exchange(false, std::memory_order_acq_rel))
                entry->receiver->receive(kind, payload);
        }
    }
    entries.reset();
    m_pending.clear(); // nothing is delivered after the end
    disposeOutsideDelivery(std::move(disposable));
}

void SignalCore::detach(const std::shared_ptr<Entry>& entry)
{
    std::shared_ptr<const Entries> previous;
    DisposablePtr disposable;
    {
        std::lock_guard<Mutex> guard(m_stateMutex);
        if (m_terminated || !m_entries)
            return;
        auto entries = std::make_shared<Entries>();
        entries->reserve(m_entries->size());
        std::copy_if(m_entries->begin(), m_entries->end(), std::back_inserter(*entries),
            [&](const std::shared_ptr<Entry>& candidate) { return candidate != entry; });
        const bool empty = entries->empty();
        previous = std::exchange(m_entries, empty ? nullptr : std::move(entries));
        if (empty && m_handles == 0) {
            m_terminated = true;
            disposable = std::exchange(m_disposable, nullptr);
        }
    }
    // Receivers and the generator's disposable are released outside the lock: either may
    // end other signals on the way.
    previous.reset();
    disposeOutsideDelivery(std::move(disposable));
}

void SignalCore::setDisposable(DisposablePtr disposable)
{
    {
        std::lock_guard<Mutex> guard(m_stateMutex);
        if (!m_terminated) {
            std::swap(m_disposable, disposable);
        }
    }
    if (disposable)
        disposable->dispose();
}

bool SignalCore::hasTerminated() const
{
    std::lock_guard<Mutex> guard(m_stateMutex);
    return m_terminated;
}

std::size_t SignalCore::observerCount() const
{
    std::lock_guard<Mutex> guard(m_stateMutex);
    return m_entries ? m_entries->size() : 0;
}

void SignalCore::handleAcquired()
{
    std::lock_guard<Mutex> guard(m_stateMutex);
    ++m_handles;
}

void SignalCore::handleReleased()
{
    DisposablePtr disposable;
    {
        std::lock_guard<Mutex> guard(m_stateMutex);
        if (--m_handles > 0 || m_terminated || m_entries)
            return;
        m_terminated = true;
        disposable = std::exchange(m_disposable, nullptr);
    }
    disposeOutsideDelivery(std::move(disposable));
}

}

namespace platform::reactive {

void afterDeliveries(std::function<void()> action)
{
    detail::runOutsideDeliveries(std::move(action));
}

}
