#include "Studio/Studio/Composition.hpp"

#include "Studio/Studio/CompositionDetail.hpp"
#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/Track.hpp"

#include "Sturdel/Fatal.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace studio {

using platform::foundation::NotificationCenter;

using compositionDetail::duration;

// --- Layout

void Composition::update(bool isLocked)
{
    Locker locker;
    if (!isLocked)
        locker.lock(ownLocks());
    updateTracks(true);
    updatePrimitives(true);
    locker.unlock();
    if (!isLocked)
        NotificationCenter::defaultCenter().post(notification(compositionDidChangeNotification()));
}

void Composition::updateForPart()
{
    // Handed to a running restore instead of waiting for it: the handshake is
    // described at `Harkline`.
    auto handedToRestore = [this] {
        if (!m_harkline.isSuspended->load())
            return false;
        if (m_harkline.restorer.load() == std::this_thread::get_id())
            return true;
        m_harkline.isPending.store(true);
        return m_harkline.isSuspended->load();
    };
    Locker locker;
    if (!locker.lock(ownLocks(), handedToRestore))
        return;
    updateTracks(true);
    updatePrimitives(true);
    locker.unlock();
    NotificationCenter::defaultCenter().post(notification(compositionDidChangeNotification()));
}

void Composition::updateTracks(bool isLocked)
{
    if (!isLocked)
        sturdel::fatal("Composition tracks must be laid out with the composition locked!");
    StorylineTracks storylineTracks;
    std::unordered_map<std::shared_ptr<Storyline>, std::size_t> firstIndex;
    std::unordered_map<std::shared_ptr<Storyline>, TimeRange> running;
    Offsets offsets;
    std::vector<TimeRange> covered;
    const Tracks& tracks = m_synchronized.tracks.unwrapped();
    const Offsets& stored = m_synchronized.offsets.unwrapped();

    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const auto& track = tracks[i];
        const auto storyline = track->storyline();
        double start = 0;
        if (auto range = storyline ? running.find(storyline) : running.end(); range != running.end()) {
            start = range->second.end;
        } else if (auto offset = stored.find(track); offset != stored.end()) {
            start = offset->second;
        }
        const double end = start + duration(track);
        if (storyline) {
            firstIndex.try_emplace(storyline, i);
            storylineTracks[storyline].push_back(track);
            if (auto range = running.find(storyline); range != running.end())
                range->second = TimeRange(range->second.start, range->second.end + (end - start));
            else
                running.emplace(storyline, TimeRange(start, end));
        }
        offsets[track] = start;

        std::vector<TimeRange> merged {TimeRange(start, end)};
        for (auto& range : covered) {
            if (range.overlaps(merged.front()) || range.touches(merged.front()))
                merged.front() = merged.front().unionWith(range);
            else
                merged.push_back(range);
        }
        covered = std::move(merged);
    }

    Storylines storylines = m_synchronized.storylines.unwrapped();
    std::stable_sort(storylines.begin(), storylines.end(), [&](const std::shared_ptr<Storyline>& a, const std::shared_ptr<Storyline>& b) {
        auto indexOf = [&](const std::shared_ptr<Storyline>& storyline) {
            auto found = firstIndex.find(storyline);
            return found == firstIndex.end() ? std::numeric_limits<std::size_t>::max() : found->second;
        };
        return indexOf(a) < indexOf(b);
    });
    m_synchronized.storylines.unwrapped() = storylines;
    m_synchronized.storylineTracks.unwrapped() = std::move(storylineTracks);
    m_synchronized.offsets.unwrapped() = std::move(offsets);
    m_synchronized.time.unwrapped() = Time(std::move(covered));
    for (auto& storyline : storylines) {
        auto range = running.find(storyline);
        storyline->time().setRange(range == running.end() ? TimeRange::zero() : range->second);
    }
}

// --- Normalisation

void Composition::normalize()
{
    normalizeTrackArrangement();
    normalizeTrackOffsets();
    normalizeStorylines();
}

void Composition::normalizeTrackArrangement()
{
    Locker locker;
    locker.lock(ownLocks());
    const Tracks tracks = m_synchronized.tracks.unwrapped();
    const auto& offsets = m_synchronized.offsets.unwrapped();
    const auto main = m_synchronized.mainStoryline.unwrapped();

    struct Placed {
        std::shared_ptr<Track> track;
        TimeRange range;
        int level = 0;
    };
    std::vector<Placed> arrangement;
    std::unordered_map<std::shared_ptr<Storyline>, int> storylineLevels;
    int highest = 0;
    // The highest level among what the range overlaps and the main storyline; none when nothing counts.
    auto computed = [&](const TimeRange& range) -> std::optional<int> {
        std::optional<int> level;
        for (auto& placed : arrangement) {
            const bool overlaps = placed.range == range || (placed.range.start < range.end && range.start < placed.range.end);
            if (overlaps || (main && placed.track->storyline() == main))
                level = std::max(level.value_or(0), placed.level);
        }
        return level;
    };

    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const auto& track = tracks[i];
        const auto storyline = track->storyline();
        TimeRange range;
        int level = 0;
        if (!storyline) {
            auto offset = offsets.find(track);
            const double start = offset == offsets.end() ? 0.0 : offset->second;
            range = TimeRange(start, start + duration(track));
            auto below = computed(range);
            level = below ? *below + 1 : 0;
        } else if (storyline == main) {
            range = storyline->time().range();
            if (i == 0)
                level = 0;
            else if (auto recorded = storylineLevels.find(storyline); recorded != storylineLevels.end())
                level = recorded->second;
            else
                level = highest + 1;
        } else {
            range = storyline->time().range();
            if (auto recorded = storylineLevels.find(storyline); recorded != storylineLevels.end())
                level = recorded->second;
            else
                level = computed(range).value_or(0);
        }
        arrangement.push_back({track, range, level});
        if (storyline)
            storylineLevels.try_emplace(storyline, level);
        highest = std::max(highest, level);
    }
    std::stable_sort(arrangement.begin(), arrangement.end(), [](const Placed& a, const Placed& b) {
        if (a.level != b.level)
            return a.level < b.level;
        return a.range.start < b.range.start;
    });
    Tracks ordered;
    for (auto& placed : arrangement)
        ordered.push_back(placed.track);
    if (ordered == tracks)
        return;
    m_synchronized.tracks.unwrapped() = std::move(ordered);
    updatePrimitives(true);
    locker.unlock();
    NotificationCenter::defaultCenter().post(notification(tracksDidChangeNotification()));
    NotificationCenter::defaultCenter().post(notification(compositionDidChangeNotification()));
}

void Composition::normalizeTrackOffsets()
{
    Locker locker;
    locker.lock(ownLocks());
    const double shift = m_synchronized.time.unwrapped().start;
    auto& offsets = m_synchronized.offsets.unwrapped();
    if (shift == 0 || offsets.empty())
        return;
    for (auto& [track, offset] : offsets)
        offset -= shift;
    std::vector<TimeRange> ranges;
    for (auto& range : m_synchronized.time.unwrapped().ranges)
        ranges.push_back(range - shift);
    m_synchronized.time.unwrapped() = Time(std::move(ranges));
    for (auto& storyline : m_synchronized.storylines.unwrapped()) {
        auto time = storyline->time();
        time.setRange(time.range() - shift);
    }
    updatePrimitives(true);
    locker.unlock();
    NotificationCenter::defaultCenter().post(notification(compositionDidChangeNotification()));
}

void Composition::normalizeStorylines()
{
    Locker locker;
    locker.lock(ownLocks());
    NotificationBuffer buffer;
    Storylines selected;
    const auto& storylineTracks = m_synchronized.storylineTracks.unwrapped();
    for (auto& storyline : m_synchronized.storylines.unwrapped()) {
        if (auto entry = storylineTracks.find(storyline); entry != storylineTracks.end() && entry->second.empty())
            selected.push_back(storyline);
    }
    removeEntries(selected, {}, nullptr, true, &buffer);
    locker.unlock();
    buffer.post();
}

}
