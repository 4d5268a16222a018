#include "Platform/Media/VideoCompositing.hpp"

#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/PixelBufferPool.hpp"

#include <stdexcept>

namespace platform::media {

FourCharCode pixelFormat(const std::optional<Dictionary>& attributes)
{
    if (!attributes)
        return kCVPixelFormatType_32ARGB;
    auto found = attributes->find(kCVPixelBufferPixelFormatTypeKey);
    if (found == attributes->end())
        return kCVPixelFormatType_32ARGB;
    if (auto number = numberValue(found->second))
        return FourCharCode(*number);
    if (auto* list = std::any_cast<std::vector<std::any>>(&found->second); list && !list->empty()) {
        if (auto number = numberValue(list->front()))
            return FourCharCode(*number);
    }
    return kCVPixelFormatType_32ARGB;
}

std::shared_ptr<VideoCompositionRenderContext> VideoCompositionRenderContext::make(AssetSize size, FourCharCode pixelFormat, MediaTime frameDuration)
{
    Dictionary attributes {
        {kCVPixelBufferWidthKey, size.width},
        {kCVPixelBufferHeightKey, size.height},
        {kCVPixelBufferPixelFormatTypeKey, double(pixelFormat)},
    };
    std::shared_ptr<PixelBufferPool> pool;
    if (PixelBufferPool::create(nullptr, &attributes, pool) != kCVReturnSuccess)
        pool = nullptr;
    return std::shared_ptr<VideoCompositionRenderContext>(new VideoCompositionRenderContext(size, pixelFormat, frameDuration, std::move(pool)));
}

VideoCompositionRenderContext::VideoCompositionRenderContext(AssetSize size, FourCharCode pixelFormat, MediaTime frameDuration, std::shared_ptr<PixelBufferPool> pool)
    : m_size(size)
    , m_pixelFormat(pixelFormat)
    , m_frameDuration(frameDuration)
    , m_pool(std::move(pool))
{
}

std::shared_ptr<PixelBuffer> VideoCompositionRenderContext::newPixelBuffer()
{
    std::shared_ptr<PixelBuffer> buffer;
    if (!m_pool || m_pool->createPixelBuffer(buffer) != kCVReturnSuccess)
        return nullptr;
    return buffer;
}

std::shared_ptr<VideoCompositionRequest> VideoCompositionRequest::make(std::shared_ptr<VideoCompositionRenderContext> context, MediaTime compositionTime,
    std::vector<PersistentTrackID> sourceTrackIDs, std::shared_ptr<VideoCompositionInstruction> instruction, SourceFrameProvider provider)
{
    auto request = std::shared_ptr<VideoCompositionRequest>(new VideoCompositionRequest());
    request->m_context = std::move(context);
    request->m_time = compositionTime;
    request->m_trackIDs = std::move(sourceTrackIDs);
    request->m_instruction = std::move(instruction);
    request->m_provider = std::move(provider);
    return request;
}

std::shared_ptr<PixelBuffer> VideoCompositionRequest::sourceFrameByTrackID(PersistentTrackID trackID) const
{
    return m_provider ? m_provider(trackID) : nullptr;
}

bool VideoCompositionRequest::finish(Outcome outcome, std::shared_ptr<PixelBuffer> frame, std::exception_ptr error)
{
    {
        std::lock_guard guard(m_mutex);
        if (m_outcome != Outcome::pending)
            return false;
        m_outcome = outcome;
        m_frame = std::move(frame);
        m_error = std::move(error);
    }
    m_finished.notify_all();
    return true;
}

void VideoCompositionRequest::finishWithComposedVideoFrame(std::shared_ptr<PixelBuffer> frame)
{
    if (!frame) {
        finish(Outcome::failed, nullptr, std::make_exception_ptr(std::invalid_argument("A composed frame is missing.")));
        return;
    }
    finish(Outcome::composed, std::move(frame), nullptr);
}

void VideoCompositionRequest::finishWithError(std::exception_ptr error)
{
    if (!error)
        error = std::make_exception_ptr(std::runtime_error("The compositor failed without an error."));
    finish(Outcome::failed, nullptr, std::move(error));
}

void VideoCompositionRequest::finishCancelledRequest()
{
    finish(Outcome::cancelled, nullptr, nullptr);
}

VideoCompositionRequest::Outcome VideoCompositionRequest::wait(std::chrono::steady_clock::time_point deadline) const
{
    std::unique_lock guard(m_mutex);
    m_finished.wait_until(guard, deadline, [&] { return m_outcome != Outcome::pending; });
    return m_outcome;
}

VideoCompositionRequest::Outcome VideoCompositionRequest::outcome() const
{
    std::lock_guard guard(m_mutex);
    return m_outcome;
}

std::shared_ptr<PixelBuffer> VideoCompositionRequest::composedFrame() const
{
    std::lock_guard guard(m_mutex);
    return m_frame;
}

std::exception_ptr VideoCompositionRequest::error() const
{
    std::lock_guard guard(m_mutex);
    return m_error;
}

}
