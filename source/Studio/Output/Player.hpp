#pragma once

#include "Studio/Output/VideoPresentation.hpp"
#include "Studio/Studio/Size.hpp"

#include "Bindle/Autodisposable.hpp"
#include "Bindle/PropertyProxy.hpp"
#include "Platform/Media/MediaPlayer.hpp"
#include "Platform/Reactive/Property.hpp"
#include "Platform/Reactive/Signal.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Synchronized.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace studio {

class Composition;

// Plays one `Composition` in the editor: a player item built from copies of the
// composition's platform objects, rebuilt on every compositionDidChange, on a
// change of presentation (the finished picture, or uncropped while a crop is
// edited), on each flip of renderability and on a new composition, always
// starting at the stored playback time and playing on when the player played.
// Publishes its size, playback time, looping flag and play/pause transitions.
//
// Any thread. The six cells share one plain lock, each get or set its own
// critical section; signals are sent after storing, outside the lock. Periodic
// reports (every 1/60 s) arrive on the serial queue "TimeObserver"; the
// composition's and the item's notifications are handled on the posting thread;
// the will/did signals on the thread that changes the rate. Item rebuilds, which
// run from the time observer's queue and from the caller's thread alike, are
// serialised by one recursive rebuild mutex.
class Player final : public platform::media::MediaPlayer {
public:
    // The player's times, in seconds.
    class Time {
    public:
        explicit Time(std::shared_ptr<Player> player) : m_player(std::move(player)) { }
        // The composition's duration; 0 without a composition.
        double duration() const;
        // The platform player's current time.
        double current() const;
        // The stored playback time.
        double playback() const;
        // Scrubbing: seeks when the time lies inside the composition, pauses, stores
        // and sends the time, and rebuilds the item when renderability flips.
        void setPlayback(double time) const;

    private:
        std::shared_ptr<Player> m_player;
    };

    // The reactive forms of the times.
    class PlayerTime {
    public:
        explicit PlayerTime(std::shared_ptr<Player> player) : m_player(std::move(player)) { }
        // `current(interval)` at 1/60 s.
        std::shared_ptr<platform::reactive::Property<double>> current() const;
        // The current time, followed by a periodic time observer at `interval`
        // seconds on a serial queue "TimeObserver" of its own while the property lives.
        std::shared_ptr<platform::reactive::Property<double>> current(double interval) const;
        // The stored playback time and its changes; setting it scrubs, as
        // `time().setPlayback` does. Binding into it keeps the player alive no longer
        // than the property.
        std::shared_ptr<bindle::MutablePropertyProxy<Player, double>> playback() const;

    private:
        std::shared_ptr<Player> m_player;
    };

    class Reactive {
    public:
        explicit Reactive(std::shared_ptr<Player> player) : m_player(std::move(player)) { }
        std::shared_ptr<platform::reactive::Property<std::optional<Size>>> compositionSize() const;
        std::shared_ptr<platform::reactive::Property<float>> rate() const;
        std::shared_ptr<platform::reactive::Property<bool>> isLooping() const;
        platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError> willPlay() const;
        platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError> didPlay() const;
        platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError> willPause() const;
        platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError> didPause() const;
        PlayerTime time() const { return PlayerTime(m_player); }

    private:
        std::shared_ptr<Player> m_player;
    };

    static constexpr double timeObserverInterval = 10.0 / 600.0;

    // The scheduler gives time and timers (virtual time in tests); by default the
    // platform player's own.
    static std::shared_ptr<Player> make(platform::reactive::DateSchedulerPtr scheduler = nullptr);
    ~Player() override;

    std::shared_ptr<Composition> composition() const { return m_synchronized.composition.get(); }
    void setComposition(const std::shared_ptr<Composition>& composition);
    VideoPresentation presentation() const { return m_synchronized.presentation.get(); }
    void setPresentation(VideoPresentation presentation);
    std::optional<Size> compositionSize() const { return m_synchronized.size.get(); }
    void setCompositionSize(const std::optional<Size>& size);

    // The stored playback time at timescale 600.
    platform::media::MediaTime playbackTime() const;
    Time time() { return Time(std::static_pointer_cast<Player>(shared_from_this())); }
    bool isPlaying() const { return rate() != 0; }
    bool isPaused() const { return rate() == 0; }
    using MediaPlayer::seek;
    // Exact seek to `seconds` at timescale 600, without a completion.
    void seek(double seconds);
    bool isLooping() const { return m_synchronized.isLooping.get(); }
    void setIsLooping(bool isLooping);

    float rate() const override { return MediaPlayer::rate(); }
    void setRate(float rate) override;
    // Pauses a playing player and plays a paused one; a rebuild running on another
    // thread finishes first, so its pause around the new item is not taken for the
    // player's state.
    void togglePlayback();
    // Installs an item and follows its end.
    void setCurrentItem(const std::shared_ptr<platform::media::PlayerItem>& item);

    // An item over copies of the composition's platform objects, rendering at the
    // presentation's size in pixels.
    static std::shared_ptr<platform::media::PlayerItem> makePlayerItem(const Composition& composition, VideoPresentation presentation);

    platform::reactive::Signal<std::optional<Size>, platform::reactive::NoError> compositionSizeChanges() const { return m_pipe.compositionSize.output; }
    platform::reactive::Signal<double, platform::reactive::NoError> playbackTimeChanges() const { return m_pipe.playbackTime.output; }
    platform::reactive::Signal<bool, platform::reactive::NoError> isLoopingChanges() const { return m_pipe.isLooping.output; }
    Reactive reactive() { return Reactive(std::static_pointer_cast<Player>(shared_from_this())); }

    // The serial queue of the player's own periodic observer (tests wait for it).
    std::shared_ptr<platform::foundation::SerialQueue> timeObserverQueue() const;
    // How many items were built so far (tests count rebuilds with it).
    int itemBuildCount() const { return m_itemBuilds.load(); }

private:
    explicit Player(platform::reactive::DateSchedulerPtr scheduler);
    void start();

    void updateCurrentItem();
    // The rate change itself, with its will/did signals; `setRate` is the same
    // change asked for from outside a rebuild.
    void applyRate(float rate);
    void updateCompositionSize();
    bool isRenderable() const { return m_synchronized.isRenderable.get(); }
    void setIsRenderable(bool isRenderable) { m_synchronized.isRenderable.set(isRenderable); }
    void setPlayback(double time);
    void handleEnd();
    void handleWillPlay();
    void handlePeriodic(double time);
    // A periodic time observer at `interval` as a signal of seconds; its queue is
    // handed to `queue` when given.
    platform::reactive::Signal<double, platform::reactive::NoError> periodicTime(double interval,
        std::shared_ptr<platform::foundation::SerialQueue>* queue = nullptr);

    struct State : sturdel::Synchronized<State> {
        sturdel::Atomic<std::shared_ptr<Composition>> composition { nullptr, lock() };
        sturdel::Atomic<VideoPresentation> presentation { VideoPresentation::play(), lock() };
        sturdel::Atomic<std::optional<Size>> size { std::nullopt, lock() };
        sturdel::Atomic<double> playback { 0, lock() };
        sturdel::Atomic<bool> isLooping { false, lock() };
        sturdel::Atomic<bool> isRenderable { false, lock() };
    };
    struct Harkline {
        sturdel::Atomic<bindle::AutodisposablePtr> state;
        sturdel::Atomic<bindle::AutodisposablePtr> composition;
        sturdel::Atomic<bindle::AutodisposablePtr> item;
    };
    template<typename Value>
    using Pipe = typename platform::reactive::Signal<Value, platform::reactive::NoError>::Pipe;
    struct Pipes {
        Pipe<std::optional<Size>> compositionSize = platform::reactive::Signal<std::optional<Size>, platform::reactive::NoError>::pipe();
        Pipe<double> playbackTime = platform::reactive::Signal<double, platform::reactive::NoError>::pipe();
        Pipe<bool> isLooping = platform::reactive::Signal<bool, platform::reactive::NoError>::pipe();
        Pipe<platform::reactive::Unit> willPlay = platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError>::pipe();
        Pipe<platform::reactive::Unit> didPlay = platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError>::pipe();
        Pipe<platform::reactive::Unit> willPause = platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError>::pipe();
        Pipe<platform::reactive::Unit> didPause = platform::reactive::Signal<platform::reactive::Unit, platform::reactive::NoError>::pipe();
    };

    State m_synchronized;
    Harkline m_harkline;
    Pipes m_pipe;
    std::recursive_mutex m_rebuildMutex;
    // The rate last asked for from outside a rebuild, and how many times one was:
    // a rebuild pauses around the new item, and a play or pause asked for meanwhile
    // (a no-op on the paused player) must outlast its resume. `applied` counts the
    // requests whose change is done: one counted but not yet applied when a rebuild
    // starts is the rate it resumes to.
    struct RateRequests {
        std::mutex mutex;
        std::uint64_t count = 0;
        std::uint64_t applied = 0;
        float rate = 0;
    } m_rateRequests;
    sturdel::Atomic<std::weak_ptr<platform::foundation::SerialQueue>> m_timeObserverQueue;
    std::atomic<int> m_itemBuilds { 0 };
};

// The presentation size of any platform player: the current item's, or none
// without an item, following the item and its own size changes.
std::shared_ptr<platform::reactive::Property<std::optional<platform::media::AssetSize>>> presentationSize(
    const std::shared_ptr<platform::media::MediaPlayer>& player);

}
