#include "Platform/Media/MutableComposition.hpp"

#include <algorithm>

namespace platform::media {

using Kind = CompositionError::Kind;

std::vector<CompositionTrackSegment> MutableCompositionTrack::segments() const
{
    std::lock_guard guard(m_mutex);
    return m_segments;
}

MediaTime MutableCompositionTrack::end() const
{
    std::lock_guard guard(m_mutex);
    return m_segments.empty() ? MediaTime::zero() : m_segments.back().target.end();
}

void MutableCompositionTrack::insertTimeRange(const MediaTimeRange& range, const AssetTrack& track, const MediaTime& at)
{
    if (track.sourceURL().empty() || track.streamIndex() < 0)
        throw CompositionError(Kind::notAFileTrack, "Only ranges of file tracks can be inserted.");
    if (!range.isValid() || !at.isNumeric() || range.duration <= MediaTime::zero())
        throw CompositionError(Kind::emptyRange, "The range is empty.");
    const auto& whole = track.timeRange();
    if (range.start < whole.start || range.end() > whole.end())
        throw CompositionError(Kind::rangeOutsideSource, "The range lies outside the track.");
    std::lock_guard guard(m_mutex);
    const MediaTime end = m_segments.empty() ? MediaTime::zero() : m_segments.back().target.end();
    if (at < end)
        throw CompositionError(Kind::beforeTrackEnd, "Ranges are added at or after the track's end.");
    m_segments.push_back(CompositionTrackSegment { track.sourceURL(), track.streamIndex(), track.naturalTimeScale(), range, { at, range.duration } });
}

void MutableCompositionTrack::scaleTimeRange(const MediaTimeRange& range, const MediaTime& duration)
{
    if (!duration.isNumeric() || duration <= MediaTime::zero())
        throw CompositionError(Kind::emptyRange, "The new duration is not positive.");
    std::lock_guard guard(m_mutex);
    auto found = std::find_if(m_segments.begin(), m_segments.end(), [&](const auto& segment) { return segment.target == range; });
    if (found == m_segments.end())
        throw CompositionError(Kind::noSegment, "No segment covers exactly that range.");
    const MediaTime shift = duration - found->target.duration;
    found->target.duration = duration;
    for (auto later = found + 1; later != m_segments.end(); ++later)
        later->target.start = later->target.start + shift;
}

std::shared_ptr<MutableComposition> MutableComposition::make()
{
    return std::shared_ptr<MutableComposition>(new MutableComposition());
}

std::vector<std::shared_ptr<MutableCompositionTrack>> MutableComposition::tracks() const
{
    std::lock_guard guard(m_mutex);
    return m_tracks;
}

std::shared_ptr<MutableCompositionTrack> MutableComposition::addMutableTrack(MediaType type, int preferredTrackID)
{
    if (type != MediaType::video || preferredTrackID < 0)
        return nullptr;
    std::lock_guard guard(m_mutex);
    auto taken = [&](int trackID) { return m_trackIDs.contains(trackID); };
    int trackID = preferredTrackID;
    if (trackID == 0) {
        trackID = 1;
        while (taken(trackID))
            ++trackID;
    } else if (taken(trackID)) {
        return nullptr;
    }
    auto track = std::shared_ptr<MutableCompositionTrack>(new MutableCompositionTrack(trackID));
    m_tracks.push_back(track);
    m_trackIDs.insert(trackID);
    return track;
}

void MutableComposition::removeTrack(const std::shared_ptr<MutableCompositionTrack>& track)
{
    std::lock_guard guard(m_mutex);
    if (std::erase(m_tracks, track) > 0)
        m_trackIDs.erase(track->trackID());
}

void MutableComposition::removeAllTracks()
{
    std::vector<std::shared_ptr<MutableCompositionTrack>> removed;
    {
        std::lock_guard guard(m_mutex);
        removed.swap(m_tracks);
        m_trackIDs.clear();
    }
}

MediaTime MutableComposition::duration() const
{
    MediaTime latest = MediaTime::zero();
    for (const auto& track : tracks())
        latest = std::max(latest, track->end());
    return latest;
}

std::shared_ptr<CompositionAsset> MutableComposition::copy() const
{
    std::vector<std::shared_ptr<AssetTrack>> copies;
    MediaTime latest = MediaTime::zero();
    for (const auto& track : tracks()) {
        AssetTrack::Description description;
        description.trackID = track->trackID();
        description.mediaType = MediaType::video;
        description.segments = track->segments();
        const MediaTime end = track->end();
        latest = std::max(latest, end);
        description.timeRange = { MediaTime::zero(), end };
        copies.push_back(AssetTrack::make(std::move(description)));
    }
    return CompositionAsset::make(latest, std::move(copies));
}

}
