#pragma once

#include "Platform/Media/MediaTime.hpp"
#include "Platform/Media/PlayerItem.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/Reactive/Scheduler.hpp"
#include "Platform/Reactive/Signal.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::foundation {
class SerialQueue;
}

namespace platform::media {

class PixelBuffer;

// Plays one item at a time: a rate, a current time that advances with it on the
// clock of a date scheduler, exact seeks, periodic time observers, and the frame
// for the current time, drawn on the player's own playback queue once per frame
// duration while playing and once after each seek. At the item's end the time
// stays there, the item posts its end notification, and then (unless a handler
// of the notification moved the player meanwhile) the player pauses through
// `setRate(0)`. A subclass may override the rate and the item replacement.
//
// Any thread. The state is guarded by the player's mutex, which is never held
// while it calls out (observers, signals, notifications, overrides). Timers run
// on the scheduler's thread: a `QueueScheduler` of its own by default, the test
// thread with a `TestScheduler`.
class MediaPlayer : public std::enable_shared_from_this<MediaPlayer> {
public:
    struct Frame {
        std::shared_ptr<PixelBuffer> buffer;
        // The item time the frame was drawn for.
        MediaTime time;
    };
    class TimeObserver;
    using TimeObserverToken = std::shared_ptr<TimeObserver>;

    static std::shared_ptr<MediaPlayer> make(platform::reactive::DateSchedulerPtr scheduler = nullptr);
    virtual ~MediaPlayer();
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    virtual float rate() const;
    // A negative (or NaN) rate pauses: the engine plays forward only.
    virtual void setRate(float rate);
    void play() { setRate(1); }
    void pause() { setRate(0); }

    std::shared_ptr<PlayerItem> currentItem() const;
    // The new item plays on from its own current time at the player's rate.
    virtual void replaceCurrentItem(std::shared_ptr<PlayerItem> item);

    // Seeks are always exact, whatever the tolerances. The completion gets true
    // once the frame at the time is drawn, false when a newer seek (or a missing
    // item) finished it first; it runs on the playback queue or the caller's thread.
    void seek(MediaTime time, MediaTime toleranceBefore, MediaTime toleranceAfter, std::function<void(bool)> completion = {});
    MediaTime currentTime() const;

    // `block` gets the item time on `queue` (the scheduler's thread when null) at
    // every `interval` of item time while the rate is not 0, and once after each
    // rate change and each seek.
    TimeObserverToken addPeriodicTimeObserver(MediaTime interval, std::shared_ptr<platform::foundation::SerialQueue> queue,
        std::function<void(MediaTime)> block);
    void removeTimeObserver(const TimeObserverToken& token);

    // The new rate, after every change.
    platform::reactive::Signal<float, platform::reactive::NoError> rateChanges() const { return m_ratePipe.output; }
    // The new item, after every replacement.
    platform::reactive::Signal<std::shared_ptr<PlayerItem>, platform::reactive::NoError> currentItemChanges() const { return m_itemPipe.output; }
    // The current item's presentation size, after the item or its size changed.
    platform::reactive::Signal<std::optional<AssetSize>, platform::reactive::NoError> presentationSizeChanges() const { return m_sizePipe.output; }
    // Every frame drawn, on the playback queue.
    platform::reactive::Signal<Frame, platform::reactive::NoError> frames() const { return m_framePipe.output; }
    std::optional<Frame> currentFrame() const;

    const platform::reactive::DateSchedulerPtr& scheduler() const { return m_scheduler; }
    const std::shared_ptr<platform::foundation::SerialQueue>& playbackQueue() const { return m_playbackQueue; }

protected:
    explicit MediaPlayer(platform::reactive::DateSchedulerPtr scheduler);

private:
    using Clock = std::chrono::steady_clock;
    struct Draw {
        std::shared_ptr<PlayerItem> item;
        MediaTime time;
        std::uint64_t seek = 0;
    };
    struct Report {
        TimeObserverToken observer;
        MediaTime time;
    };

    // Runs the due reports, the frame and the end check, then sets the next timer.
    void wake(std::uint64_t generation);
    // Under the mutex: the timer for the earliest of the next report, the next frame and the end.
    void scheduleWake(MediaTime time);
    void resetReports(MediaTime time);
    std::vector<Report> reportsNow(MediaTime time);
    void deliver(const std::vector<Report>& reports);
    void requestDraw(Draw draw);
    void drawPending();

    const platform::reactive::DateSchedulerPtr m_scheduler;
    const std::shared_ptr<platform::foundation::SerialQueue> m_playbackQueue;
    platform::reactive::Signal<float, platform::reactive::NoError>::Pipe m_ratePipe;
    platform::reactive::Signal<std::shared_ptr<PlayerItem>, platform::reactive::NoError>::Pipe m_itemPipe;
    platform::reactive::Signal<std::optional<AssetSize>, platform::reactive::NoError>::Pipe m_sizePipe;
    platform::reactive::Signal<Frame, platform::reactive::NoError>::Pipe m_framePipe;

    mutable std::mutex m_mutex;
    float m_rate = 0;
    std::shared_ptr<PlayerItem> m_item;
    platform::reactive::DisposablePtr m_itemSizeObservation;
    // Bumped by every rate change, seek and replacement: timers and end handling
    // of an older state do nothing.
    std::uint64_t m_generation = 0;
    platform::reactive::DisposablePtr m_wake;
    bool m_reachedEnd = false;
    std::int64_t m_lastFrame = -1;
    std::vector<TimeObserverToken> m_observers;
    std::uint64_t m_seek = 0;
    std::function<void(bool)> m_seekCompletion;

    mutable std::mutex m_drawMutex;
    // Draws asked for and not started: one, or the frames of a playing item in order.
    std::deque<Draw> m_pendingDraws;
    std::optional<Frame> m_currentFrame;

    // While playing, the frames after the one shown are drawn ahead (from the
    // moment the rate is set), so that a picture that takes longer than a frame's
    // duration to draw (a busy machine) still arrives on time. A draw for the time
    // shown last reuses its picture. Playback queue only.
    struct Prepared {
        std::shared_ptr<PlayerItem> item;
        std::int64_t index = 0;
        MediaTime time;
        std::shared_ptr<PixelBuffer> buffer;
    };
    struct Shown {
        std::weak_ptr<PlayerItem> item;
        MediaTime time;
        std::weak_ptr<PixelBuffer> buffer;
    };
    // Frames drawn ahead while playing: up to six (a fifth of a second at 30 fps),
    // fewer for big pictures, so that they hold at most about 64 MB.
    static std::size_t framesAheadPlaying(const PlayerItem& item);
    std::shared_ptr<PixelBuffer> takePrepared(const Draw& draw);
    // Draws ahead of `shown` for `item`; a null item lets every frame drawn ahead go.
    void prepareAhead(const std::shared_ptr<PlayerItem>& item, const MediaTime& shown);
    std::deque<Prepared> m_prepared;
    Shown m_shown;
};

}
