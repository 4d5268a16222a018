#pragma once

#include "Studio/Renderer/RendererRequest.hpp"
#include "Studio/Studio/Composition.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Platform/Foundation/Forward.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Identifiable.hpp"
#include "Sturdel/Synchronized.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

namespace platform::foundation {
class OperationQueue;
}

namespace studio {

class RendererCache;
class RequestOperation;

// Renders single frames of a composition on demand, one after another in the
// order asked, on an operation queue of its own; with a cache and resumed, it also
// prefetches every frame into the cache, one at a time, from `offset` on. Any
// change of the composition starts over. Compared by identity.
//
// Any thread. The four cells share one plain lock; each read and write is its own
// critical section, and signals are sent outside it.
class Renderer final : public sturdel::Identifiable, public bindle::LifetimeOwner, public std::enable_shared_from_this<Renderer> {
public:
    using FrameSet = std::set<std::int64_t>;
    using FailedFrames = std::map<std::int64_t, std::int64_t>;

    static std::shared_ptr<Renderer> make(std::shared_ptr<Composition> composition, std::shared_ptr<RendererCache> cache = nullptr, bool suspended = true);
    ~Renderer();

    const std::shared_ptr<Composition>& composition() const { return m_composition; }
    const std::shared_ptr<RendererCache>& cache() const { return m_cache; }

    FrameSet pendingFrames() const { return m_synchronized.pendingFrames.get(); }
    void setPendingFrames(FrameSet frames);
    FailedFrames failedFrames() const { return m_synchronized.failedFrames.get(); }
    void setFailedFrames(FailedFrames frames);
    std::int64_t offset() const { return m_synchronized.offset.get(); }
    void setOffset(std::int64_t offset);
    bool isSuspended() const { return m_synchronized.isSuspended.get(); }
    void setSuspended(bool suspended);
    void suspend() { setSuspended(true); }
    void resume() { setSuspended(false); }

    // The renderer requests of the queue that are pending or processing.
    std::vector<std::shared_ptr<RendererRequest>> requests() const;
    // The request for the frame, made the most urgent work of the queue.
    std::shared_ptr<RendererRequest> render(std::int64_t frame);
    std::shared_ptr<RendererRequest> render(double time) { return render(m_composition->frameForTime(time)); }

    const platform::reactive::Signal<FrameSet, platform::reactive::NoError>& pendingFramesSignal() const { return m_pendingPipe.output; }
    const platform::reactive::Signal<FailedFrames, platform::reactive::NoError>& failedFramesSignal() const { return m_failedPipe.output; }
    const platform::reactive::Signal<bool, platform::reactive::NoError>& isSuspendedSignal() const { return m_suspendedPipe.output; }

    // The queue's request operations and their renderer requests.
    std::vector<std::pair<std::shared_ptr<RequestOperation>, std::shared_ptr<RendererRequest>>> queuedRequests() const;
    const std::shared_ptr<platform::foundation::OperationQueue>& queue() const { return m_queue; }

private:
    Renderer(std::shared_ptr<Composition> composition, std::shared_ptr<RendererCache> cache);

    std::optional<std::int64_t> nextFrame() const;
    std::shared_ptr<RendererRequest> request(std::int64_t frame);
    void schedule();
    void unschedule();
    void invalidate();
    void handle(const std::shared_ptr<RendererRequest>& request);

    struct State : sturdel::Synchronized<State> {
        sturdel::Atomic<FrameSet> pendingFrames { {}, lock() };
        sturdel::Atomic<FailedFrames> failedFrames { {}, lock() };
        sturdel::Atomic<std::int64_t> offset { 0, lock() };
        sturdel::Atomic<bool> isSuspended { true, lock() };
    };

    State m_synchronized;
    platform::reactive::Signal<FrameSet, platform::reactive::NoError>::Pipe m_pendingPipe;
    platform::reactive::Signal<FailedFrames, platform::reactive::NoError>::Pipe m_failedPipe;
    platform::reactive::Signal<bool, platform::reactive::NoError>::Pipe m_suspendedPipe;
    const std::shared_ptr<Composition> m_composition;
    const std::shared_ptr<RendererCache> m_cache;
    const std::shared_ptr<platform::foundation::OperationQueue> m_queue;
    // Serialises listings of the queue's requests.
    mutable std::mutex m_queueLock;
    // The subscriptions to the composition and to the requests' ends.
    std::vector<bindle::AutodisposablePtr> m_observations;
};

}
