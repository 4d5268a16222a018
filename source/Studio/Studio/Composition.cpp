#include "Studio/Studio/Composition.hpp"

#include "Studio/Extension/Notification.hpp"
#include "Studio/Output/AssetComposition.hpp"
#include "Studio/Output/NullAsset.hpp"
#include "Studio/Output/VideoComposition.hpp"
#include "Studio/Studio/Audiovisual.hpp"
#include "Studio/Studio/Container.hpp"
#include "Studio/Studio/EditingError.hpp"
#include "Studio/Studio/Track.hpp"

#include "Bindle/Notifications.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Foundation/SystemLog.hpp"
#include "Sturdel/Fatal.hpp"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <limits>
#include <map>
#include <thread>
#include <unordered_set>

namespace studio {

using platform::foundation::Notification;
using platform::foundation::NotificationCenter;
using Unit = platform::reactive::Unit;
using NoError = platform::reactive::NoError;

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
bool holds(const std::vector<std::shared_ptr<Object>>& list, const std::shared_ptr<Object>& object)
{
    return std::find(list.begin(), list.end(), object) != list.end();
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

// Composition seconds; the layout takes a duration as at least 0.
double duration(const std::shared_ptr<Track>& track)
{
    const double value = track->time().duration();
    return value > 0 ? value : 0;
}

// A double to a frame number, saturating where it leaves the 64-bit range.
std::int64_t saturatingFrames(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double limit = 9223372036854775807.0;
    if (value >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -limit)
        return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(value);
}

// The locks of the objects, in order (tracks or storylines).
template<typename Object>
void appendLocks(std::vector<std::shared_ptr<sturdel::Lock>>& locks, const std::vector<std::shared_ptr<Object>>& objects)
{
    for (auto& object : objects)
        locks.push_back(object->lock());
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

platform::foundation::SerialQueue& lockerQueue()
{
    static auto queue = platform::foundation::SerialQueue::make("Locker");
    return *queue;
}

}

// --- Values

const Size& Composition::Default::size()
{
    static const Size value(1280.0, 720.0, 1.0);
    return value;
}

Composition::Time::Time(std::vector<TimeRange> list)
    : ranges(std::move(list))
{
    std::stable_sort(ranges.begin(), ranges.end(), [](const TimeRange& a, const TimeRange& b) { return a.start < b.start; });
    if (!ranges.empty()) {
        start = ranges.front().start;
        end = ranges.back().end;
        duration = end - start;
    }
}

std::shared_ptr<platform::media::CompositionAsset> Composition::Primitive::asset() const
{
    return mutableObjects.asset->copy();
}

std::shared_ptr<const platform::media::VideoCompositionDescription> Composition::Primitive::video() const
{
    return mutableObjects.video->copy();
}

void Composition::NotificationBuffer::append(std::vector<Notification> notifications)
{
    for (auto& notification : notifications)
        m_notifications.push_back(std::move(notification));
}

void Composition::NotificationBuffer::post()
{
    auto notifications = std::exchange(m_notifications, {});
    for (const auto& notification : notifications)
        NotificationCenter::defaultCenter().post(notification);
}

const std::string& Composition::compositionDidChangeNotification()
{
    static const std::string name = notificationName("Composition", "CompositionDidChange");
    return name;
}

const std::string& Composition::configurationDidChangeNotification()
{
    static const std::string name = notificationName("Composition", "ConfigurationDidChange");
    return name;
}

const std::string& Composition::tracksDidChangeNotification()
{
    static const std::string name = notificationName("Composition", "TracksDidChange");
    return name;
}

const std::string& Composition::storylinesDidChangeNotification()
{
    static const std::string name = notificationName("Composition", "StorylinesDidChange");
    return name;
}

// --- Locker

// Each attempt runs on the one "Locker" queue, so no two attempts of any
// composition interleave their try-locks; the block runs on the calling thread,
// which therefore owns what it takes. A failed attempt gives back what it took,
// last first, and the attempt is made again after yielding the thread.
void Composition::Locker::lock(const std::vector<LockGetter>& getters)
{
    lock(getters, {});
}

bool Composition::Locker::lock(const std::vector<LockGetter>& getters, const std::function<bool()>& stop)
{
    while (true) {
        if (stop && stop())
            return false;
        bool acquiredAll = false;
        lockerQueue().sync([&] {
            std::unordered_set<sturdel::Lock*> held;
            for (auto& lock : m_locks)
                held.insert(lock.get());
            std::vector<std::shared_ptr<sturdel::Lock>> acquired;
            for (auto& getter : getters) {
                for (auto& lock : getter()) {
                    if (!lock || held.contains(lock.get()))
                        continue;
                    if (!lock->tryLock()) {
                        for (auto it = acquired.rbegin(); it != acquired.rend(); ++it)
                            (*it)->unlock(true);
                        return;
                    }
                    held.insert(lock.get());
                    acquired.push_back(lock);
                }
            }
            m_locks.insert(m_locks.end(), acquired.begin(), acquired.end());
            acquiredAll = true;
        });
        if (acquiredAll)
            return true;
        std::this_thread::yield();
    }
}

void Composition::Locker::unlock()
{
    auto locks = std::exchange(m_locks, {});
    for (auto it = locks.rbegin(); it != locks.rend(); ++it)
        (*it)->unlock(true);
}

std::vector<Composition::LockGetter> Composition::ownLocks() const
{
    const State* state = &m_synchronized;
    return {
        [state] { return std::vector {state->lock()}; },
        [state] {
            std::vector<std::shared_ptr<sturdel::Lock>> locks;
            appendLocks(locks, state->storylines.unwrapped());
            return locks;
        },
        [state] {
            std::vector<std::shared_ptr<sturdel::Lock>> locks;
            appendLocks(locks, state->tracks.unwrapped());
            return locks;
        },
    };
}

// --- Making

Composition::Composition()
    : m_assetComposition(AssetComposition::make())
    , m_videoComposition(VideoComposition::make())
{
}

Composition::~Composition() = default;

std::shared_ptr<Composition> Composition::make(std::optional<Size> size, std::optional<double> frameRate, std::optional<Tracks> tracks)
{
    auto composition = std::shared_ptr<Composition>(new Composition());
    if (size)
        composition->setSize(*size);
    if (frameRate)
        composition->setFrameRate(*frameRate);
    if (tracks)
        composition->addEntries({}, *tracks, nullptr, std::nullopt, std::nullopt, false, nullptr);
    return composition;
}

std::shared_ptr<Composition> Composition::make(const std::shared_ptr<Audiovisual>& audiovisual)
{
    return make(audiovisual->size(), std::nullopt, Tracks {Track::make(Container::make(audiovisual))});
}

std::shared_ptr<Composition> Composition::make(const std::shared_ptr<Track>& track)
{
    return make(track->container()->audiovisual()->size(), std::nullopt, Tracks {track});
}

Composition::Primitive Composition::primitive() const
{
    return Primitive {{m_assetComposition, m_videoComposition}};
}

Notification Composition::notification(const std::string& name)
{
    return Notification {name, shared_from_this(), {}};
}

// --- Size, frames, crop

void Composition::setSize(const Size& size)
{
    const Size current = this->size();
    if (current.width == size.width && current.height == size.height && current.pixelDensity == size.pixelDensity)
        return;
    m_synchronized.atomic([&](State& state) {
        state.size.unwrapped() = size;
        m_videoComposition->setRenderSize({size.width * size.pixelDensity, size.height * size.pixelDensity});
    });
    update(false);
    NotificationCenter::defaultCenter().post(notification(configurationDidChangeNotification()));
}

void Composition::setFrameRate(double frameRate)
{
    // Rates reach here from stored documents: one that gives no usable frame
    // duration is refused instead of being truncated into an undefined value.
    if (!std::isfinite(frameRate) || frameRate < 1 || frameRate > 1000)
        return;
    if (this->frameRate() == frameRate)
        return;
    m_synchronized.atomic([&](State& state) {
        state.frameRate.unwrapped() = frameRate;
        m_videoComposition->setFrameDuration(platform::media::MediaTime::make(1, std::int32_t(frameRate)));
    });
    NotificationCenter::defaultCenter().post(notification(compositionDidChangeNotification()));
}

std::int64_t Composition::frameCount() const
{
    return m_synchronized.lock()->locked([&] {
        return saturatingFrames(m_synchronized.time.unwrapped().duration * m_synchronized.frameRate.unwrapped());
    });
}

double Composition::timeForFrame(std::int64_t frame) const
{
    return double(frame) / frameRate();
}

std::int64_t Composition::frameForTime(double time) const
{
    return saturatingFrames(frameRate() * time);
}

double Composition::frameTime(double time) const
{
    const double rate = frameRate();
    return std::round(time * rate) / rate;
}

TimeRange Composition::frameRange(const TimeRange& range) const
{
    if (range.isNull() || range.isInfinite())
        return range;
    const double rate = frameRate();
    return TimeRange(std::floor(range.start * rate) / rate, std::ceil(range.end * rate) / rate);
}

bool Composition::contains(const std::shared_ptr<Track>& track) const
{
    return m_synchronized.lock()->locked([&] { return holds(m_synchronized.tracks.unwrapped(), track); });
}

bool Composition::contains(const std::shared_ptr<Storyline>& storyline) const
{
    return m_synchronized.lock()->locked([&] { return holds(m_synchronized.storylines.unwrapped(), storyline); });
}

void Composition::setMainStoryline(const std::shared_ptr<Storyline>& storyline)
{
    if (mainStoryline() == storyline)
        return;
    m_synchronized.atomic([&](State& state) {
        if (storyline && !holds(state.storylines.unwrapped(), storyline))
            return;
        state.mainStoryline.unwrapped() = storyline;
    });
    NotificationCenter::defaultCenter().post(notification(storylinesDidChangeNotification()));
}

std::optional<petrin::Rect> Composition::crop() const
{
    const Tracks tracks = this->tracks();
    if (tracks.empty())
        return std::nullopt;
    const auto first = tracks.front()->transform().image().crop;
    for (auto& track : tracks) {
        if (track->transform().image().crop != first)
            return std::nullopt;
    }
    if (!first)
        return std::nullopt;
    return *first / size().pixelDensity;
}

void Composition::setCrop(const std::optional<petrin::Rect>& crop)
{
    const double density = size().pixelDensity;
    const std::optional<petrin::Rect> pixels = crop ? std::optional(*crop * density) : std::nullopt;
    for (auto& track : tracks()) {
        auto transform = track->transform();
        auto image = transform.image();
        if (image.crop == pixels)
            continue;
        image.crop = pixels;
        transform.setImage(image);
    }
    Size size = this->size();
    if (crop) {
        size.width = crop->size.width;
        size.height = crop->size.height;
    } else {
        const Size intrinsic = intrinsicSize();
        size.width = intrinsic.width;
        size.height = intrinsic.height;
    }
    setSize(size);
}

Size Composition::intrinsicSize() const
{
    const Tracks tracks = this->tracks();
    if (tracks.empty())
        return Size(1280.0, 720.0, size().pixelDensity);
    return tracks.front()->container()->audiovisual()->size();
}

// --- Observing tracks

void Composition::observe(const std::shared_ptr<Track>& track)
{
    using Signal = platform::reactive::Signal<Unit, NoError>;
    auto changes = Signal::merge(track->timeTransformSignal().toVoid(), track->container()->trimSignal().toVoid(), track->imageTransformSignal().toVoid());
    std::weak_ptr<Composition> weakSelf = weak_from_this();
    auto observation = changes.observeValues([weakSelf](const Unit&) {
        if (auto composition = weakSelf.lock())
            composition->updateForPart();
    });
    m_harkline.track[track] = bindle::autodispose(std::move(observation));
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
    // A restore holds the composition while it sends the parts' signals, which
    // wait for this delivery to end: waiting here for the composition would never
    // end. The pending mark is set before the suspension is read again and the
    // restore clears the suspension before reading the mark, so one of the two
    // lays the change out.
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

// --- Reactive

platform::reactive::Signal<Unit, NoError> Composition::compositionDidChange()
{
    return bindle::notifications(shared_from_this(), compositionDidChangeNotification()).toVoid();
}

platform::reactive::Signal<Unit, NoError> Composition::configurationDidChange()
{
    return bindle::notifications(shared_from_this(), configurationDidChangeNotification()).toVoid();
}

Composition::Reactive Composition::reactive()
{
    auto self = shared_from_this();
    auto tracks = bindle::notifications(self, tracksDidChangeNotification()).filterMap([](const Notification& notification) -> std::optional<Tracks> {
        auto composition = std::static_pointer_cast<Composition>(notification.object);
        return composition ? std::optional(composition->tracks()) : std::nullopt;
    });
    auto storylines = bindle::notifications(self, storylinesDidChangeNotification()).filterMap([](const Notification& notification) -> std::optional<Storylines> {
        auto composition = std::static_pointer_cast<Composition>(notification.object);
        return composition ? std::optional(composition->storylines()) : std::nullopt;
    });
    return Reactive {
        .tracks = bindle::PropertyProxy<Composition, Tracks>::make(self,
            bindle::PropertyAccessor<Composition, Tracks>([](const Composition& composition) { return composition.tracks(); }, "tracks"), tracks),
        .storylines = bindle::PropertyProxy<Composition, Storylines>::make(self,
            bindle::PropertyAccessor<Composition, Storylines>([](const Composition& composition) { return composition.storylines(); }, "storylines"),
            storylines),
    };
}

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

        for (auto& snapshot : m_trackSnapshots)
            snapshot->restore();
        for (auto& snapshot : m_containerSnapshots)
            snapshot->restore();
        composition.m_harkline.restorer.store(std::thread::id {});
        composition.m_harkline.isSuspended->store(false);
        // A part written by another thread while the restore ran is laid out here.
        const bool partChanged = composition.m_harkline.isPending.exchange(false);
        if (partChanged)
            composition.updateTracks(true);
        // The platform objects follow the order of the tracks and the size too.
        if (compositionChanged || tracksChanged || sizeChanged || partChanged)
            composition.updatePrimitives(true);
        hold.unlock();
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
