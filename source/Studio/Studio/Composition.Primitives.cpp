#include "Studio/Studio/Composition.hpp"

#include "Studio/Output/AssetComposition.hpp"
#include "Studio/Output/NullAsset.hpp"
#include "Studio/Output/VideoComposition.hpp"
#include "Studio/Studio/Audiovisual.hpp"
#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/Track.hpp"

#include "Platform/Foundation/SystemLog.hpp"
#include "Sturdel/Fatal.hpp"

#include <algorithm>
#include <cstdio>

namespace studio {

void Composition::updatePrimitives(bool isLocked)
{
    using platform::media::MediaTime;
    using platform::media::MediaTimeRange;
    if (!isLocked)
        sturdel::fatal("Composition primitives must be updated with the composition locked!");
    auto seconds = [](double value) { return MediaTime::makeWithSeconds(value, 600); };
    const double frameRate = m_synchronized.frameRate.unwrapped();
    m_assetComposition->removeAllTracks();

    VideoComposition::LayerInstruction::Sources sources;
    platform::media::PersistentTrackID lastTrackID = 0;
    std::shared_ptr<platform::media::Asset> placeholder;
    const Tracks& tracks = m_synchronized.tracks.unwrapped();
    const Offsets& offsets = m_synchronized.offsets.unwrapped();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const auto& track = tracks[i];
        const auto& container = track->container();
        auto provider = std::dynamic_pointer_cast<AssetProvider>(container->audiovisual());
        // The placeholder is looked up (a file check) once per rebuild, not per still.
        if (!provider && !placeholder)
            placeholder = nullAsset()->asset();
        std::shared_ptr<platform::media::Asset> asset = provider ? provider->asset() : placeholder;
        auto offset = offsets.find(track);
        const double o = offset == offsets.end() ? 0.0 : offset->second;
        const double duration = track->time().duration();
        const double scale = track->transform().time().scale;
        if (o < 0 && -o >= duration)
            continue;
        const auto halfFrame = MediaTime::make(1, std::int32_t(frameRate * 2));
        if (seconds(duration) < halfFrame)
            continue;
        auto sourceTracks = asset ? asset->tracksWithMediaType(platform::media::MediaType::video) : decltype(asset->tracks()) {};
        if (sourceTracks.empty())
            sturdel::fatal("Cannot get source track from the asset.");
        const auto& source = sourceTracks.front();

        const double n = std::min(o, 0.0);
        // Where the segment starts in composition time, and how long it shows there.
        double a = o - n;
        double visible = duration + n;
        MediaTimeRange range = source->timeRange();
        if (provider) {
            const TimeRange trimmed = container->range();
            // A movie placed before zero loses what lies there, in source seconds.
            const double lost = scale > 0 ? -n / scale : 0;
            const MediaTime wanted = seconds(trimmed.start + lost);
            range = MediaTimeRange::fromTo(wanted, seconds(trimmed.end));
            // Rounding to 1/600 s may reach past the file's own track: keep inside it.
            const MediaTimeRange available = source->timeRange();
            range = MediaTimeRange::fromTo(std::max(range.start, available.start), std::min(range.end(), available.end()));
            // A video that starts after the file's zero (an edit list, a stream start
            // time) shows its first frame at its own time: the seconds before it are a gap.
            if (available.start > wanted) {
                const double gap = (available.start - wanted).seconds() * (scale > 0 ? scale : 0);
                a += gap;
                visible -= gap;
            }
            // Nothing of the video lies in the trimmed span.
            if (!(range.duration > MediaTime::zero()) || seconds(visible) < halfFrame)
                continue;
        }
        // Every platform track was removed above, so the ids the platform would pick
        // (the lowest free) are 1, 2, 3…: naming them spares its search of the
        // taken ids, quadratic per track.
        auto platformTrack = m_assetComposition->addMutableTrack(platform::media::MediaType::video, ++lastTrackID);
        if (!platformTrack)
            sturdel::fatal("Cannot ad mutable track into composition\u2026");
        try {
            platformTrack->insertTimeRange(range, *source, seconds(a));
            // The one segment just inserted lies at `a` for the range's length.
            if (!provider || scale != 1)
                platformTrack->scaleTimeRange(MediaTimeRange {seconds(a), range.duration}, seconds(visible));
        } catch (const sturdel::Error& error) {
            // The edits refuse what would leave no video, so this is a source the
            // platform reads differently from its index: the track shows nothing
            // rather than ending the program.
            char text[160];
            std::snprintf(text, sizeof text, "Couldn't insert (%0.5f, %0.5f) time range into video composition track at %0.5f offset with error: ",
                range.start.seconds(), range.end().seconds(), a);
            platform::foundation::systemLog(text + error.description());
            m_assetComposition->removeTrack(platformTrack);
            continue;
        }
        sources[platformTrack->trackID()] = VideoComposition::LayerInstruction::Source {
            .track = track,
            .index = int(i),
            .offset = seconds(o - n - container->trim().start),
            .range = MediaTimeRange {seconds(a), seconds(visible)},
        };
    }
    const Size& size = m_synchronized.size.unwrapped();
    m_videoComposition->setRenderSize({size.width * size.pixelDensity, size.height * size.pixelDensity});
    m_videoComposition->setFrameDuration(MediaTime::make(1, std::int32_t(frameRate)));
    m_videoComposition->instruction()->setTimeRange(MediaTimeRange {MediaTime::zero(), m_assetComposition->duration()});
    m_videoComposition->instruction()->setSources(std::move(sources));
}

}
