#pragma once

#include "Studio/Preview/AudiovisualPreviewGenerator.hpp"

#include "Platform/Reactive/Scheduler.hpp"

#include <chrono>
#include <mutex>
#include <vector>

namespace studio {

class Track;

// The previews of one track as the timeline lays them out: a strip of equal cells,
// each showing the source's picture at the middle of the stretch it covers (the
// track's time scale enters; its image transform does not). Old layouts' previews
// stay until a request for a later layout has ended with nothing pending, pruneDelay on,
// if no other layout has been asked for by then.
class TrackPreviewGenerator final : public AudiovisualPreviewGenerator {
public:
    // How long after a request ends the older layouts' previews are dropped.
    static constexpr std::chrono::milliseconds pruneDelay {250};

    // `pruneScheduler` counts the pruneDelay (a queue of the generator's own when none).
    static std::shared_ptr<TrackPreviewGenerator> make(std::shared_ptr<Track> track, platform::reactive::DateSchedulerPtr pruneScheduler = nullptr);

    const std::shared_ptr<Track>& track() const { return m_track; }

    // Both in pixels. Returns the cell times in source seconds, ascending; sets the
    // maximum size and asks for the times not yet known. An empty list (a length,
    // scale, height or source size of 0, or a source without a finite duration)
    // changes nothing.
    std::vector<double> request(double secondLength, double previewHeight);

    using AudiovisualPreviewGenerator::request;

private:
    TrackPreviewGenerator(std::shared_ptr<Track> track, platform::reactive::DateSchedulerPtr pruneScheduler);

    const std::shared_ptr<Track> m_track;
    const platform::reactive::DateSchedulerPtr m_pruneScheduler;
    // The cell times of the latest layout; a prune holds it while it clears.
    std::mutex m_layoutMutex;
    std::vector<double> m_layoutTimes;
};

}
