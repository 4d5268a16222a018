#pragma once

#include "Platform/Media/Asset.hpp"
#include "Platform/Media/CompositionTrackSegment.hpp"

#include "Sturdel/Error.hpp"

#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace platform::media {

// Edits refused by a composition track; the track is left unchanged.
class CompositionError final : public sturdel::Error {
public:
    enum class Kind { notAFileTrack, rangeOutsideSource, beforeTrackEnd, emptyRange, noSegment };
    CompositionError(Kind kind, std::string reason) : m_kind(kind), m_reason(std::move(reason)) { }
    Kind kind() const { return m_kind; }
    std::string description() const override { return "CompositionError: " + m_reason; }
    std::string domain() const override { return "CompositionErrorDomain"; }
    std::int64_t code() const override { return std::int64_t(m_kind); }

private:
    Kind m_kind;
    std::string m_reason;
};

// A video track of a composition: segments of file tracks laid end to end.
// Any thread; the segments are guarded by the track's mutex.
class MutableCompositionTrack {
public:
    int trackID() const { return m_trackID; }
    std::vector<CompositionTrackSegment> segments() const;
    // Adds `range` of the file track (inside its time range) at `at`, which must not
    // lie before this track's end.
    void insertTimeRange(const MediaTimeRange& range, const AssetTrack& track, const MediaTime& at);
    // Stretches the one segment whose target is exactly `range` to `duration`;
    // later segments move with its end.
    void scaleTimeRange(const MediaTimeRange& range, const MediaTime& duration);
    MediaTime end() const;

private:
    friend class MutableComposition;
    explicit MutableCompositionTrack(int trackID) : m_trackID(trackID) { }

    // Back to no segments, keeping them to be written over by the next insertions:
    // a rebuild then allocates nothing for their paths.
    void recycle();

    const int m_trackID;
    mutable std::mutex m_mutex;
    std::vector<CompositionTrackSegment> m_segments;
    std::vector<CompositionTrackSegment> m_recycled;
};

// The composition half of the platform's composition engine: video tracks of
// segments; `copy()` gives the immutable asset that readers and players read.
// Any thread; the track list is guarded by the composition's mutex.
class MutableComposition {
public:
    static std::shared_ptr<MutableComposition> make();
    virtual ~MutableComposition() = default;

    std::vector<std::shared_ptr<MutableCompositionTrack>> tracks() const;
    // Video only (none otherwise); id 0 takes the smallest unused id from 1, a
    // taken id gives none.
    std::shared_ptr<MutableCompositionTrack> addMutableTrack(MediaType type, int preferredTrackID);
    void removeTrack(const std::shared_ptr<MutableCompositionTrack>& track);
    // Every track at once: a rebuild that starts over does not pay a search per track.
    // Removed tracks nobody else holds are kept and given again, emptied, to the
    // next `addMutableTrack` of their id, so a rebuild does not free and make
    // them all anew.
    void removeAllTracks();
    // The latest segment end; 0 without tracks.
    MediaTime duration() const;
    std::shared_ptr<CompositionAsset> copy() const;

protected:
    MutableComposition() = default;

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<MutableCompositionTrack>> m_tracks;
    // The ids of `m_tracks`, so that adding a track does not search the list.
    std::unordered_set<int> m_trackIDs;
    // The tracks of the last `removeAllTracks`, in their order (ids mostly 1, 2, …).
    std::vector<std::shared_ptr<MutableCompositionTrack>> m_spare;
};

}
