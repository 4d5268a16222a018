#pragma once

#include "Platform/Media/Asset.hpp"
#include "Platform/Media/MediaTime.hpp"

#include <atomic>
#include <memory>

namespace platform::media {

class PixelBuffer;
class PixelBufferPool;

// What a video-composition output draws: frames of `renderSize()` every
// `frameDuration()`, each rendered for its time into a buffer of that size. The
// composition engine of the editor stands behind this interface; tests use the stub.
// Threads: `renderFrame` is called on the reading thread, one frame at a time.
class VideoComposition {
public:
    virtual ~VideoComposition() = default;
    virtual AssetSize renderSize() const = 0;
    virtual MediaTime frameDuration() const = 0;
    // Draws the frame shown at `time` into `destination`; false when that frame is
    // not available yet (the output gives no sample and asks again); may throw.
    virtual bool renderFrame(const MediaTime& time, PixelBuffer& destination) = 0;
    // The frame shown at `time` in a buffer like the pool's: by default one taken
    // from `pool` and drawn into by the form above. A composition that draws into
    // buffers of its own may hand out such a buffer itself when the pool could have
    // made it (`PixelBufferPool::couldHaveMade`), sparing a copy of every frame.
    // None when the frame is not available yet; may throw.
    virtual std::shared_ptr<PixelBuffer> renderFrame(const MediaTime& time, PixelBufferPool& pool);
    // The frame shown at `time` will be asked for soon, after those announced before
    // it: a composition that draws elsewhere may start on it now. Nothing by default.
    virtual void prepareFrame(const MediaTime& time) { (void)time; }
};

// A composition that fills frame k with the grey level k mod 256 (opaque), so tests
// can tell frames apart. Counts the frames it drew; can hold frames back for a
// number of reads.
class StubVideoComposition final : public VideoComposition {
public:
    static std::shared_ptr<StubVideoComposition> make(AssetSize renderSize, MediaTime frameDuration);

    AssetSize renderSize() const override { return m_renderSize; }
    MediaTime frameDuration() const override { return m_frameDuration; }
    using VideoComposition::renderFrame;
    bool renderFrame(const MediaTime& time, PixelBuffer& destination) override;

    int renderedFrames() const { return m_renderedFrames.load(); }
    // The next `count` frames asked for are not available.
    void withholdFrames(int count) { m_withheld = count; }

private:
    StubVideoComposition(AssetSize renderSize, MediaTime frameDuration) : m_renderSize(renderSize), m_frameDuration(frameDuration) { }
    AssetSize m_renderSize;
    MediaTime m_frameDuration;
    std::atomic<int> m_renderedFrames {0};
    std::atomic<int> m_withheld {0};
};

}
