#include "Studio/Preview/AudiovisualPreviewGenerator.hpp"

#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Reactive/QueueScheduler.hpp"

#include <unordered_set>

namespace studio {

using platform::graphics::CIImage;

namespace {

bool sameSize(const std::optional<petrin::Size>& a, const std::optional<petrin::Size>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->width == b->width && a->height == b->height;
}

}

std::shared_ptr<AudiovisualPreviewGenerator> AudiovisualPreviewGenerator::make(std::shared_ptr<Audiovisual> audiovisual)
{
    return make(std::move(audiovisual), petrin::Size { 256, 256 });
}

std::shared_ptr<AudiovisualPreviewGenerator> AudiovisualPreviewGenerator::make(std::shared_ptr<Audiovisual> audiovisual,
    std::optional<petrin::Size> maximumSize)
{
    auto generator = std::shared_ptr<AudiovisualPreviewGenerator>(new AudiovisualPreviewGenerator(std::move(audiovisual)));
    generator->setMaximumSize(maximumSize);
    return generator;
}

AudiovisualPreviewGenerator::AudiovisualPreviewGenerator(std::shared_ptr<Audiovisual> audiovisual)
    : m_pipe(PreviewsSignal::pipe())
    , m_audiovisual(std::move(audiovisual))
    , m_queue(platform::foundation::SerialQueue::make("TrackPreviewGenerator"))
{
}

AudiovisualPreviewGenerator::~AudiovisualPreviewGenerator()
{
    cancelRequests();
}

void AudiovisualPreviewGenerator::cancelRequests()
{
    cancel(m_synchronized.atomic([&](State& state) { return forgetRequests(state); }));
}

std::vector<std::shared_ptr<AudiovisualPreviewRequest>> AudiovisualPreviewGenerator::forgetRequests(State& state)
{
    // Their ends come later, on the generator's queue; a time still marked pending
    // until then would be skipped by a request made meanwhile and never asked again.
    // A late batch of a forgotten request stores nothing.
    auto taken = std::move(state.requests.unwrapped());
    state.requests.unwrapped().clear();
    state.pendingTimes.unwrapped() = {};
    return taken;
}

void AudiovisualPreviewGenerator::cancel(const std::vector<std::shared_ptr<AudiovisualPreviewRequest>>& requests)
{
    // Outside the generator's lock: a cancellation reaches the signals that deliver
    // batches, whose delivery takes that lock in turn.
    for (const auto& request : requests)
        request->cancel();
}

std::optional<petrin::Size> AudiovisualPreviewGenerator::maximumSize() const
{
    return m_synchronized.maximumSize.get();
}

void AudiovisualPreviewGenerator::setMaximumSize(std::optional<petrin::Size> size)
{
    // The requests are forgotten within this same change, and cancelled after it.
    cancel(m_synchronized.atomic([&](State& state) -> std::vector<std::shared_ptr<AudiovisualPreviewRequest>> {
        if (sameSize(state.maximumSize.unwrapped(), size))
            return {};
        auto forgotten = forgetRequests(state);
        state.previews.unwrapped().clear();
        state.availableTimes.unwrapped() = {};
        state.unavailableTimes.unwrapped() = {};
        state.maximumSize.unwrapped() = size;
        return forgotten;
    }));
}

AudiovisualPreviewGenerator::Previews AudiovisualPreviewGenerator::previews() const
{
    return m_synchronized.previews.get();
}

void AudiovisualPreviewGenerator::setPreviews(Previews previews)
{
    m_synchronized.previews.set(previews);
    m_pipe.input.send(previews);
}

std::vector<double> AudiovisualPreviewGenerator::pendingTimes() const
{
    return m_synchronized.pendingTimes.get().values();
}

std::vector<double> AudiovisualPreviewGenerator::availableTimes() const
{
    return m_synchronized.availableTimes.get().values();
}

std::vector<double> AudiovisualPreviewGenerator::unavailableTimes() const
{
    return m_synchronized.unavailableTimes.get().values();
}

void AudiovisualPreviewGenerator::waitUntilIdle() const
{
    m_queue->sync([] { });
}

std::vector<std::shared_ptr<AudiovisualPreviewRequest>> AudiovisualPreviewGenerator::requests() const
{
    return m_synchronized.requests.get();
}

std::optional<std::pair<double, CIImage>> AudiovisualPreviewGenerator::preview(double time, std::optional<double> tolerance) const
{
    // Looked up under the lock: copying the previews to search them outside would cost
    // allocations per cell and frame while a zoom draws cells between cached times.
    auto guard = m_synchronized.lock()->scoped();
    const auto& cached = m_synchronized.previews.unwrapped();
    if (auto found = cached.find(time); found != cached.end())
        return *found;
    if (!tolerance)
        return std::nullopt;
    auto nearest = m_synchronized.availableTimes.unwrapped().nearest(time);
    if (!nearest || *nearest < time - *tolerance || *nearest > time + *tolerance)
        return std::nullopt;
    if (auto found = cached.find(*nearest); found != cached.end())
        return *found;
    return std::nullopt;
}

std::shared_ptr<AudiovisualPreviewRequest> AudiovisualPreviewGenerator::request(std::vector<double> times)
{
    auto guard = m_synchronized.lock()->scoped();
    auto remaining = std::make_shared<OrderedSeconds>(std::move(times));
    remaining->subtract(m_synchronized.pendingTimes.unwrapped());
    remaining->subtract(m_synchronized.availableTimes.unwrapped());
    remaining->subtract(m_synchronized.unavailableTimes.unwrapped());
    if (remaining->empty())
        return nullptr;
    auto request = m_audiovisual->requestPreviewAt(remaining->values(), m_synchronized.maximumSize.unwrapped());
    if (!request)
        return nullptr;
    m_synchronized.requests.unwrapped().push_back(request);
    for (double time : remaining->values())
        m_synchronized.pendingTimes.unwrapped().insert(time);

    auto scheduler = platform::reactive::QueueScheduler::make(m_queue);
    auto events = request->preview().takeDuring(lifetime()).observeOn(scheduler);
    std::weak_ptr<AudiovisualPreviewGenerator> weakSelf = shared_from_this();
    std::weak_ptr<AudiovisualPreviewRequest> weakRequest = request;
    auto delivery = events.observeValues([weakSelf, weakRequest, remaining](const AudiovisualPreviewRequest::Previews& batch) {
        auto self = weakSelf.lock();
        auto live = weakRequest.lock();
        if (self && live)
            self->deliver(live, remaining, batch);
    });
    platform::reactive::DisposablePtr termination;
    if (delivery) {
        auto ended = [weakSelf, weakRequest, remaining] {
            auto self = weakSelf.lock();
            auto live = weakRequest.lock();
            if (self && live)
                self->terminate(live, remaining);
        };
        termination = events.observe(platform::reactive::Handlers<AudiovisualPreviewRequest::Previews, platform::reactive::NoError> {
            .completed = ended,
            .interrupted = ended,
        });
    }
    const bool queued = m_audiovisual->queue(request);
    if (!delivery || !termination || !queued) {
        std::erase(m_synchronized.requests.unwrapped(), request);
        for (double time : remaining->values())
            m_synchronized.pendingTimes.unwrapped().erase(time);
        return nullptr;
    }
    return request;
}

void AudiovisualPreviewGenerator::deliver(const std::shared_ptr<AudiovisualPreviewRequest>& request, const Remaining& remaining,
    const AudiovisualPreviewRequest::Previews& batch)
{
    auto result = m_synchronized.atomic([&](State& state) -> std::optional<Previews> {
        const auto& live = state.requests.unwrapped();
        if (std::find(live.begin(), live.end(), request) == live.end())
            return Previews {};
        bool changed = false;
        for (const auto& [time, image] : batch) {
            if (image) {
                state.previews.unwrapped().insert_or_assign(time, *image);
                state.availableTimes.unwrapped().insert(time);
                changed = true;
            } else {
                state.unavailableTimes.unwrapped().insert(time);
            }
            state.pendingTimes.unwrapped().erase(time);
            remaining->erase(time);
        }
        if (!changed)
            return std::nullopt;
        return state.previews.unwrapped();
    });
    if (result)
        m_pipe.input.send(*result);
}

void AudiovisualPreviewGenerator::terminate(const std::shared_ptr<AudiovisualPreviewRequest>& request, const Remaining& remaining)
{
    m_synchronized.atomic([&](State& state) {
        // A request already forgotten (cancelled, or a new size) left no pending
        // times; the ones there now are a newer request's.
        if (std::erase(state.requests.unwrapped(), request) == 0)
            return;
        // Its unanswered times may be asked again.
        for (double time : remaining->values())
            state.pendingTimes.unwrapped().erase(time);
    });
}

void AudiovisualPreviewGenerator::clear(const std::optional<std::vector<double>>& keeping)
{
    std::unordered_set<double> kept;
    if (keeping)
        kept.insert(keeping->begin(), keeping->end());
    m_synchronized.atomic([&](State& state) {
        std::erase_if(state.previews.unwrapped(), [&](const auto& entry) { return !kept.contains(entry.first); });
        state.availableTimes.unwrapped().keepIf([&](double time) { return kept.contains(time); });
        state.unavailableTimes.unwrapped().keepIf([&](double time) { return kept.contains(time); });
    });
}

std::shared_ptr<bindle::PropertyProxy<AudiovisualPreviewGenerator, AudiovisualPreviewGenerator::Previews>> AudiovisualPreviewGenerator::reactivePreviews()
{
    return bindle::PropertyProxy<AudiovisualPreviewGenerator, Previews>::make(shared_from_this(),
        bindle::PropertyAccessor<AudiovisualPreviewGenerator, Previews>::of(&AudiovisualPreviewGenerator::previews, "previews"), m_pipe.output);
}

}
