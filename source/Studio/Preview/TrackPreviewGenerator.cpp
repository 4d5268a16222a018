#include "Studio/Preview/TrackPreviewGenerator.hpp"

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
    const double sourceSecond = secondLength * m_track->transform().time().scale;
    if (!(sourceSecond > 0) || !(previewHeight > 0))
        return {};
    const Size size = audiovisual()->size();
    const double duration = audiovisual()->duration();
    const double pixelWidth = size.width * size.pixelDensity;
    const double pixelHeight = size.height * size.pixelDensity;
    if (!(pixelWidth > 0) || !(pixelHeight > 0) || !std::isfinite(duration) || duration < 0)
        return {};
    const double previewWidth = std::round(pixelWidth * previewHeight / pixelHeight);
    if (!(previewWidth > 0))
        return {};
    const double cellDuration = previewWidth / sourceSecond;
    if (!(cellDuration > 0))
        return {};
    const double cells = std::round(sourceSecond * duration / previewWidth);
    if (!std::isfinite(cells))
        return {};
    std::vector<double> times;
    for (std::int64_t index = 0; index < std::int64_t(cells); ++index)
        times.push_back(double(index) * cellDuration + cellDuration / 2);
    if (times.empty())
        times.push_back(duration * 0.5);
    else if (duration > times.back() + cellDuration / 2)
        times.push_back(duration);

    setMaximumSize(petrin::Size { previewWidth, std::round(previewHeight) });
    if (auto made = AudiovisualPreviewGenerator::request(times)) {
        std::weak_ptr<TrackPreviewGenerator> weakSelf = std::static_pointer_cast<TrackPreviewGenerator>(shared_from_this());
        // The ended request is not needed here: nothing else keeps it once its
        // operation and the generator have let go, so waiting for it would never prune.
        auto prune = [weakSelf, times] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            if (self->pendingTimes().empty())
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
