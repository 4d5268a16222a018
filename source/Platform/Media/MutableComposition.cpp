#include "Platform/Media/MutableComposition.hpp"

#include <algorithm>

namespace platform::media {

using CompositionKind = CompositionError::Kind;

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
        throw CompositionError(CompositionKind::notAFileTrack, "Only ranges of file tracks can be inserted.");
    if (!range.isValid() || !at.isNumeric() || range.duration <= MediaTime::zero())
        throw CompositionError(CompositionKind::emptyRange, "The range is empty.");
    const auto& whole = track.timeRange();
    if (range.start < whole.start || range.end() > whole.end())
        throw CompositionError(CompositionKind::rangeOutsideSource, "The range lies outside the track.");
    std::lock_guard guard(m_mutex);
    const MediaTime end = m_segments.empty() ? MediaTime::zero() : m_segments.back().target.end();
    if (at < end)
        throw CompositionError(CompositionKind::beforeTrackEnd, "Ranges are added at or after the track's end.");
    if (m_recycled.empty()) {
        m_segments.push_back(CompositionTrackSegment { track.sourceURL(), track.streamIndex(), track.naturalTimeScale(), range, { at, range.duration } });
        return;
    }
    // Written over in place: the path keeps its storage when the new one fits.
    auto& segment = m_recycled.back();
    segment.sourceURL = track.sourceURL();
    segment.streamIndex = track.streamIndex();
    segment.sourceTimeScale = track.naturalTimeScale();
    segment.source = range;
    segment.target = { at, range.duration };
    m_segments.push_back(std::move(segment));
    m_recycled.pop_back();
}

void MutableCompositionTrack::recycle()
{
    std::lock_guard guard(m_mutex);
    // Latest first, so the next insertions take the first ones back.
    for (auto segment = m_segments.rbegin(); segment != m_segments.rend(); ++segment)
        m_recycled.push_back(std::move(*segment));
    m_segments.clear();
}

void MutableCompositionTrack::scaleTimeRange(const MediaTimeRange& range, const MediaTime& duration)
{
    if (!duration.isNumeric() || duration <= MediaTime::zero())
        throw CompositionError(CompositionKind::emptyRange, "The new duration is not positive.");
    std::lock_guard guard(m_mutex);
    auto found = std::find_if(m_segments.begin(), m_segments.end(), [&](const auto& segment) { return segment.target == range; });
    if (found == m_segments.end())
        throw CompositionError(CompositionKind::noSegment, "No segment covers exactly that range.");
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
    std::shared_ptr<MutableCompositionTrack> track;
    // A rebuild adds ids 1, 2, … in order: the spare one of that id sits at its place.
    const auto place = std::size_t(trackID - 1);
    if (place < m_spare.size() && m_spare[place] && m_spare[place]->trackID() == trackID) {
        track = std::move(m_spare[place]);
        track->recycle();
    } else {
        track = std::shared_ptr<MutableCompositionTrack>(new MutableCompositionTrack(trackID));
    }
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
        // A track someone still holds is theirs as it was: never given again.
        m_spare.clear();
        for (auto& track : removed) {
            const auto place = std::size_t(track->trackID() - 1);
            // Only the dense ids a rebuild uses are kept.
            if (track.use_count() != 1 || place >= removed.size())
                continue;
            if (place >= m_spare.size())
                m_spare.resize(place + 1);
            m_spare[place] = std::move(track);
        }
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
