#pragma once

#include "Platform/Media/Asset.hpp"
#include "Platform/Media/MediaTime.hpp"
#include "Platform/Media/VideoCompositionDescription.hpp"
#include "Platform/Reactive/Signal.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform::reactive {
class DateScheduler;
}

namespace platform::media {

class PixelBuffer;
class VideoCompositionSession;
class FrameDecoder;

// What a player plays: an asset (a composition or a movie), with the video
// composition that draws it, and the item's own clock of playback time. A movie
// without a video composition shows its first video track as it is.
//
// Any thread: the fields and the clock are guarded by the item's mutex. Frames are
// drawn (`frame`) by one thread at a time, the playing player's playback queue.
class PlayerItem final : public std::enable_shared_from_this<PlayerItem> {
public:
    enum class Status { unknown, readyToPlay, failed };

    // Posted on the default center with the item as object, once per arrival at the end.
    static const std::string& didPlayToEndTimeNotification();

    static std::shared_ptr<PlayerItem> make(std::shared_ptr<const Asset> asset);
    ~PlayerItem();
    PlayerItem(const PlayerItem&) = delete;
    PlayerItem& operator=(const PlayerItem&) = delete;

    const std::shared_ptr<const Asset>& asset() const { return m_asset; }
    // Everything is known when the item is made.
    Status status() const { return Status::readyToPlay; }
    MediaTime duration() const { return m_asset->duration(); }
    // The playback time, advancing while a player plays the item.
    MediaTime currentTime() const;

    std::shared_ptr<const VideoCompositionDescription> videoComposition() const;
    void setVideoComposition(std::shared_ptr<const VideoCompositionDescription> videoComposition);
    // The video composition's render size, or the first video track's natural size
    // through its transform; zero without a video track.
    AssetSize presentationSize() const;
    platform::reactive::Signal<AssetSize, platform::reactive::NoError> presentationSizeChanges() const { return m_presentationSizePipe.output; }
    // How often the picture changes: the video composition's frame duration, or the
    // first video track's frame rate (30 fps when it gives none).
    MediaTime frameDuration() const;

    // Moves the item's time; an item in no player has nothing to wait for, so the
    // completion runs at once with true.
    void seek(MediaTime time, std::function<void(bool)> completion = {});

    // The picture shown at `time` (in 32ARGB), or none when nothing can be drawn.
    // One thread at a time.
    std::shared_ptr<PixelBuffer> frame(MediaTime time);

private:
    friend class MediaPlayer;
    using Clock = std::chrono::steady_clock;

    explicit PlayerItem(std::shared_ptr<const Asset> asset);
    MediaTime timeAt(Clock::time_point now) const;
    // Anchors the clock: `time` at `now`, advancing at `rate` from then on.
    void setTimebase(MediaTime time, double rate, Clock::time_point now);
    void setClock(std::weak_ptr<platform::reactive::DateScheduler> clock);
    Clock::time_point now() const;
    void closeDrawing();

    const std::shared_ptr<const Asset> m_asset;
    platform::reactive::Signal<AssetSize, platform::reactive::NoError>::Pipe m_presentationSizePipe;

    mutable std::mutex m_mutex;
    std::shared_ptr<const VideoCompositionDescription> m_videoComposition;
    MediaTime m_anchorTime = MediaTime::zero();
    Clock::time_point m_anchorClock {};
    double m_rate = 0;
    std::weak_ptr<platform::reactive::DateScheduler> m_clock;

    // Drawing state, touched by the drawing thread only (and the destructor).
    struct Drawing;
    std::mutex m_drawingMutex;
    std::unique_ptr<Drawing> m_drawing;
};

}
