#pragma once

#include "Studio/Studio/CompositionPosition.hpp"
#include "Studio/Studio/Size.hpp"
#include "Studio/Studio/Snapshot.hpp"
#include "Studio/Studio/Storyline.hpp"
#include "Studio/Studio/TimeRange.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Bindle/ObjectLifetime.hpp"
#include "Bindle/PropertyProxy.hpp"
#include "Petrin/CoreGraphics/Geometry.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Graphics/CIImage.hpp"
#include "Platform/Media/Asset.hpp"
#include "Platform/Media/VideoCompositionDescription.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Identifiable.hpp"
#include "Sturdel/Synchronized.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace studio {

class AssetComposition;
class Audiovisual;
class Track;
class VideoComposition;

// The editing model of one document: tracks in an order, storylines that play
// runs of them back to back, a start offset per track, the covered time, an
// output size with its pixel density and a frame rate, and the platform
// composition and video composition that playback, rendering and export read.
// Compared by identity.
//
// Any thread. One recursive lock guards the nine fields; every single read or
// write is one critical section. Edits take the composition's, its storylines'
// and its tracks' locks together, all or nothing (`Locker`), and post their
// notifications on the calling thread once every lock is released.
class Composition final : public sturdel::Identifiable, public Snapshotable, public bindle::LifetimeOwner, public std::enable_shared_from_this<Composition> {
public:
    using Tracks = std::vector<std::shared_ptr<Track>>;
    using Storylines = std::vector<std::shared_ptr<Storyline>>;
    using Offsets = std::unordered_map<std::shared_ptr<Track>, double>;
    using StorylineTracks = std::unordered_map<std::shared_ptr<Storyline>, Tracks>;
    using Position = CompositionPosition;

    struct Default {
        static const Size& size();
    };

    // The covered ranges of composition time (disjoint, sorted by start) and their extent.
    struct Time {
        std::vector<TimeRange> ranges;
        double start = 0;
        double end = 0;
        double duration = 0;

        Time() = default;
        // Sorts the ranges by start (stable); start, end and duration from the first and last.
        explicit Time(std::vector<TimeRange> ranges);
        friend bool operator==(const Time&, const Time&) = default;
    };

    // The composition's own platform objects (not copies); `asset()` and `video()`
    // make a new immutable copy on each read. Exports read them as
    //     media::AssetReader::make(primitive.asset(),
    //         platform::media::VideoCompositionSession::make(primitive.asset(), primitive.video()))
    // (take `asset()` once and use it for both).
    struct Primitive {
        struct Mutable {
            std::shared_ptr<AssetComposition> asset;
            std::shared_ptr<VideoComposition> video;
        };
        Mutable mutableObjects;

        std::shared_ptr<platform::media::CompositionAsset> asset() const;
        std::shared_ptr<const platform::media::VideoCompositionDescription> video() const;
    };

    // One rendered frame. Compared by identity.
    class Render final : public sturdel::Identifiable {
    public:
        static std::shared_ptr<Render> make(platform::graphics::CIImage image) { return std::make_shared<Render>(std::move(image)); }
        explicit Render(platform::graphics::CIImage image) : image(std::move(image)) { }
        platform::graphics::Size size() const { return image.extent().size; }
        platform::graphics::CIImage image;
    };

    // Collects notifications in order; `post()` posts and empties them.
    class NotificationBuffer {
    public:
        void append(platform::foundation::Notification notification) { m_notifications.push_back(std::move(notification)); }
        void append(std::vector<platform::foundation::Notification> notifications);
        std::size_t count() const { return m_notifications.size(); }
        // Takes everything collected, leaving the buffer empty.
        std::vector<platform::foundation::Notification> take() { return std::exchange(m_notifications, {}); }
        // Posts everything collected so far on the default center, in order;
        // what is appended meanwhile waits for the next `post()`.
        void post();

    private:
        std::vector<platform::foundation::Notification> m_notifications;
    };

    static const std::string& compositionDidChangeNotification();
    static const std::string& configurationDidChangeNotification();
    static const std::string& tracksDidChangeNotification();
    static const std::string& storylinesDidChangeNotification();

    // The setters run with their notifications (a size other than the default posts
    // compositionDidChange and configurationDidChange); the tracks are added as free tracks.
    static std::shared_ptr<Composition> make(std::optional<Size> size = std::nullopt, std::optional<double> frameRate = std::nullopt,
        std::optional<Tracks> tracks = std::nullopt);
    // One track over a new container of the source, at the source's size.
    static std::shared_ptr<Composition> make(const std::shared_ptr<Audiovisual>& audiovisual);
    // The track, at the size of its container's source.
    static std::shared_ptr<Composition> make(const std::shared_ptr<Track>& track);
    ~Composition();

    const std::shared_ptr<sturdel::Lock>& lock() const { return m_synchronized.lock(); }
    Primitive primitive() const;

    Size size() const { return m_synchronized.size.get(); }
    void setSize(const Size& size);
    double frameRate() const { return m_synchronized.frameRate.get(); }
    // Rates that are not finite or lie outside [1, 1000] are ignored.
    void setFrameRate(double frameRate);
    std::int64_t frameCount() const;
    double timeForFrame(std::int64_t frame) const;
    std::int64_t frameForTime(double time) const;
    // The time snapped to the nearest frame boundary (halves away from zero).
    double frameTime(double time) const;
    // Widened outward to whole frames; NaN and infinite ranges unchanged.
    TimeRange frameRange(const TimeRange& range) const;

    Tracks tracks() const { return m_synchronized.tracks.get(); }
    // Writes the list and nothing else: no layout, no links, no notification.
    void setTracks(Tracks tracks) { m_synchronized.tracks.set(std::move(tracks)); }
    Offsets offsets() const { return m_synchronized.offsets.get(); }
    Storylines storylines() const { return m_synchronized.storylines.get(); }
    Time time() const { return m_synchronized.time.get(); }
    bool isEmpty() const { return tracks().empty(); }
    bool contains(const std::shared_ptr<Track>& track) const;
    bool contains(const std::shared_ptr<Storyline>& storyline) const;

    std::shared_ptr<Storyline> mainStoryline() const { return m_synchronized.mainStoryline.get(); }
    // A storyline the composition does not hold is not stored; storylinesDidChange is posted anyway.
    void setMainStoryline(const std::shared_ptr<Storyline>& storyline);
    // The common crop of the tracks, in points; none when they differ or none has one.
    std::optional<petrin::Rect> crop() const;
    void setCrop(const std::optional<petrin::Rect>& crop);
    Size intrinsicSize() const;

    // Editing. Tracks of another composition are taken out of it first.
    void add(const std::shared_ptr<Track>& track, const std::shared_ptr<Storyline>& storyline = nullptr, std::optional<Position> position = std::nullopt,
        std::optional<double> offset = std::nullopt);
    void add(const Tracks& tracks, const std::shared_ptr<Storyline>& storyline = nullptr, std::optional<Position> position = std::nullopt,
        std::optional<Offsets> offsets = std::nullopt);
    // Without a storyline the tracks leave the composition; with one, only that storyline.
    void remove(const std::shared_ptr<Track>& track, const std::shared_ptr<Storyline>& from = nullptr);
    void remove(const Tracks& tracks, const std::shared_ptr<Storyline>& from = nullptr);
    void arrange(const std::shared_ptr<Track>& track, const Position& position);
    void arrange(const Tracks& tracks, const Position& position);
    // Cuts the track in two at composition time `time`; nothing unless strictly inside it.
    void split(const std::shared_ptr<Track>& track, double time);
    // The tracks whose span [offset, offset + duration) holds the time, in order.
    Tracks tracksAt(double time) const;
    double offset(const std::shared_ptr<Track>& track) const;
    // Moves a free track or a storyline's first track; others are left alone.
    void setOffset(double offset, const std::shared_ptr<Track>& track);

    Tracks tracksIn(const std::shared_ptr<Storyline>& storyline) const;
    // How many tracks `tracksIn` would give, without copying them.
    std::size_t trackCountIn(const std::shared_ptr<Storyline>& storyline) const;
    // A new storyline of the tracks (not the main one).
    std::shared_ptr<Storyline> storyline(const Tracks& tracks);
    void remove(const std::shared_ptr<Storyline>& storyline);
    void remove(const Storylines& storylines);
    double offset(const std::shared_ptr<Storyline>& storyline) const;
    void setOffset(double offset, const std::shared_ptr<Storyline>& storyline);

    // Stacking by level, then start; a start at 0; no storylines without tracks.
    void normalize();
    void normalizeTrackArrangement();
    void normalizeTrackOffsets();
    void normalizeStorylines();

    platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError> compositionDidChange();
    platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError> configurationDidChange();
    struct Reactive {
        std::shared_ptr<bindle::PropertyProxy<Composition, Tracks>> tracks;
        std::shared_ptr<bindle::PropertyProxy<Composition, Storylines>> storylines;
    };
    Reactive reactive();

    // The whole editable state, for undo: tracks, storylines and their track lists,
    // the main storyline, offsets, time, size, rate, the storylines' ranges, and
    // each track's transforms and container's trim. Restoring writes it back and
    // posts what changed.
    class Snapshot;
    std::shared_ptr<studio::Snapshot> snapshot() override;

private:
    friend struct CompositionInternals;
    friend class Snapshot;
    using LockGetter = std::function<std::vector<std::shared_ptr<sturdel::Lock>>()>;

    // Takes a list of locks all or nothing; see Composition.cpp.
    class Locker {
    public:
        Locker() = default;
        Locker(const Locker&) = delete;
        Locker& operator=(const Locker&) = delete;
        ~Locker() { unlock(); }
        void lock(const std::vector<LockGetter>& getters);
        // Like lock(), but stops trying and returns false once `stop` says so.
        bool lock(const std::vector<LockGetter>& getters, const std::function<bool()>& stop);
        // Releases everything held, the last taken first.
        void unlock();

    private:
        std::vector<std::shared_ptr<sturdel::Lock>> m_locks;
    };

    // The pending/restorer handshake between a restore and the layout after a
    // part's change. A restore holds the composition while it sends the parts'
    // signals, and those deliveries may wait for the layout that one of them asks
    // for (`updateForPart`): waiting there for the composition would never end.
    // So, while `isSuspended`, the layout is handed over instead: on the restorer's
    // own thread it is simply dropped (the restore lays everything out); on any other
    // thread it sets `isPending` and then reads `isSuspended` again. The restore
    // clears `isSuspended` before it reads (and clears) `isPending`, so either the
    // layout thread sees the suspension gone and takes the locks itself, or the
    // restore sees the mark and lays the change out: never neither.
    struct Harkline {
        std::unordered_map<std::shared_ptr<Track>, bindle::AutodisposablePtr> track;
        std::shared_ptr<std::atomic<bool>> isSuspended = std::make_shared<std::atomic<bool>>(false);
        // A part changed while a restore held the composition: the restore lays it out.
        std::atomic<bool> isPending { false };
        // The thread of the running restore, whose own signals need no layout.
        std::atomic<std::thread::id> restorer {};
    };
    // The layout after a track's part changed; handed to a running restore instead
    // of waiting for it (the restore's own signals may wait for this delivery).
    void updateForPart();

    Composition();

    std::vector<LockGetter> ownLocks() const;
    platform::foundation::Notification notification(const std::string& name);
    void observe(const std::shared_ptr<Track>& track);
    void addEntries(Storylines storylines, const Tracks& tracks, const std::shared_ptr<Storyline>& into, const std::optional<Position>& position,
        const std::optional<Offsets>& offsets, bool isLocked, NotificationBuffer* buffer);
    void removeEntries(const Storylines& storylines, const Tracks& tracks, const std::shared_ptr<Storyline>& from, bool isLocked, NotificationBuffer* buffer);
    // Appends to the buffer; without one, a locked caller is a broken contract
    // (`sentence`), anyone else posts.
    static void deliver(std::vector<platform::foundation::Notification> notifications, bool isLocked, NotificationBuffer* buffer, const char* sentence);
    void unlink(const Storylines& storylines, const Tracks& tracks, NotificationBuffer& buffer);
    void update(bool isLocked);
    void updateTracks(bool isLocked);
    void updatePrimitives(bool isLocked);

    struct State : sturdel::Synchronized<State> {
        State() : sturdel::Synchronized<State>(sturdel::Lock::make(true)) { }
        sturdel::Atomic<Tracks> tracks { {}, lock() };
        sturdel::Atomic<Storylines> storylines { {}, lock() };
        sturdel::Atomic<StorylineTracks> storylineTracks { {}, lock() };
        sturdel::Atomic<std::shared_ptr<Storyline>> mainStoryline { nullptr, lock() };
        sturdel::Atomic<Offsets> offsets { {}, lock() };
        sturdel::Atomic<Time> time { {}, lock() };
        sturdel::Atomic<Size> size { Default::size(), lock() };
        sturdel::Atomic<double> frameRate { 24.0, lock() };
    };

    State m_synchronized;
    Harkline m_harkline;
    const std::shared_ptr<AssetComposition> m_assetComposition;
    const std::shared_ptr<VideoComposition> m_videoComposition;
};

}
