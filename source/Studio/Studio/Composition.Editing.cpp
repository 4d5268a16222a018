#include "Studio/Studio/Composition.hpp"

#include "Studio/Studio/CompositionDetail.hpp"
#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/EditingError.hpp"
#include "Studio/Studio/Track.hpp"

#include "Sturdel/Fatal.hpp"

#include <algorithm>

namespace studio {

using platform::foundation::Notification;
using platform::foundation::NotificationCenter;

using compositionDetail::appendLocks;
using compositionDetail::duration;
using compositionDetail::holds;

namespace {

constexpr const char* addWithoutBuffer = "Composition add method must be invoked with notification buffer when invoked in a locked state!";
constexpr const char* removeWithoutBuffer = "Composition remove method must be invoked with notification buffer when invoked in a locked state!";

// When a storyline's first track changes, the new first track takes over the
// storyline's start (the old first track's offset, or none).
void carryStorylineStart(const std::shared_ptr<Storyline>& storyline, const Composition::Tracks& newTracks,
    const Composition::StorylineTracks& storylineTracks, const Composition::Offsets& offsets, Composition::Offsets& newOffsets)
{
    auto first = std::find_if(newTracks.begin(), newTracks.end(), [&](const std::shared_ptr<Track>& track) { return track->storyline() == storyline; });
    auto entry = storylineTracks.find(storyline);
    if (first == newTracks.end() || entry == storylineTracks.end() || entry->second.empty() || entry->second.front() == *first)
        return;
    if (auto old = offsets.find(entry->second.front()); old != offsets.end())
        newOffsets[*first] = old->second;
    else
        newOffsets.erase(*first);
}

template<typename Object>
std::optional<std::size_t> indexOf(const std::vector<std::shared_ptr<Object>>& list, const std::shared_ptr<Object>& object)
{
    auto found = std::find(list.begin(), list.end(), object);
    if (found == list.end())
        return std::nullopt;
    return std::size_t(found - list.begin());
}

// The insertion index of a position in a track list; none for a reference track
// outside the list.
std::optional<std::size_t> index(const CompositionPosition& position, const Composition::Tracks& tracks)
{
    switch (position.kind) {
    case CompositionPosition::Kind::before:
        return indexOf(tracks, position.track);
    case CompositionPosition::Kind::after:
        if (auto found = indexOf(tracks, position.track))
            return *found + 1;
        return std::nullopt;
    case CompositionPosition::Kind::first:
        return 0;
    case CompositionPosition::Kind::last:
        return tracks.size();
    }
    return std::nullopt;
}

// Neighbours swap; otherwise remove at `from`, insert at `to` in the shortened list.
void move(Composition::Tracks& tracks, std::size_t from, std::size_t to)
{
    if (from == to)
        return;
    auto track = tracks[from];
    tracks.erase(tracks.begin() + std::ptrdiff_t(from));
    tracks.insert(tracks.begin() + std::ptrdiff_t(to), std::move(track));
}

// The locks of the compositions, other than `self`, that own the objects.
template<typename Object>
std::vector<std::shared_ptr<sturdel::Lock>> ownerLocks(const Composition* self, const std::vector<std::shared_ptr<Object>>& objects)
{
    std::vector<std::shared_ptr<sturdel::Lock>> locks;
    for (auto& object : objects) {
        if (auto other = object->composition(); other && other.get() != self)
            locks.push_back(other->lock());
    }
    return locks;
}

}

// --- Workhorses

void Composition::addEntries(Storylines storylines, const Tracks& tracks, const std::shared_ptr<Storyline>& into, const std::optional<Position>& position,
    const std::optional<Offsets>& offsetsArgument, bool isLocked, NotificationBuffer* buffer)
{
    if (storylines.empty() && tracks.empty())
        return;
    if (into && !holds(storylines, into))
        storylines.push_back(into);

    Locker locker;
    if (!isLocked) {
        const State* state = &m_synchronized;
        auto self = this;
        std::vector<LockGetter> getters;
        getters.push_back([state] { return std::vector {state->lock()}; });
        getters.push_back([state, storylines] {
            std::vector<std::shared_ptr<sturdel::Lock>> locks;
            appendLocks(locks, state->storylines.unwrapped());
            appendLocks(locks, storylines);
            return locks;
        });
        getters.push_back([self, storylines] { return ownerLocks(self, storylines); });
        getters.push_back([state, tracks] {
            std::vector<std::shared_ptr<sturdel::Lock>> locks;
            appendLocks(locks, state->tracks.unwrapped());
            appendLocks(locks, tracks);
            return locks;
        });
        getters.push_back([self, tracks] { return ownerLocks(self, tracks); });
        // The other compositions lay themselves out again when unlink takes
        // something out of them: their storylines and tracks are locked too, so
        // that nested run finds every lock it needs held, as a locked run must.
        getters.push_back([self, storylines, tracks] {
            std::vector<std::shared_ptr<sturdel::Lock>> locks;
            auto addOwnLocks = [&](const std::shared_ptr<Composition>& other) {
                if (!other || other.get() == self)
                    return;
                appendLocks(locks, other->m_synchronized.storylines.unwrapped());
                appendLocks(locks, other->m_synchronized.tracks.unwrapped());
            };
            for (auto& storyline : storylines)
                addOwnLocks(storyline->composition());
            for (auto& track : tracks)
                addOwnLocks(track->composition());
            return locks;
        });
        locker.lock(getters);
    }

    NotificationBuffer unlinked;
    unlink(storylines, tracks, unlinked);

    auto self = shared_from_this();
    Storylines newStorylines = m_synchronized.storylines.unwrapped();
    Tracks newTracks = m_synchronized.tracks.unwrapped();
    Offsets newOffsets = m_synchronized.offsets.unwrapped();
    // The insertion index; −1 for none (no position, or a reference track outside).
    std::ptrdiff_t p = -1;
    if (position) {
        if (auto found = index(*position, newTracks))
            p = std::ptrdiff_t(*found);
    }
    bool tracksChanged = false;
    bool storylinesChanged = false;

    for (auto& storyline : storylines) {
        if (holds(newStorylines, storyline))
            continue;
        newStorylines.push_back(storyline);
        storyline->setComposition(self);
        storylinesChanged = true;
    }
    for (auto& track : tracks) {
        if (auto current = indexOf(newTracks, track); !current) {
            if (p >= 0) {
                newTracks.insert(newTracks.begin() + p, track);
                ++p;
            } else {
                newTracks.push_back(track);
            }
            double offset = 0;
            if (offsetsArgument) {
                if (auto found = offsetsArgument->find(track); found != offsetsArgument->end())
                    offset = found->second;
            }
            newOffsets[track] = offset;
            track->setComposition(self);
            observe(track);
            tracksChanged = true;
        } else if (p >= 0) {
            const std::size_t target = std::ptrdiff_t(*current) < p ? std::size_t(p - 1) : std::size_t(p);
            if (target != *current) {
                move(newTracks, *current, target);
                tracksChanged = true;
                if (track->storyline())
                    storylinesChanged = true;
            }
            p = std::ptrdiff_t(target) + 1;
        }
        if (into && track->storyline() != into) {
            track->setStoryline(into);
            storylinesChanged = true;
        }
    }

    // A track put in front of a storyline takes over the storyline's start.
    if (!offsetsArgument) {
        std::shared_ptr<Storyline> storyline = into;
        if (!storyline && position && position->track
            && (position->kind == Position::Kind::before || position->kind == Position::Kind::after))
            storyline = position->track->storyline();
        if (storyline)
            carryStorylineStart(storyline, newTracks, m_synchronized.storylineTracks.unwrapped(), m_synchronized.offsets.unwrapped(), newOffsets);
    }

    m_synchronized.storylines.unwrapped() = std::move(newStorylines);
    m_synchronized.tracks.unwrapped() = std::move(newTracks);
    m_synchronized.offsets.unwrapped() = std::move(newOffsets);
    update(true);

    std::vector<Notification> notifications = unlinked.take();
    if (tracksChanged)
        notifications.push_back(notification(tracksDidChangeNotification()));
    if (storylinesChanged)
        notifications.push_back(notification(storylinesDidChangeNotification()));
    if (tracksChanged || storylinesChanged)
        notifications.push_back(notification(compositionDidChangeNotification()));
    locker.unlock();
    deliver(std::move(notifications), isLocked, buffer, addWithoutBuffer);
}

void Composition::deliver(std::vector<Notification> notifications, bool isLocked, NotificationBuffer* buffer, const char* sentence)
{
    if (buffer) {
        buffer->append(std::move(notifications));
        return;
    }
    if (isLocked)
        sturdel::fatal(sentence);
    for (const auto& notification : notifications)
        NotificationCenter::defaultCenter().post(notification);
}

void Composition::removeEntries(const Storylines& storylines, const Tracks& tracks, const std::shared_ptr<Storyline>& from, bool isLocked, NotificationBuffer* buffer)
{
    if (storylines.empty() && tracks.empty())
        return;
    Locker locker;
    if (!isLocked) {
        const State* state = &m_synchronized;
        locker.lock({
            [state] { return std::vector {state->lock()}; },
            [state, storylines] {
                std::vector<std::shared_ptr<sturdel::Lock>> locks;
                appendLocks(locks, state->storylines.unwrapped());
                appendLocks(locks, storylines);
                return locks;
            },
            [state, tracks] {
                std::vector<std::shared_ptr<sturdel::Lock>> locks;
                appendLocks(locks, state->tracks.unwrapped());
                appendLocks(locks, tracks);
                return locks;
            },
        });
    }

    const Storylines currentStorylines = m_synchronized.storylines.unwrapped();
    const StorylineTracks& currentStorylineTracks = m_synchronized.storylineTracks.unwrapped();
    const Offsets currentOffsets = m_synchronized.offsets.unwrapped();
    Storylines newStorylines = currentStorylines;
    Tracks newTracks = m_synchronized.tracks.unwrapped();
    Offsets newOffsets = currentOffsets;
    bool tracksChanged = false;
    bool storylinesChanged = false;
    // Observations end after the locks are released: disposing runs signal code.
    std::vector<bindle::AutodisposablePtr> ended;

    for (auto& track : tracks) {
        auto found = indexOf(newTracks, track);
        if (!found)
            continue;
        if (!from) {
            if (auto observation = m_harkline.track.find(track); observation != m_harkline.track.end()) {
                ended.push_back(std::move(observation->second));
                m_harkline.track.erase(observation);
            }
            track->setComposition(nullptr);
            newTracks.erase(newTracks.begin() + std::ptrdiff_t(*found));
            newOffsets.erase(track);
            tracksChanged = true;
            if (track->storyline()) {
                track->setStoryline(nullptr);
                storylinesChanged = true;
            }
        } else if (track->storyline() == from) {
            track->setStoryline(nullptr);
            storylinesChanged = true;
        }
    }
    for (auto& storyline : storylines) {
        auto found = indexOf(newStorylines, storyline);
        if (!found)
            continue;
        if (auto entry = currentStorylineTracks.find(storyline); entry != currentStorylineTracks.end()) {
            for (auto& track : entry->second) {
                if (track->storyline() == storyline)
                    track->setStoryline(nullptr);
            }
        }
        newStorylines.erase(newStorylines.begin() + std::ptrdiff_t(*found));
        storyline->setComposition(nullptr);
        storylinesChanged = true;
    }
    if (auto main = m_synchronized.mainStoryline.unwrapped(); main && holds(storylines, main))
        m_synchronized.mainStoryline.unwrapped() = nullptr;

    // When a storyline's first track leaves it, the next one takes over its start.
    for (auto& storyline : currentStorylines)
        carryStorylineStart(storyline, newTracks, currentStorylineTracks, currentOffsets, newOffsets);

    m_synchronized.storylines.unwrapped() = std::move(newStorylines);
    m_synchronized.tracks.unwrapped() = std::move(newTracks);
    m_synchronized.offsets.unwrapped() = std::move(newOffsets);
    update(true);

    std::vector<Notification> notifications;
    if (tracksChanged)
        notifications.push_back(notification(tracksDidChangeNotification()));
    if (storylinesChanged)
        notifications.push_back(notification(storylinesDidChangeNotification()));
    if (tracksChanged || storylinesChanged)
        notifications.push_back(notification(compositionDidChangeNotification()));
    locker.unlock();
    ended.clear();
    deliver(std::move(notifications), isLocked, buffer, removeWithoutBuffer);
}

void Composition::unlink(const Storylines& storylines, const Tracks& tracks, NotificationBuffer& buffer)
{
    struct Group {
        std::shared_ptr<Composition> composition;
        Storylines storylines;
        Tracks tracks;
    };
    std::vector<Group> groups;
    auto groupOf = [&](const std::shared_ptr<Composition>& composition) -> Group& {
        for (auto& group : groups) {
            if (group.composition == composition)
                return group;
        }
        groups.push_back({composition, {}, {}});
        return groups.back();
    };
    for (auto& track : tracks) {
        if (auto other = track->composition(); other && other.get() != this)
            groupOf(other).tracks.push_back(track);
    }
    for (auto& storyline : storylines) {
        if (auto other = storyline->composition(); other && other.get() != this)
            groupOf(other).storylines.push_back(storyline);
    }
    for (auto& group : groups)
        group.composition->removeEntries(group.storylines, group.tracks, nullptr, true, &buffer);
}

// --- Editing

void Composition::add(const std::shared_ptr<Track>& track, const std::shared_ptr<Storyline>& storyline, std::optional<Position> position, std::optional<double> offset)
{
    std::optional<Offsets> offsets;
    if (offset)
        offsets = Offsets {{track, checkedTime(*offset, "offset")}};
    addEntries({}, {track}, storyline, position, offsets, false, nullptr);
}

void Composition::add(const Tracks& tracks, const std::shared_ptr<Storyline>& storyline, std::optional<Position> position, std::optional<Offsets> offsets)
{
    if (offsets) {
        for (const auto& entry : *offsets)
            checkedTime(entry.second, "offset");
    }
    addEntries({}, tracks, storyline, position, offsets, false, nullptr);
}

void Composition::remove(const std::shared_ptr<Track>& track, const std::shared_ptr<Storyline>& from)
{
    removeEntries({}, {track}, from, false, nullptr);
}

void Composition::remove(const Tracks& tracks, const std::shared_ptr<Storyline>& from)
{
    removeEntries({}, tracks, from, false, nullptr);
}

void Composition::arrange(const std::shared_ptr<Track>& track, const Position& position)
{
    arrange(Tracks {track}, position);
}

void Composition::arrange(const Tracks& tracks, const Position& position)
{
    addEntries({}, tracks, nullptr, position, std::nullopt, false, nullptr);
}

void Composition::split(const std::shared_ptr<Track>& track, double time)
{
    // The halves are made before the locks are taken: a new track's lock taken
    // while holding the old one's would order the two against every other path.
    // The cut is made again when the track moved or changed meanwhile.
    while (true) {
        const double before = offset(track);
        if (!contains(track))
            return;
        const Track::Transform::Image image = track->transform().image();
        const Track::Transform::Time scale = track->transform().time();
        const Trim trim = track->container()->trim();
        auto halves = track->split(time - before);

        Locker locker;
        auto getters = ownLocks();
        if (halves)
            getters.push_back([&] { return std::vector {halves->first->lock(), halves->second->lock()}; });
        locker.lock(getters);
        const auto& offsets = m_synchronized.offsets.unwrapped();
        auto offset = offsets.find(track);
        if (offset == offsets.end())
            return;
        if (offset->second != before || !(track->transform().image() == image) || !(track->transform().time() == scale)
            || !(track->container()->trim() == trim))
            continue;
        if (!halves)
            return;
        auto [left, right] = *halves;
        const double start = track->time().start();
        NotificationBuffer buffer;
        addEntries({}, {left, right}, track->storyline(), Position::before(track), Offsets {{left, start}, {right, start + duration(left)}}, true, &buffer);
        removeEntries({}, {track}, nullptr, true, &buffer);
        locker.unlock();
        buffer.post();
        return;
    }
}

Composition::Tracks Composition::tracksAt(double time) const
{
    Locker locker;
    auto getters = ownLocks();
    locker.lock({getters.front(), getters.back()});
    Tracks result;
    const auto& offsets = m_synchronized.offsets.unwrapped();
    for (auto& track : m_synchronized.tracks.unwrapped()) {
        auto offset = offsets.find(track);
        if (offset != offsets.end() && offset->second <= time && time < offset->second + duration(track))
            result.push_back(track);
    }
    return result;
}

double Composition::offset(const std::shared_ptr<Track>& track) const
{
    return m_synchronized.lock()->locked([&] {
        const auto& offsets = m_synchronized.offsets.unwrapped();
        auto found = offsets.find(track);
        return found == offsets.end() ? 0.0 : found->second;
    });
}

void Composition::setOffset(double value, const std::shared_ptr<Track>& track)
{
    checkedTime(value, "offset");
    Locker locker;
    locker.lock(ownLocks());
    if (auto storyline = track->storyline()) {
        const auto& storylineTracks = m_synchronized.storylineTracks.unwrapped();
        auto entry = storylineTracks.find(storyline);
        if (entry == storylineTracks.end() || entry->second.empty() || entry->second.front() != track)
            return;
    }
    auto& offsets = m_synchronized.offsets.unwrapped();
    auto found = offsets.find(track);
    if (found == offsets.end() || found->second == value)
        return;
    found->second = value;
    update(true);
    locker.unlock();
    NotificationCenter::defaultCenter().post(notification(compositionDidChangeNotification()));
}

Composition::Tracks Composition::tracksIn(const std::shared_ptr<Storyline>& storyline) const
{
    return m_synchronized.lock()->locked([&] {
        const auto& storylineTracks = m_synchronized.storylineTracks.unwrapped();
        auto found = storylineTracks.find(storyline);
        return found == storylineTracks.end() ? Tracks {} : found->second;
    });
}

std::size_t Composition::trackCountIn(const std::shared_ptr<Storyline>& storyline) const
{
    return m_synchronized.lock()->locked([&] {
        const auto& storylineTracks = m_synchronized.storylineTracks.unwrapped();
        auto found = storylineTracks.find(storyline);
        return found == storylineTracks.end() ? std::size_t(0) : found->second.size();
    });
}

std::shared_ptr<Storyline> Composition::storyline(const Tracks& tracks)
{
    auto storyline = Storyline::make();
    addEntries({storyline}, tracks, storyline, std::nullopt, std::nullopt, false, nullptr);
    return storyline;
}

void Composition::remove(const std::shared_ptr<Storyline>& storyline)
{
    removeEntries({storyline}, {}, nullptr, false, nullptr);
}

void Composition::remove(const Storylines& storylines)
{
    removeEntries(storylines, {}, nullptr, false, nullptr);
}

double Composition::offset(const std::shared_ptr<Storyline>& storyline) const
{
    const Tracks tracks = tracksIn(storyline);
    return tracks.empty() ? 0.0 : offset(tracks.front());
}

void Composition::setOffset(double value, const std::shared_ptr<Storyline>& storyline)
{
    checkedTime(value, "offset");
    const Tracks tracks = tracksIn(storyline);
    if (!tracks.empty())
        setOffset(value, tracks.front());
}

}
