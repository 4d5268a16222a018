#include "Studio/Studio/Composition.hpp"

#include "Studio/Studio/CompositionDetail.hpp"
#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/Track.hpp"

#include "Sturdel/Fatal.hpp"

#include <thread>

namespace studio {

using platform::foundation::NotificationCenter;

using compositionDetail::appendLocks;
using compositionDetail::holds;

// --- Snapshots

class Composition::Snapshot final : public studio::Snapshot {
public:
    explicit Snapshot(std::shared_ptr<Composition> composition)
        : m_composition(std::move(composition))
    {
        auto& state = m_composition->m_synchronized;
        auto hold = state.lock()->scoped();
        m_tracks = state.tracks.unwrapped();
        m_storylines = state.storylines.unwrapped();
        m_storylineTracks = state.storylineTracks.unwrapped();
        m_mainStoryline = state.mainStoryline.unwrapped();
        m_offsets = state.offsets.unwrapped();
        m_time = state.time.unwrapped();
        m_size = state.size.unwrapped();
        m_frameRate = state.frameRate.unwrapped();
        for (auto& storyline : m_storylines)
            m_storylineRanges.emplace_back(storyline, storyline->time().range());
        std::vector<std::shared_ptr<Container>> containers;
        for (auto& track : m_tracks) {
            m_trackSnapshots.push_back(track->snapshot());
            if (!holds(containers, track->container()))
                containers.push_back(track->container());
        }
        for (auto& container : containers)
            m_containerSnapshots.push_back(container->snapshot());
    }

    bool isMutable() const override
    {
        auto& state = m_composition->m_synchronized;
        auto hold = state.lock()->scoped();
        return modelDiffers(state) || timeDiffers(state) || rangesDiffer() || !sameSize(state.size.unwrapped(), m_size)
            || !(state.frameRate.unwrapped() == m_frameRate) || partsDiffer();
    }

    void restore() override
    {
        auto& composition = *m_composition;
        auto& state = composition.m_synchronized;
        auto hold = state.lock()->scoped();
        composition.m_harkline.isSuspended->store(true);
        composition.m_harkline.restorer.store(std::this_thread::get_id());

        const Tracks currentTracks = state.tracks.unwrapped();
        const Storylines currentStorylines = state.storylines.unwrapped();
        std::unordered_map<std::shared_ptr<Track>, std::shared_ptr<Storyline>> storylineOf;
        for (auto& [storyline, tracks] : m_storylineTracks) {
            for (auto& track : tracks)
                storylineOf[track] = storyline;
        }
        Tracks allTracks = currentTracks;
        Tracks restoredTracks;
        for (auto& track : m_tracks) {
            if (!holds(currentTracks, track)) {
                allTracks.push_back(track);
                restoredTracks.push_back(track);
            }
        }
        Tracks removedTracks;
        for (auto& track : currentTracks) {
            if (!holds(m_tracks, track))
                removedTracks.push_back(track);
        }
        Storylines allStorylines = currentStorylines;
        Storylines restoredStorylines;
        for (auto& storyline : m_storylines) {
            if (!holds(currentStorylines, storyline)) {
                allStorylines.push_back(storyline);
                restoredStorylines.push_back(storyline);
            }
        }
        Storylines removedStorylines;
        for (auto& storyline : currentStorylines) {
            if (!holds(m_storylines, storyline))
                removedStorylines.push_back(storyline);
        }

        const bool tracksChanged = currentTracks != m_tracks;
        const bool storylinesChanged = currentStorylines != m_storylines || state.storylineTracks.unwrapped() != m_storylineTracks
            || state.mainStoryline.unwrapped() != m_mainStoryline || rangesDiffer();
        const bool compositionChanged = timeDiffers(state) || !(state.frameRate.unwrapped() == m_frameRate) || partsDiffer();
        const bool sizeChanged = !sameSize(state.size.unwrapped(), m_size);

        // Taken like every edit takes them: storylines, then tracks, all or nothing
        // through the locker, so a restore never waits while holding some of them.
        Locker involved;
        involved.lock({[&] {
                           std::vector<std::shared_ptr<sturdel::Lock>> locks;
                           appendLocks(locks, allStorylines);
                           return locks;
                       },
            [&] {
                std::vector<std::shared_ptr<sturdel::Lock>> locks;
                appendLocks(locks, allTracks);
                return locks;
            }});
        for (auto& track : restoredTracks) {
            if (track->composition())
                sturdel::fatal("Restored track composition must be `nil`.");
        }
        for (auto& storyline : restoredStorylines) {
            if (storyline->composition())
                sturdel::fatal("Restored storyline composition must be `nil`.");
        }

        state.tracks.unwrapped() = m_tracks;
        state.storylines.unwrapped() = m_storylines;
        state.storylineTracks.unwrapped() = m_storylineTracks;
        state.mainStoryline.unwrapped() = m_mainStoryline;
        state.time.unwrapped() = m_time;
        state.offsets.unwrapped() = m_offsets;
        state.size.unwrapped() = m_size;
        state.frameRate.unwrapped() = m_frameRate;

        // Observations end after every lock is released.
        std::vector<bindle::AutodisposablePtr> ended;
        auto self = m_composition;
        for (auto& track : removedTracks) {
            track->setComposition(nullptr);
            track->setStoryline(nullptr);
            if (auto found = composition.m_harkline.track.find(track); found != composition.m_harkline.track.end()) {
                ended.push_back(std::move(found->second));
                composition.m_harkline.track.erase(found);
            }
        }
        for (auto& track : restoredTracks) {
            track->setComposition(self);
            composition.observe(track);
        }
        for (auto& track : m_tracks) {
            auto found = storylineOf.find(track);
            track->setStoryline(found == storylineOf.end() ? nullptr : found->second);
        }
        for (auto& storyline : removedStorylines)
            storyline->setComposition(nullptr);
        for (auto& storyline : restoredStorylines)
            storyline->setComposition(self);
        // The storylines are shown where they were when captured.
        for (auto& [storyline, range] : m_storylineRanges)
            storyline->time().setRange(range);

        involved.unlock();

        // The tracks' and containers' values send as they are restored, and what hears
        // them may read the composition (a player its size) from inside that delivery:
        // they are restored without the composition's lock, still suspended, so that a
        // part written meanwhile is left to the lines below.
        hold.unlock();
        for (auto& snapshot : m_trackSnapshots)
            snapshot->restore();
        for (auto& snapshot : m_containerSnapshots)
            snapshot->restore();
        auto relock = state.lock()->scoped();
        composition.m_harkline.restorer.store(std::thread::id {});
        composition.m_harkline.isSuspended->store(false);
        // A part written by another thread while the restore ran is laid out here.
        const bool partChanged = composition.m_harkline.isPending.exchange(false);
        if (partChanged)
            composition.updateTracks(true);
        // The platform objects follow the order of the tracks and the size too.
        if (compositionChanged || tracksChanged || sizeChanged || partChanged)
            composition.updatePrimitives(true);
        relock.unlock();
        ended.clear();

        if (tracksChanged)
            NotificationCenter::defaultCenter().post(composition.notification(tracksDidChangeNotification()));
        if (storylinesChanged)
            NotificationCenter::defaultCenter().post(composition.notification(storylinesDidChangeNotification()));
        if (compositionChanged || partChanged)
            NotificationCenter::defaultCenter().post(composition.notification(compositionDidChangeNotification()));
        if (sizeChanged)
            NotificationCenter::defaultCenter().post(composition.notification(configurationDidChangeNotification()));
    }

private:
    static bool sameSize(const Size& a, const Size& b) { return a.width == b.width && a.height == b.height && a.pixelDensity == b.pixelDensity; }

    bool modelDiffers(const State& state) const
    {
        return state.tracks.unwrapped() != m_tracks || state.storylines.unwrapped() != m_storylines
            || state.storylineTracks.unwrapped() != m_storylineTracks || state.mainStoryline.unwrapped() != m_mainStoryline;
    }

    bool timeDiffers(const State& state) const
    {
        if (!(state.time.unwrapped() == m_time))
            return true;
        const Offsets& offsets = state.offsets.unwrapped();
        if (offsets.size() != m_offsets.size())
            return true;
        for (auto& [track, offset] : m_offsets) {
            auto found = offsets.find(track);
            if (found == offsets.end() || !(found->second == offset))
                return true;
        }
        return false;
    }

    // A storyline's range is state of its own: one without tracks keeps the range
    // it was given, which no layout derives again.
    bool rangesDiffer() const
    {
        for (auto& [storyline, range] : m_storylineRanges) {
            if (!(storyline->time().range() == range))
                return true;
        }
        return false;
    }

    bool partsDiffer() const
    {
        for (auto& snapshot : m_trackSnapshots) {
            if (snapshot->isMutable())
                return true;
        }
        for (auto& snapshot : m_containerSnapshots) {
            if (snapshot->isMutable())
                return true;
        }
        return false;
    }

    const std::shared_ptr<Composition> m_composition;
    Tracks m_tracks;
    Storylines m_storylines;
    StorylineTracks m_storylineTracks;
    std::shared_ptr<Storyline> m_mainStoryline;
    Offsets m_offsets;
    Time m_time;
    Size m_size;
    double m_frameRate = 24;
    std::vector<std::pair<std::shared_ptr<Storyline>, TimeRange>> m_storylineRanges;
    std::vector<std::shared_ptr<studio::Snapshot>> m_trackSnapshots;
    std::vector<std::shared_ptr<studio::Snapshot>> m_containerSnapshots;
};

std::shared_ptr<studio::Snapshot> Composition::snapshot()
{
    return std::make_shared<Snapshot>(shared_from_this());
}

}
