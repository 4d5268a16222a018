#include "Studio/Preview/TrackPreviewGenerator.hpp"

#include "Studio/Preview/TrackPreviewLayout.hpp"
#include "Studio/Studio/Track.hpp"

#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Reactive/QueueScheduler.hpp"

#include <cmath>

namespace studio {

using namespace std::chrono_literals;

std::shared_ptr<TrackPreviewGenerator> TrackPreviewGenerator::make(std::shared_ptr<Track> track)
{
    return std::shared_ptr<TrackPreviewGenerator>(new TrackPreviewGenerator(std::move(track)));
}

TrackPreviewGenerator::TrackPreviewGenerator(std::shared_ptr<Track> track)
    : AudiovisualPreviewGenerator(track->container()->audiovisual())
    , m_track(std::move(track))
    , m_pruneQueue(platform::foundation::SerialQueue::make("TrackPreviewGenerator"))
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
            // Laid out again since (a zoom in and back out, say): the previews of the
            // layout shown now are not this one's to drop, even if none had to be asked for.
            std::lock_guard lock(self->m_layoutMutex);
            if (self->m_layoutTimes == times && self->pendingTimes().empty())
                self->clear(times);
        };
        made->statusSignal()
            .takeDuring(lifetime())
            .delay(250ms, platform::reactive::QueueScheduler::make(m_pruneQueue))
            .observe(platform::reactive::Handlers<Request::Status, platform::reactive::NoError> { .completed = prune, .interrupted = prune });
    }
    return times;
}

}
