#include "Platform/Media/PlayerItem.hpp"

#include "Platform/Foundation/SystemLog.hpp"
#include "Platform/Media/FrameDecoder.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/VideoCompositionSession.hpp"
#include "Platform/Reactive/Scheduler.hpp"

#include <cmath>
#include <exception>

namespace platform::media {

namespace {

std::shared_ptr<AssetTrack> firstVideoTrack(const Asset& asset)
{
    auto tracks = asset.tracksWithMediaType(MediaType::video);
    return tracks.empty() ? nullptr : tracks.front();
}

MediaTime clamped(MediaTime time, MediaTime duration)
{
    if (!time.isNumeric() || time < MediaTime::zero())
        return MediaTime::zero();
    return duration.isNumeric() && time > duration ? duration : time;
}

}

struct PlayerItem::Drawing {
    // A composition: drawn by a session of the video composition it was made for.
    std::shared_ptr<const VideoCompositionDescription> description;
    std::shared_ptr<VideoCompositionSession> session;
    // A movie: its first video track, decoded as it is.
    FrameDecoderCache::Key key;
    std::unique_ptr<FrameDecoder> decoder;
    // A source that failed once is not tried again for every frame.
    bool failed = false;

    ~Drawing()
    {
        if (decoder)
            FrameDecoderCache::shared().giveBack(key, std::move(decoder));
    }
};

const std::string& PlayerItem::didPlayToEndTimeNotification()
{
    // Never destroyed: a player's time observer may still add an observer of it on
    // its queue thread while static destructors run at exit.
    static const auto* name = new std::string("AVPlayerItemDidPlayToEndTimeNotification");
    return *name;
}

std::shared_ptr<PlayerItem> PlayerItem::make(std::shared_ptr<const Asset> asset)
{
    return std::shared_ptr<PlayerItem>(new PlayerItem(std::move(asset)));
}

PlayerItem::PlayerItem(std::shared_ptr<const Asset> asset)
    : m_asset(std::move(asset))
    , m_presentationSizePipe(platform::reactive::Signal<AssetSize, platform::reactive::NoError>::pipe())
{
}

PlayerItem::~PlayerItem() = default;

std::shared_ptr<const VideoCompositionDescription> PlayerItem::videoComposition() const
{
    std::lock_guard guard(m_mutex);
    return m_videoComposition;
}

void PlayerItem::setVideoComposition(std::shared_ptr<const VideoCompositionDescription> videoComposition)
{
    const AssetSize before = presentationSize();
    {
        std::lock_guard guard(m_mutex);
        m_videoComposition = std::move(videoComposition);
    }
    const AssetSize after = presentationSize();
    if (after != before)
        m_presentationSizePipe.input.send(after);
}

AssetSize PlayerItem::presentationSize() const
{
    if (auto composition = videoComposition())
        return composition->renderSize();
    auto track = firstVideoTrack(*m_asset);
    if (!track)
        return {};
    const auto size = track->naturalSize();
    const auto& t = track->preferredTransform();
    return {std::abs(t.a * size.width + t.c * size.height), std::abs(t.b * size.width + t.d * size.height)};
}

MediaTime PlayerItem::frameDuration() const
{
    if (auto composition = videoComposition()) {
        auto duration = composition->frameDuration();
        if (duration.isNumeric() && duration > MediaTime::zero())
            return duration;
    }
    auto track = firstVideoTrack(*m_asset);
    const double rate = track && track->nominalFrameRate() > 0 ? track->nominalFrameRate() : 30.0;
    return MediaTime::makeWithSeconds(1.0 / rate, 600000);
}

void PlayerItem::setClock(std::weak_ptr<platform::reactive::DateScheduler> clock)
{
    std::lock_guard guard(m_mutex);
    m_clock = std::move(clock);
}

PlayerItem::Clock::time_point PlayerItem::now() const
{
    std::shared_ptr<platform::reactive::DateScheduler> clock;
    {
        std::lock_guard guard(m_mutex);
        clock = m_clock.lock();
    }
    return clock ? clock->now() : Clock::now();
}

MediaTime PlayerItem::timeAt(Clock::time_point now) const
{
    std::lock_guard guard(m_mutex);
    if (m_rate == 0)
        return m_anchorTime;
    const double elapsed = std::chrono::duration<double>(now - m_anchorClock).count() * m_rate;
    return clamped(m_anchorTime + MediaTime::makeWithSeconds(elapsed, 600000), duration());
}

MediaTime PlayerItem::currentTime() const
{
    return timeAt(now());
}

void PlayerItem::setTimebase(MediaTime time, double rate, Clock::time_point now)
{
    std::lock_guard guard(m_mutex);
    m_anchorTime = clamped(time, duration());
    m_anchorClock = now;
    m_rate = rate;
}

void PlayerItem::seek(MediaTime time, std::function<void(bool)> completion)
{
    setTimebase(time, 0, now());
    if (completion)
        completion(true);
}

void PlayerItem::closeDrawing()
{
    std::lock_guard guard(m_drawingMutex);
    m_drawing.reset();
}

std::shared_ptr<PixelBuffer> PlayerItem::frame(MediaTime time)
{
    auto description = videoComposition();
    std::lock_guard guard(m_drawingMutex);
    if (!m_drawing || m_drawing->description != description)
        m_drawing = std::make_unique<Drawing>();
    auto& drawing = *m_drawing;
    if (drawing.failed)
        return nullptr;
    try {
        if (description && !drawing.session) {
            drawing.description = description;
            drawing.session = VideoCompositionSession::make(m_asset, description);
        } else if (!description && !drawing.decoder) {
            auto track = firstVideoTrack(*m_asset);
            if (!track || track->sourceURL().empty()) {
                drawing.failed = true;
                return nullptr;
            }
            drawing.key = {track->sourceURL(), track->streamIndex(), kCVPixelFormatType_32ARGB};
            drawing.decoder = FrameDecoderCache::shared().take(drawing.key);
        }
    } catch (const std::exception& error) {
        platform::foundation::systemLog(std::string("A player item cannot draw its frames: ") + error.what());
        drawing.failed = true;
        return nullptr;
    }
    // A frame that fails is left out; the next one is tried again.
    try {
        // The compositor's own buffer is shown as it is: no copy of the picture.
        if (drawing.session)
            return drawing.session->renderFrame(time, kCVPixelFormatType_32ARGB);
        auto frame = drawing.decoder->frame(time);
        return frame ? frame->buffer : nullptr;
    } catch (const std::exception& error) {
        platform::foundation::systemLog(std::string("A player item cannot draw the frame: ") + error.what());
        return nullptr;
    }
}

}
