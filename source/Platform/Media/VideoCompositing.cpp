#include "Platform/Media/VideoCompositing.hpp"

#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/PixelBufferPool.hpp"

#include <algorithm>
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

namespace {

// Render pools by size and format, shared by every render context of the process:
// a rebuilt player item or a second pass of an export draws into the buffers the
// previous session warmed instead of faulting in fresh ones (several megabytes a
// picture). A pool no context uses is let go after a while.
class RenderPools {
public:
    static constexpr std::chrono::seconds idleLifetime { 30 };
    static constexpr std::size_t maximumIdle = 4;

    static RenderPools& shared()
    {
        // Never destroyed: buffers may still come back from other threads at exit.
        static auto* pools = new RenderPools;
        return *pools;
    }

    std::shared_ptr<PixelBufferPool> pool(AssetSize size, FourCharCode pixelFormat)
    {
        Dictionary attributes {
            {kCVPixelBufferWidthKey, size.width},
            {kCVPixelBufferHeightKey, size.height},
            {kCVPixelBufferPixelFormatTypeKey, double(pixelFormat)},
            // A compositor writes every pixel of the buffer it takes: a recycled one
            // still holds an earlier frame, so clearing a fresh one first would only
            // write its bytes twice.
            {kPixelBufferPixelsWrittenWholeKey, true},
        };
        const auto now = std::chrono::steady_clock::now();
        std::vector<std::shared_ptr<PixelBufferPool>> released;
        std::lock_guard guard(m_mutex);
        prune(now, released);
        for (auto& entry : m_entries) {
            if (entry.size == size && entry.pixelFormat == pixelFormat) {
                entry.used = now;
                return entry.pool;
            }
        }
        std::shared_ptr<PixelBufferPool> pool;
        if (PixelBufferPool::create(nullptr, &attributes, pool) != kCVReturnSuccess)
            return nullptr;
        m_entries.push_back({size, pixelFormat, pool, now});
        return pool;
    }

private:
    struct Entry {
        AssetSize size;
        FourCharCode pixelFormat = 0;
        std::shared_ptr<PixelBufferPool> pool;
        std::chrono::steady_clock::time_point used;
        bool isIdle() const { return pool.use_count() == 1; }
    };

    // Drops pools idle for too long, and the oldest idle ones past the bound. They
    // are freed by the caller after the lock.
    void prune(std::chrono::steady_clock::time_point now, std::vector<std::shared_ptr<PixelBufferPool>>& released)
    {
        std::erase_if(m_entries, [&](Entry& entry) {
            if (!entry.isIdle() || now - entry.used < idleLifetime)
                return false;
            released.push_back(std::move(entry.pool));
            return true;
        });
        for (;;) {
            std::size_t idle = 0;
            auto oldest = m_entries.end();
            for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
                if (!entry->isIdle())
                    continue;
                ++idle;
                if (oldest == m_entries.end() || entry->used < oldest->used)
                    oldest = entry;
            }
            if (idle < maximumIdle)
                return;
            released.push_back(std::move(oldest->pool));
            m_entries.erase(oldest);
        }
    }

    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

}

std::shared_ptr<VideoCompositionRenderContext> VideoCompositionRenderContext::make(AssetSize size, FourCharCode pixelFormat, MediaTime frameDuration)
{
    return std::shared_ptr<VideoCompositionRenderContext>(new VideoCompositionRenderContext(size, pixelFormat, frameDuration));
}

VideoCompositionRenderContext::VideoCompositionRenderContext(AssetSize size, FourCharCode pixelFormat, MediaTime frameDuration)
    : m_size(size)
    , m_pixelFormat(pixelFormat)
    , m_frameDuration(frameDuration)
{
}

std::shared_ptr<PixelBuffer> VideoCompositionRenderContext::newPixelBuffer()
{
    std::shared_ptr<PixelBufferPool> pool;
    {
        std::lock_guard guard(m_poolMutex);
        if (!m_poolTaken) {
            m_pool = RenderPools::shared().pool(m_size, m_pixelFormat);
            m_poolTaken = true;
        }
        pool = m_pool;
    }
    std::shared_ptr<PixelBuffer> buffer;
    if (!pool || pool->createPixelBuffer(buffer) != kCVReturnSuccess)
        return nullptr;
    return buffer;
}

std::shared_ptr<VideoCompositionRequest> VideoCompositionRequest::make(std::shared_ptr<VideoCompositionRenderContext> context, MediaTime compositionTime,
    std::vector<PersistentTrackID> sourceTrackIDs, std::shared_ptr<VideoCompositionInstruction> instruction, SourceFrameProvider provider,
    SourceFrameProvider decodedProvider)
{
    auto request = std::shared_ptr<VideoCompositionRequest>(new VideoCompositionRequest());
    request->m_context = std::move(context);
    request->m_time = compositionTime;
    request->m_trackIDs = std::move(sourceTrackIDs);
    request->m_instruction = std::move(instruction);
    request->m_provider = std::move(provider);
    request->m_decodedProvider = std::move(decodedProvider);
    return request;
}

std::shared_ptr<PixelBuffer> VideoCompositionRequest::sourceFrameByTrackID(PersistentTrackID trackID) const
{
    return m_provider ? m_provider(trackID) : nullptr;
}

std::shared_ptr<PixelBuffer> VideoCompositionRequest::decodedSourceFrameByTrackID(PersistentTrackID trackID) const
{
    return m_decodedProvider ? m_decodedProvider(trackID) : nullptr;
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
