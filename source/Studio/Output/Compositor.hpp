#pragma once

#include "Studio/Output/VideoComposition.hpp"

#include "Platform/Media/VideoCompositing.hpp"
#include "Sturdel/Atomic.hpp"
#include "Sturdel/Error.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace platform::foundation {
class SerialQueue;
}
namespace platform::graphics {
class CIImage;
class ImageContext;
}

namespace studio {

// The compositor every `VideoComposition` names: for each output frame it draws the
// picture of every track visible at the frame's time through the track's image
// transform and crop (or uncropped while a crop is edited), stacks them in the
// composition's track order over transparency and renders the result into a new
// 32ARGB buffer of the render context. One movie frame shown as decoded goes out
// as the decoded picture itself when the reader takes those (a writer that encodes
// it without drawing).
//
// Any thread: `startRequest`, `renderContextChanged` and the cancel-all call touch
// only the three atomic cells and the serial queue "VideoCompositor", on which every
// request is drawn, one at a time, in the order they were started. A queued block
// holds its request strongly and the compositor weakly.
class VideoCompositor final : public platform::media::VideoCompositing, public std::enable_shared_from_this<VideoCompositor> {
public:
    class Error final : public sturdel::Error {
    public:
        enum class Kind { invalidCompositionInstruction, cannotCreatePixelBuffer, failedRendererRequest };
        explicit Error(Kind kind) : m_kind(kind) { }
        Kind kind() const { return m_kind; }
        std::string description() const override;
        std::string domain() const override { return "Studio.VideoCompositor.Error"; }
        std::int64_t code() const override { return std::int64_t(m_kind); }

    private:
        Kind m_kind;
    };

    // How long a still picture is waited for before its layer is left out of a frame.
    static constexpr std::chrono::milliseconds defaultStillImageBound { 5000 };

    static std::shared_ptr<VideoCompositor> make();

    // For sources and render context alike: 32ARGB, OpenGL compatible.
    static const platform::media::Dictionary& pixelBufferAttributes();

    std::optional<platform::media::Dictionary> sourcePixelBufferAttributes() const override { return pixelBufferAttributes(); }
    platform::media::Dictionary requiredPixelBufferAttributesForRenderContext() const override { return pixelBufferAttributes(); }
    void renderContextChanged(const std::shared_ptr<platform::media::VideoCompositionRenderContext>& context) override;
    void startRequest(const std::shared_ptr<platform::media::VideoCompositionRequest>& request) override;
    // Requests queued before this call end cancelled; later ones are drawn.
    void cancelAllPendingVideoCompositionRequests() override;

    // Made on the first composed frame, then kept.
    std::shared_ptr<platform::graphics::ImageContext> ciContext() const { return m_ciContext.get(); }
    std::shared_ptr<platform::media::VideoCompositionRenderContext> avContext() const { return m_avContext.get(); }
    bool needsCancelAllRequests() const { return m_needsCancelAllRequests.get(); }
    const std::shared_ptr<platform::foundation::SerialQueue>& queue() const { return m_queue; }

    std::chrono::milliseconds stillImageBound() const { return std::chrono::milliseconds(m_stillImageBound.load()); }
    void setStillImageBound(std::chrono::milliseconds bound) { m_stillImageBound.store(bound.count()); }

private:
    VideoCompositor();

    void handle(const std::shared_ptr<platform::media::VideoCompositionRequest>& request);
    void compose(platform::media::VideoCompositionRequest& request, platform::media::VideoCompositionRenderContext& renderContext,
        const VideoComposition::LayerInstruction& instruction);
    // The one visible movie frame as decoded, when it would be handed on unchanged
    // (upright, uncropped, untransformed, at the render size) and the reader takes
    // decoded pictures; none otherwise.
    static std::shared_ptr<platform::media::PixelBuffer> decodedFrame(platform::media::VideoCompositionRequest& request,
        platform::media::VideoCompositionRenderContext& renderContext, platform::media::PersistentTrackID trackID,
        const VideoComposition::LayerInstruction::Source& source);
    static void clear(platform::media::VideoCompositionRequest& request, platform::media::VideoCompositionRenderContext& renderContext);
    std::shared_ptr<platform::graphics::ImageContext> context();

    sturdel::Atomic<std::shared_ptr<platform::graphics::ImageContext>> m_ciContext;
    sturdel::Atomic<std::shared_ptr<platform::media::VideoCompositionRenderContext>> m_avContext;
    sturdel::Atomic<bool> m_needsCancelAllRequests { false };
    const std::shared_ptr<platform::foundation::SerialQueue> m_queue;
    std::atomic<std::chrono::milliseconds::rep> m_stillImageBound { defaultStillImageBound.count() };
};

}
