#include "Studio/Preview/TrackPreviewGenerator.hpp"

#include "Studio/Preview/TrackPreviewLayout.hpp"
#include "Studio/Studio/Track.hpp"

#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Reactive/QueueScheduler.hpp"

#include <cmath>

namespace studio {

std::shared_ptr<TrackPreviewGenerator> TrackPreviewGenerator::make(std::shared_ptr<Track> track, platform::reactive::DateSchedulerPtr pruneScheduler)
{
    if (!pruneScheduler)
        pruneScheduler = platform::reactive::QueueScheduler::make(platform::foundation::SerialQueue::make("TrackPreviewGenerator"));
    return std::shared_ptr<TrackPreviewGenerator>(new TrackPreviewGenerator(std::move(track), std::move(pruneScheduler)));
}

TrackPreviewGenerator::TrackPreviewGenerator(std::shared_ptr<Track> track, platform::reactive::DateSchedulerPtr pruneScheduler)
    : AudiovisualPreviewGenerator(track->container()->audiovisual())
    , m_track(std::move(track))
    , m_pruneScheduler(std::move(pruneScheduler))
{
}

std::vector<double> TrackPreviewGenerator::request(double secondLength, double previewHeight)
{
    const Size size = audiovisual()->size();
    std::vector<double> times;
    const auto cell = layoutPreviewCells(secondLength * m_track->transform().time().scale, previewHeight,
        size.width * size.pixelDensity, size.height * size.pixelDensity, audiovisual()->duration(), times);
    if (!cell)
        return {};

    setMaximumSize(*cell);
    {
        std::lock_guard lock(m_layoutMutex);
        m_layoutTimes = times;
    }
    if (auto made = AudiovisualPreviewGenerator::request(times)) {
        std::weak_ptr<TrackPreviewGenerator> weakSelf = std::static_pointer_cast<TrackPreviewGenerator>(shared_from_this());
        // The ended request is not needed here: nothing else keeps it once its
        // operation and the generator have let go, so waiting for it would never prune.
        auto prune = [weakSelf, times] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            // The request ends on its source's thread, before the generator's own queue
            // has stored its last previews: those first, or they would still count as
            // pending and the old layouts would never go.
            self->waitUntilIdle();
            // Laid out again since (a zoom in and back out, say): the previews of the
            // layout shown now are not this one's to drop, even if none had to be asked for.
            std::lock_guard lock(self->m_layoutMutex);
            if (self->m_layoutTimes == times && self->pendingTimes().empty())
                self->clear(times);
        };
        made->statusSignal()
            .takeDuring(lifetime())
            .delay(pruneDelay, m_pruneScheduler)
            .observe(platform::reactive::Handlers<Request::Status, platform::reactive::NoError> { .completed = prune, .interrupted = prune });
    }
    return times;
}

}
