#include "Studio/Renderer/Renderer.hpp"

#include "Studio/Renderer/RendererCache.hpp"
#include "Studio/Studio/RequestOperation.hpp"

#include "Platform/Foundation/OperationQueue.hpp"

#include <algorithm>

namespace studio {

using platform::foundation::Operation;
using platform::foundation::QualityOfService;
using platform::foundation::QueuePriority;
using Unit = platform::reactive::Unit;
using NoError = platform::reactive::NoError;

namespace {

bool isOnDemand(const Operation& operation)
{
    return operation.queuePriority() == QueuePriority::veryHigh && operation.qualityOfService() == QualityOfService::userInteractive;
}

}

std::shared_ptr<Renderer> Renderer::make(std::shared_ptr<Composition> composition, std::shared_ptr<RendererCache> cache, bool suspended)
{
    auto renderer = std::shared_ptr<Renderer>(new Renderer(std::move(composition), std::move(cache)));
    std::weak_ptr<Renderer> weakRenderer = renderer;
    auto changes = platform::reactive::Signal<Unit, NoError>::merge(renderer->m_composition->compositionDidChange(),
        renderer->m_composition->configurationDidChange(), renderer->m_composition->reactive().tracks->signal().toVoid());
    renderer->m_observations.push_back(bindle::autodispose(changes.observeValues([weakRenderer](const Unit&) {
        if (auto renderer = weakRenderer.lock())
            renderer->invalidate();
    })));
    renderer->setSuspended(suspended);
    renderer->invalidate();
    return renderer;
}

Renderer::Renderer(std::shared_ptr<Composition> composition, std::shared_ptr<RendererCache> cache)
    : m_pendingPipe(platform::reactive::Signal<FrameSet, NoError>::pipe())
    , m_failedPipe(platform::reactive::Signal<FailedFrames, NoError>::pipe())
    , m_suspendedPipe(platform::reactive::Signal<bool, NoError>::pipe())
    , m_composition(std::move(composition))
    , m_cache(std::move(cache))
    , m_queue(platform::foundation::OperationQueue::make())
{
}

Renderer::~Renderer() = default;

// --- Cells

void Renderer::setPendingFrames(FrameSet frames)
{
    if (pendingFrames() == frames)
        return;
    m_synchronized.pendingFrames.set(frames);
    m_pendingPipe.input.send(frames);
}

void Renderer::setFailedFrames(FailedFrames frames)
{
    if (failedFrames() == frames)
        return;
    m_synchronized.failedFrames.set(frames);
    m_failedPipe.input.send(frames);
}

void Renderer::setOffset(std::int64_t offset)
{
    if (this->offset() == offset)
        return;
    m_synchronized.offset.set(offset);
    schedule();
}

void Renderer::setSuspended(bool suspended)
{
    if (isSuspended() == suspended)
        return;
    m_synchronized.isSuspended.set(suspended);
    if (suspended)
        unschedule();
    else
        schedule();
    m_suspendedPipe.input.send(suspended);
}

// --- Queue

std::vector<std::pair<std::shared_ptr<RequestOperation>, std::shared_ptr<RendererRequest>>> Renderer::queuedRequests() const
{
    std::lock_guard guard(m_queueLock);
    std::vector<std::pair<std::shared_ptr<RequestOperation>, std::shared_ptr<RendererRequest>>> result;
    for (auto& operation : m_queue->operations()) {
        auto requestOperation = std::dynamic_pointer_cast<RequestOperation>(operation);
        if (!requestOperation)
            continue;
        if (auto request = std::dynamic_pointer_cast<RendererRequest>(requestOperation->request()))
            result.emplace_back(std::move(requestOperation), std::move(request));
    }
    return result;
}

std::vector<std::shared_ptr<RendererRequest>> Renderer::requests() const
{
    std::vector<std::shared_ptr<RendererRequest>> result;
    for (auto& [operation, request] : queuedRequests()) {
        if (Request::isProcessable(request->status()))
            result.push_back(request);
    }
    return result;
}

std::optional<std::int64_t> Renderer::nextFrame() const
{
    const FrameSet pending = pendingFrames();
    if (pending.empty())
        return std::nullopt;
    auto found = pending.lower_bound(offset());
    return found != pending.end() ? *found : *pending.begin();
}

std::shared_ptr<RendererRequest> Renderer::request(std::int64_t frame)
{
    auto request = RendererRequest::make(m_composition, frame, m_composition->timeForFrame(frame), m_cache);
    std::weak_ptr<Renderer> weakRenderer = weak_from_this();
    std::weak_ptr<RendererRequest> weakRequest = request;
    auto ended = [weakRenderer, weakRequest] {
        auto renderer = weakRenderer.lock();
        auto request = weakRequest.lock();
        if (renderer && request)
            renderer->handle(request);
    };
    // The observation lasts until the request ends; the signal holds it.
    request->result().observe(platform::reactive::Handlers<std::shared_ptr<Composition::Render>, NoError> {.completed = ended, .interrupted = ended});
    return request;
}

std::shared_ptr<RendererRequest> Renderer::render(std::int64_t frame)
{
    for (auto& [operation, request] : queuedRequests()) {
        if (request->frame() == frame && !request->isCancelled()) {
            applyImportance(Importance::veryHigh, *operation);
            return request;
        }
    }
    auto request = this->request(frame);
    auto operation = RequestOperation::make(request);
    applyImportance(Importance::veryHigh, *operation);
    for (auto& queued : m_queue->operations()) {
        const bool onDemand = isOnDemand(*queued);
        for (auto& dependency : queued->dependencies()) {
            if (dependency->isCancelled() || dependency->isFinished() || !onDemand)
                queued->removeDependency(dependency);
        }
        if (!queued->isExecuting() && !queued->isCancelled() && !onDemand)
            queued->cancel();
        if (!queued->isCancelled() && onDemand)
            operation->addDependency(queued);
        if (queued->isCancelled())
            applyImportance(Importance::low, *queued);
    }
    m_queue->addOperation(operation);
    setOffset(frame);
    return request;
}

// --- Prefetching

void Renderer::schedule()
{
    if (isSuspended() || !m_cache || !requests().empty())
        return;
    auto frame = nextFrame();
    if (!frame)
        return;
    const double start = m_composition->timeForFrame(offset());
    auto request = this->request(*frame);
    const bool near = start <= request->time() && request->time() <= start + 1.0;
    m_queue->addOperation(RequestOperation::make(request, near ? Importance::high : Importance::low));
}

void Renderer::unschedule()
{
    for (auto& operation : m_queue->operations()) {
        if (!(isOnDemand(*operation) && operation->isExecuting()))
            operation->cancel();
    }
}

void Renderer::invalidate()
{
    unschedule();
    if (m_cache)
        m_cache->clearAll();
    setFailedFrames({});
    FrameSet pending;
    if (m_cache) {
        for (auto& range : m_composition->time().ranges) {
            if (!(range.end > range.start))
                continue;
            const auto first = std::max<std::int64_t>(0, m_composition->frameForTime(range.start));
            const auto last = std::max<std::int64_t>(0, m_composition->frameForTime(range.end));
            for (auto frame = first; frame < last; ++frame)
                pending.insert(frame);
        }
    }
    setPendingFrames(std::move(pending));
    schedule();
}

void Renderer::handle(const std::shared_ptr<RendererRequest>& request)
{
    if (!request->render()) {
        auto failed = failedFrames();
        auto found = failed.find(request->frame());
        if (found == failed.end())
            failed[request->frame()] = 0;
        else
            ++found->second;
        setFailedFrames(std::move(failed));
    }
    auto pending = pendingFrames();
    pending.erase(request->frame());
    setPendingFrames(std::move(pending));
    schedule();
}

}
