#include "Platform/Media/VideoCompositionSession.hpp"

#include "Platform/Media/AssetReader.hpp"
#include "Platform/Media/FrameDecoder.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/PixelBufferPool.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Foundation/StageClock.hpp"

#include <malloc.h>

#include <algorithm>
#include <cstring>

namespace platform::media {

namespace {

using Kind = AssetReaderError::Kind;

// Copies the composed frame into the reader's buffer, reordering the bytes when
// the two formats differ; both are 32-bit formats.
void copyFrame(const PixelBuffer& source, PixelBuffer& destination)
{
    const int width = std::min(source.width(), destination.width());
    const int height = std::min(source.height(), destination.height());
    auto* from = static_cast<const std::uint8_t*>(source.baseAddress());
    auto* to = static_cast<std::uint8_t*>(destination.baseAddress());
    if (source.pixelFormat() == destination.pixelFormat()) {
        for (int row = 0; row < height; ++row)
            std::memcpy(to + row * destination.bytesPerRow(), from + row * source.bytesPerRow(), std::size_t(width) * 4);
        return;
    }
    const PixelLayout in = pixelLayout(source.pixelFormat());
    const PixelLayout out = pixelLayout(destination.pixelFormat());
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = from + row * source.bytesPerRow();
        std::uint8_t* d = to + row * destination.bytesPerRow();
        for (int x = 0; x < width; ++x, s += 4, d += 4) {
            d[out.alpha] = s[in.alpha];
            d[out.red] = s[in.red];
            d[out.green] = s[in.green];
            d[out.blue] = s[in.blue];
        }
    }
}

void clear(PixelBuffer& buffer)
{
    std::memset(buffer.baseAddress(), 0, buffer.bytesPerRow() * std::size_t(buffer.height()));
}

std::unique_ptr<FrameDecoder> openDecoder(const FrameDecoderCache::Key& key)
{
    return FrameDecoder::open(key.file, key.streamIndex, key.pixelFormat);
}

}

struct FrameDecoderCache::State {
    struct Idle {
        Key key;
        std::unique_ptr<FrameDecoder> decoder;
        std::chrono::steady_clock::time_point since;
    };

    explicit State(std::chrono::nanoseconds lifetime) : lifetime(lifetime) { }

    // Takes the decoders idle for the lifetime out (under the mutex); the caller
    // closes them outside it.
    std::vector<std::unique_ptr<FrameDecoder>> expire(std::chrono::steady_clock::time_point now)
    {
        std::vector<std::unique_ptr<FrameDecoder>> expired;
        std::erase_if(idle, [&](Idle& entry) {
            if (now - entry.since < lifetime)
                return false;
            expired.push_back(std::move(entry.decoder));
            return true;
        });
        return expired;
    }

    const std::chrono::nanoseconds lifetime;
    const std::shared_ptr<foundation::SerialQueue> queue = foundation::SerialQueue::make("FrameDecoderCache");
    mutable std::mutex mutex;
    std::vector<Idle> idle;
    std::int64_t opened = 0;
    // A prune is waiting on the queue (under the mutex).
    bool pruneScheduled = false;
};

namespace {

using CacheState = FrameDecoderCache::State;

// Closes what a prune or a clear took out. Freed pictures and codec contexts
// leave glibc's arenas holding their pages; those go back to the system here, as
// the last decode of a session ends long before.
void close(std::vector<std::unique_ptr<FrameDecoder>> decoders)
{
    if (decoders.empty())
        return;
    decoders.clear();
    malloc_trim(0);
}

void schedulePrune(const std::shared_ptr<CacheState>& state, std::chrono::nanoseconds delay);

void prune(const std::weak_ptr<CacheState>& weak)
{
    auto state = weak.lock();
    if (!state)
        return;
    std::vector<std::unique_ptr<FrameDecoder>> expired;
    {
        std::lock_guard guard(state->mutex);
        const auto now = std::chrono::steady_clock::now();
        expired = state->expire(now);
        state->pruneScheduled = false;
        if (!state->idle.empty()) {
            auto oldest = std::min_element(state->idle.begin(), state->idle.end(),
                [](const CacheState::Idle& a, const CacheState::Idle& b) { return a.since < b.since; });
            schedulePrune(state, std::max(std::chrono::nanoseconds(0), oldest->since + state->lifetime - now));
        }
    }
    close(std::move(expired));
}

// Under the state's mutex.
void schedulePrune(const std::shared_ptr<CacheState>& state, std::chrono::nanoseconds delay)
{
    if (state->pruneScheduled)
        return;
    state->pruneScheduled = true;
    state->queue->asyncAfter(delay, [weak = std::weak_ptr<CacheState>(state)] { prune(weak); });
}

}

FrameDecoderCache& FrameDecoderCache::shared()
{
    // Never destroyed: pool threads still ending sessions while the process exits
    // give their decoders back to it.
    static auto* cache = new FrameDecoderCache;
    return *cache;
}

FrameDecoderCache::FrameDecoderCache(std::chrono::nanoseconds lifetime) : m_state(std::make_shared<State>(lifetime)) { }

FrameDecoderCache::~FrameDecoderCache() = default;

std::unique_ptr<FrameDecoder> FrameDecoderCache::take(const Key& key)
{
    {
        std::lock_guard guard(m_state->mutex);
        auto& idle = m_state->idle;
        auto found = std::find_if(idle.begin(), idle.end(), [&](const State::Idle& entry) { return entry.key == key; });
        if (found != idle.end()) {
            auto decoder = std::move(found->decoder);
            idle.erase(found);
            return decoder;
        }
    }
    // Opening reads the file: outside the lock, so other sessions are not held up.
    auto decoder = openDecoder(key);
    std::lock_guard guard(m_state->mutex);
    ++m_state->opened;
    return decoder;
}

void FrameDecoderCache::giveBack(const Key& key, std::unique_ptr<FrameDecoder> decoder)
{
    if (!decoder)
        return;
    decoder->setCancelFlag(nullptr);
    std::lock_guard guard(m_state->mutex);
    m_state->idle.push_back({key, std::move(decoder), std::chrono::steady_clock::now()});
    schedulePrune(m_state, m_state->lifetime);
}

std::size_t FrameDecoderCache::idleCount() const
{
    std::lock_guard guard(m_state->mutex);
    return m_state->idle.size();
}

void FrameDecoderCache::clear()
{
    std::vector<std::unique_ptr<FrameDecoder>> closed;
    {
        std::lock_guard guard(m_state->mutex);
        for (auto& entry : m_state->idle)
            closed.push_back(std::move(entry.decoder));
        m_state->idle.clear();
    }
    close(std::move(closed));
}

std::int64_t FrameDecoderCache::openCount() const
{
    std::lock_guard guard(m_state->mutex);
    return m_state->opened;
}

std::shared_ptr<VideoCompositionSession> VideoCompositionSession::make(std::shared_ptr<const Asset> asset, std::shared_ptr<const VideoCompositionDescription> description)
{
    auto factory = description ? description->customVideoCompositorClass() : nullptr;
    if (!asset || !factory)
        throw AssetReaderError(Kind::invalidState, "The video composition names no compositor.");
    auto session = std::shared_ptr<VideoCompositionSession>(new VideoCompositionSession(std::move(asset), std::move(description)));
    session->m_compositor = factory();
    if (!session->m_compositor)
        throw AssetReaderError(Kind::invalidState, "The video composition's compositor cannot be made.");
    session->m_sourceFormat = pixelFormat(session->m_compositor->sourcePixelBufferAttributes());
    const FourCharCode renderFormat = pixelFormat(session->m_compositor->requiredPixelBufferAttributesForRenderContext());
    if (!isSupportedPixelFormat(session->m_sourceFormat) || !isSupportedPixelFormat(renderFormat))
        throw AssetReaderError(Kind::unsupported, "The compositor asks for a pixel format that is not supported.");
    session->m_context = VideoCompositionRenderContext::make(session->renderSize(), renderFormat, session->frameDuration());
    session->m_compositor->renderContextChanged(session->m_context);
    return session;
}

VideoCompositionSession::VideoCompositionSession(std::shared_ptr<const Asset> asset, std::shared_ptr<const VideoCompositionDescription> description)
    : m_asset(std::move(asset))
    , m_description(std::move(description))
{
    for (auto& track : m_asset->tracksWithMediaType(MediaType::video))
        m_trackIDs.push_back(track->trackID());
}

VideoCompositionSession::~VideoCompositionSession()
{
    for (auto& [key, slot] : m_decoders)
        FrameDecoderCache::shared().giveBack(key.second, std::move(slot->decoder));
}

std::int64_t VideoCompositionSession::decodedFrameCount(PersistentTrackID trackID)
{
    std::lock_guard guard(m_decodersMutex);
    std::int64_t count = 0;
    for (auto& [key, slot] : m_decoders) {
        if (key.first != trackID)
            continue;
        std::lock_guard decoding(slot->mutex);
        if (slot->decoder)
            count += slot->decoder->decodedFrameCount();
    }
    return count;
}

std::shared_ptr<PixelBuffer> VideoCompositionSession::sourceFrame(PersistentTrackID trackID, const MediaTime& time, FourCharCode format)
{
    for (auto& track : m_asset->tracks()) {
        if (track->trackID() != trackID)
            continue;
        for (auto& segment : track->segments()) {
            if (!segment.target.containsTime(time))
                continue;
            const FrameDecoderCache::Key key {segment.sourceURL, segment.streamIndex, format};
            DecoderSlot* slot = nullptr;
            {
                std::lock_guard guard(m_decodersMutex);
                if (m_drawnOnly.contains(key))
                    return nullptr;
                auto& entry = m_decoders[{trackID, key}];
                if (!entry)
                    entry = std::make_unique<DecoderSlot>();
                slot = entry.get();
            }
            // The slot lives as long as the session, which the caller holds.
            std::lock_guard decoding(slot->mutex);
            if (!slot->decoder && isPlanarYCbCrFormat(format)) {
                try {
                    slot->decoder = FrameDecoderCache::shared().take(key);
                } catch (const AssetReaderError& error) {
                    if (error.kind() != Kind::unsupported)
                        throw;
                    // Drawn instead, as every frame of this source will be.
                    std::lock_guard guard(m_decodersMutex);
                    m_drawnOnly.insert(key);
                    return nullptr;
                }
            }
            if (!slot->decoder)
                slot->decoder = FrameDecoderCache::shared().take(key);
            std::optional<FrameDecoder::Frame> frame;
            try {
                foundation::StageClock::Span decoding(foundation::StageClock::Stage::decode);
                frame = slot->decoder->frame(segment.sourceTime(time));
            } catch (const AssetReaderError& error) {
                // A decoded picture whose colours a written movie would not keep.
                if (!isPlanarYCbCrFormat(format) || error.kind() != Kind::unsupported)
                    throw;
                std::lock_guard guard(m_decodersMutex);
                m_drawnOnly.insert(key);
                return nullptr;
            }
            return frame ? frame->buffer : nullptr;
        }
    }
    return nullptr;
}

std::shared_ptr<VideoCompositionRequest> VideoCompositionSession::startRequest(const MediaTime& time,
    std::shared_ptr<VideoCompositionInstruction> instruction)
{
    std::weak_ptr<VideoCompositionSession> weakSession = weak_from_this();
    VideoCompositionRequest::SourceFrameProvider decoded;
    if (const FourCharCode format = passThroughPixelFormat(); isPlanarYCbCrFormat(format))
        decoded = [weakSession, time, format](PersistentTrackID trackID) -> std::shared_ptr<PixelBuffer> {
            auto session = weakSession.lock();
            return session ? session->sourceFrame(trackID, time, format) : nullptr;
        };
    auto request = VideoCompositionRequest::make(m_context, time, m_trackIDs, std::move(instruction), [weakSession, time](PersistentTrackID trackID) -> std::shared_ptr<PixelBuffer> {
        auto session = weakSession.lock();
        return session ? session->sourceFrame(trackID, time, session->m_sourceFormat) : nullptr;
    }, std::move(decoded));
    m_compositor->startRequest(request);
    m_drawsInline = request->outcome() != VideoCompositionRequest::Outcome::pending;
    return request;
}

void VideoCompositionSession::prepareFrame(const MediaTime& time)
{
    for (const auto& request : m_ahead) {
        if (request->compositionTime() == time)
            return;
    }
    // An inline compositor still draws the frame the reader is about to ask for,
    // and only that one.
    if (m_ahead.size() >= (m_drawsInline ? 1 : readAheadDepth))
        return;
    if (auto instruction = m_description->instruction(time))
        m_ahead.push_back(startRequest(time, std::move(instruction)));
}

std::shared_ptr<PixelBuffer> VideoCompositionSession::compose(const MediaTime& time, std::shared_ptr<VideoCompositionInstruction> instruction)
{
    std::shared_ptr<VideoCompositionRequest> request;
    auto found = std::find_if(m_ahead.begin(), m_ahead.end(), [&](const auto& ahead) { return ahead->compositionTime() == time; });
    if (found != m_ahead.end()) {
        request = *found;
        m_ahead.erase(m_ahead.begin(), found + 1);
    } else {
        // Asked out of order: what was started ahead is of no use any more.
        m_ahead.clear();
        request = startRequest(time, std::move(instruction));
    }
    switch (request->wait(std::chrono::steady_clock::now() + m_bound)) {
    case VideoCompositionRequest::Outcome::composed:
        if (auto frame = request->composedFrame())
            return frame;
        throw AssetReaderError(Kind::cannotDecode, "The compositor finished a frame without a picture.");
    case VideoCompositionRequest::Outcome::cancelled:
        return nullptr;
    case VideoCompositionRequest::Outcome::failed:
        std::rethrow_exception(request->error());
    case VideoCompositionRequest::Outcome::pending:
        break;
    }
    throw AssetReaderError(Kind::cannotDecode, "The compositor did not finish a frame in time.");
}

bool VideoCompositionSession::renderFrame(const MediaTime& time, PixelBuffer& destination)
{
    auto instruction = m_description->instruction(time);
    if (!instruction) {
        clear(destination);
        return true;
    }
    auto frame = compose(time, std::move(instruction));
    if (!frame)
        return false;
    if (frame->planeCount() > 0)
        throw AssetReaderError(Kind::unsupported, "A decoded picture cannot be copied into a 32-bit buffer.");
    if (frame.get() != &destination)
        copyFrame(*frame, destination);
    return true;
}

std::shared_ptr<PixelBuffer> VideoCompositionSession::renderFrame(const MediaTime& time, PixelBufferPool& pool)
{
    std::shared_ptr<PixelBuffer> frame;
    if (auto instruction = m_description->instruction(time)) {
        frame = compose(time, std::move(instruction));
        if (!frame)
            return nullptr;
        // Handed on as it is: the compositor is done with it, and the reader's
        // samples are only read. A decoded picture goes to a writer that asked
        // for it (see setPassThroughPixelFormat).
        if (pool.couldHaveMade(*frame) || frame->planeCount() > 0)
            return counted(std::move(frame));
    }
    std::shared_ptr<PixelBuffer> buffer;
    if (pool.createPixelBuffer(buffer) != kCVReturnSuccess || !buffer)
        throw AssetReaderError(Kind::cannotDecode, "No pixel buffer can be taken from the pool.");
    buffer->lockBaseAddress();
    if (frame)
        copyFrame(*frame, *buffer);
    else
        clear(*buffer);
    buffer->unlockBaseAddress();
    return counted(std::move(buffer));
}

std::shared_ptr<PixelBuffer> VideoCompositionSession::counted(std::shared_ptr<PixelBuffer> frame)
{
    auto& count = frame->planeCount() > 0 ? m_passedThroughFrames : m_drawnFrames;
    count.fetch_add(1, std::memory_order_relaxed);
    return frame;
}

std::shared_ptr<PixelBuffer> VideoCompositionSession::renderFrame(const MediaTime& time, FourCharCode pixelFormat)
{
    std::shared_ptr<PixelBuffer> frame;
    if (auto instruction = m_description->instruction(time)) {
        frame = compose(time, std::move(instruction));
        if (frame && frame->planeCount() > 0)
            throw AssetReaderError(Kind::unsupported, "A decoded picture cannot be converted into a 32-bit buffer.");
        if (!frame || frame->pixelFormat() == pixelFormat)
            return frame;
    }
    if (!m_convertedPool || m_convertedPool->pixelFormat() != pixelFormat)
        m_convertedPool = makeFramePool(renderSize(), pixelFormat, std::nullopt);
    std::shared_ptr<PixelBuffer> converted;
    if (m_convertedPool->createPixelBuffer(converted) != kCVReturnSuccess || !converted)
        throw AssetReaderError(Kind::cannotDecode, "No pixel buffer can be taken from the pool.");
    if (frame)
        copyFrame(*frame, *converted);
    else
        clear(*converted);
    return converted;
}

}
