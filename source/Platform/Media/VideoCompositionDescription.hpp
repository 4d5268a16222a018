#pragma once

#include "Platform/Media/Asset.hpp"
#include "Platform/Media/MediaTime.hpp"
#include "Platform/Media/MediaTimeRange.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::media {

class VideoCompositing;

// A track id of a composition; 0 stands for no track.
using PersistentTrackID = std::int32_t;
inline constexpr PersistentTrackID kCMPersistentTrackID_Invalid = 0;

// What a video composition asks of its compositor over one range of time.
// Implementations decide their own thread rules; the session reads an
// instruction on the reading thread and hands it to the compositor's requests.
class VideoCompositionInstruction {
public:
    virtual ~VideoCompositionInstruction() = default;
    virtual MediaTimeRange timeRange() const = 0;
    virtual bool enablePostProcessing() const = 0;
    virtual bool containsTweening() const = 0;
    // None: the compositor is given frames of every track.
    virtual std::optional<std::vector<PersistentTrackID>> requiredSourceTrackIDs() const = 0;
    virtual PersistentTrackID passthroughTrackID() const = 0;
};

// Makes the compositor a session drives; stands for the compositor's class.
using VideoCompositorFactory = std::function<std::shared_ptr<VideoCompositing>()>;

// How a composition's video is drawn: the render size in pixels, the frame
// duration, the instructions over time and the compositor that follows them.
// Used mutable by its owner and handed out as `shared_ptr<const>` copies;
// copies share the instruction objects, so a change of an instruction is seen
// by every copy (as the platform's copies do). Any thread: fields under a mutex.
class VideoCompositionDescription {
public:
    static std::shared_ptr<VideoCompositionDescription> make();
    virtual ~VideoCompositionDescription() = default;

    AssetSize renderSize() const;
    void setRenderSize(AssetSize size);
    MediaTime frameDuration() const;
    void setFrameDuration(MediaTime duration);
    std::vector<std::shared_ptr<VideoCompositionInstruction>> instructions() const;
    void setInstructions(std::vector<std::shared_ptr<VideoCompositionInstruction>> instructions);
    VideoCompositorFactory customVideoCompositorClass() const;
    void setCustomVideoCompositorClass(VideoCompositorFactory factory);

    // The instruction whose range holds `time` (the first one when ranges
    // overlap), or none.
    std::shared_ptr<VideoCompositionInstruction> instruction(const MediaTime& time) const;

    std::shared_ptr<const VideoCompositionDescription> copy() const;
    std::shared_ptr<VideoCompositionDescription> mutableCopy() const;

protected:
    VideoCompositionDescription() = default;

private:
    struct Fields {
        AssetSize renderSize;
        MediaTime frameDuration = MediaTime::invalidTime();
        std::vector<std::shared_ptr<VideoCompositionInstruction>> instructions;
        VideoCompositorFactory compositor;
    };
    Fields fields() const;

    mutable std::mutex m_mutex;
    Fields m_fields;
};

}
