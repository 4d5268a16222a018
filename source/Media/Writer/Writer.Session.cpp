#include "Media/Writer/Writer.Session.hpp"

#include "Media/Media.hpp"
#include "Media/Session.Reactive.hpp"
#include "Media/Writer/Input.hpp"

#include "Avwrap/BitmapInfo.hpp"
#include "Avwrap/Frame.hpp"
#include "Avwrap/Transcode/Session/FrameBuffer.hpp"
#include "Platform/Foundation/SystemLog.hpp"
#include "Platform/Foundation/ThreadPool.hpp"
#include "Platform/Reactive/Disposable.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Platform/Media/PixelFormat.hpp"
#include "Platform/Media/SampleBuffer.hpp"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/macros.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace media {

namespace pm = platform::media;

std::string FrameError::description() const
{
    switch (m_kind) {
    case Kind::sampleHasNoImageBuffer:
        return "sampleHasNoImageBuffer";
    case Kind::noBuffer:
        return "noBuffer";
    case Kind::pixelFormatMismatch:
        return "pixelFormatMismatch";
    case Kind::sizeMismatch:
        return "sizeMismatch";
    }
    return "unknown";
}

std::string PixelFormatError::description() const
{
    return "unsupportedPixelFormat(" + std::to_string(m_type) + ")";
}

std::string WriterConfigurationError::description() const
{
    return "The " + m_setting + " " + std::to_string(m_value) + " lies outside " + std::to_string(m_minimum) + "…" + std::to_string(m_maximum) + ".";
}

std::int64_t centiseconds(const pm::MediaTime& time)
{
    // std::llround rounds halves away from zero.
    return std::llround(time.seconds() * 100);
}

avwrap::PixelFormat pixelFormat(std::uint32_t cvPixelFormat)
{
    switch (cvPixelFormat) {
    case pm::kCVPixelFormatType_32ARGB:
        return avwrap::PixelFormat::argb;
    case pm::kCVPixelFormatType_32ABGR:
        return avwrap::PixelFormat::abgr;
    case pm::kCVPixelFormatType_32RGBA:
        return avwrap::PixelFormat::rgba;
    case pm::kCVPixelFormatType_32BGRA:
        return avwrap::PixelFormat::bgra;
    default:
        throw PixelFormatError::unsupportedPixelFormat(cvPixelFormat);
    }
}

std::int64_t bitsPerPixel(const pm::PixelBuffer& buffer)
{
    pixelFormat(buffer.pixelFormat());
    return 32;
}

std::int64_t byteAlignment(const pm::PixelBuffer& buffer)
{
    return avwrap::ImageLayout {buffer.width(), bitsPerPixel(buffer), std::int64_t(buffer.bytesPerRow())}.byteAlignment();
}

FrameBufferPool::~FrameBufferPool()
{
    // Buffers still in frames stay valid; the set goes with the last of them.
    av_buffer_pool_uninit(&m_pool);
}

AVBufferRef* FrameBufferPool::buffer(std::size_t size)
{
    std::lock_guard guard(m_mutex);
    if (!m_pool || size != m_size) {
        av_buffer_pool_uninit(&m_pool);
        m_pool = av_buffer_pool_init(size, nullptr);
        m_size = size;
        if (!m_pool)
            return nullptr;
    }
    return av_buffer_pool_get(m_pool);
}

namespace {

// A picture for the frame from the pool, with the line size and room that
// `av_frame_get_buffer` gives for this alignment.
bool takePoolBuffer(AVFrame* frame, int alignment, FrameBufferPool& pool)
{
    for (int width = 1; width <= alignment; width += width) {
        if (av_image_fill_linesizes(frame->linesize, AVPixelFormat(frame->format), FFALIGN(frame->width, width)) < 0)
            return false;
        if (!(frame->linesize[0] & (alignment - 1)))
            break;
    }
    // FFmpeg's own room past the last row (rows to a multiple of 32, then padding),
    // which its SIMD readers may touch.
    const std::size_t padding = std::size_t(std::max(16 + 16 - 1, alignment));
    const std::size_t size = std::size_t(frame->linesize[0]) * std::size_t(FFALIGN(frame->height, 32)) + 4 * padding;
    frame->buf[0] = pool.buffer(size);
    if (!frame->buf[0])
        return false;
    frame->data[0] = frame->buf[0]->data;
    frame->extended_data = frame->data;
    return true;
}

}

std::shared_ptr<avwrap::Frame> makeFrame(const SampleBufferPtr& sample, FrameBufferPool* pool)
{
    auto buffer = sample ? sample->imageBuffer() : nullptr;
    if (!buffer)
        throw FrameError(FrameError::Kind::sampleHasNoImageBuffer);
    const avwrap::PixelFormat format = pixelFormat(buffer->pixelFormat());
    const std::int64_t alignment = byteAlignment(*buffer);
    const std::int64_t bits = bitsPerPixel(*buffer);
    const auto expected = std::int64_t(alignment * std::ceil(double(bits * buffer->width()) / 8.0 / double(alignment)));
    if (expected != std::int64_t(buffer->bytesPerRow()))
        platform::foundation::systemLog("The image is not properly byte-aligned and might cause artifacts in the output.");

    auto frame = avwrap::Frame::make();
    frame->setWidth(buffer->width());
    frame->setHeight(buffer->height());
    frame->setPixelFormat(format);
    frame->setPts(centiseconds(sample->presentationTimeStamp()));
    if (pool && !takePoolBuffer(frame->pointer(), int(alignment), *pool))
        throw FrameError(FrameError::Kind::noBuffer);
    auto references = frame->buffer(int(alignment));
    if (!references[0])
        throw FrameError(FrameError::Kind::noBuffer);

    buffer->lockBaseAddress(pm::PixelBuffer::kCVPixelBufferLock_ReadOnly);
    AVFrame* raw = frame->pointer();
    const auto* source = static_cast<const std::uint8_t*>(buffer->baseAddress());
    const std::size_t rowBytes = std::size_t(buffer->width()) * 4;
    if (std::size_t(raw->linesize[0]) == buffer->bytesPerRow()) {
        std::memcpy(raw->data[0], source, std::min(buffer->dataSize(), std::size_t(references[0]->size)));
    } else {
        // Rows of different strides: one block would shear the picture.
        for (int row = 0; row < buffer->height(); ++row)
            std::memcpy(raw->data[0] + std::ptrdiff_t(row) * raw->linesize[0], source + std::size_t(row) * buffer->bytesPerRow(), rowBytes);
    }
    buffer->unlockBaseAddress(pm::PixelBuffer::kCVPixelBufferLock_ReadOnly);
    return frame;
}

namespace {

// A frame over the sample's own picture, which it keeps (and keeps locked for
// reading) until FFmpeg lets go of it: no copy. The picture is marked read-only,
// so a filter that would write into it copies it first. Null when its rows are
// not laid out as FFmpeg's vector readers expect (64-byte aligned, with the
// buffer's slack past the last row); the caller copies those.
std::shared_ptr<avwrap::Frame> frameOverPicture(const SampleBufferPtr& sample)
{
    auto buffer = sample ? sample->imageBuffer() : nullptr;
    if (!buffer || buffer->planeCount() > 0)
        return nullptr;
    auto* base = static_cast<std::uint8_t*>(buffer->baseAddress());
    const std::size_t rowBytes = buffer->bytesPerRow();
    if (!base || reinterpret_cast<std::uintptr_t>(base) % 64 != 0 || rowBytes % 64 != 0 || rowBytes < std::size_t(buffer->width()) * 4
        || rowBytes > std::size_t(std::numeric_limits<int>::max()))
        return nullptr;
    const avwrap::PixelFormat format = pixelFormat(buffer->pixelFormat());
    auto frame = avwrap::Frame::make();
    frame->setWidth(buffer->width());
    frame->setHeight(buffer->height());
    frame->setPixelFormat(format);
    frame->setPts(centiseconds(sample->presentationTimeStamp()));
    auto* held = new std::shared_ptr<pm::PixelBuffer>(std::move(buffer));
    (*held)->lockBaseAddress(pm::PixelBuffer::kCVPixelBufferLock_ReadOnly);
    auto release = [](void* opaque, std::uint8_t*) {
        auto* picture = static_cast<std::shared_ptr<pm::PixelBuffer>*>(opaque);
        (*picture)->unlockBaseAddress(pm::PixelBuffer::kCVPixelBufferLock_ReadOnly);
        delete picture;
    };
    AVFrame* raw = frame->pointer();
    raw->buf[0] = av_buffer_create(base, (*held)->dataSize(), release, held, AV_BUFFER_FLAG_READONLY);
    if (!raw->buf[0]) {
        release(held, nullptr);
        throw FrameError(FrameError::Kind::noBuffer);
    }
    raw->data[0] = base;
    raw->linesize[0] = int(rowBytes);
    raw->extended_data = raw->data;
    return frame;
}

// The entry of frames: converts each sample and waits, without polling, until the
// session has taken it, or returns false at once once the session has ended.
class SessionInput final : public Input {
public:
    static std::shared_ptr<SessionInput> make(std::shared_ptr<quillex::FrameBuffer> frameBuffer, avwrap::PixelFormat format,
        Configuration::Size size)
    {
        auto input = std::shared_ptr<SessionInput>(new SessionInput(std::move(frameBuffer), format, size));
        std::weak_ptr<SessionInput> weakInput = input;
        input->mediator()->open = [weakInput] {
            if (auto self = weakInput.lock(); self && self->mediator()->state)
                self->mediator()->state(State::open(true));
        };
        input->mediator()->close = [weakInput] {
            if (auto self = weakInput.lock()) {
                self->m_frameBuffer->finish();
                if (self->mediator()->state)
                    self->mediator()->state(State::closed());
            }
        };
        input->mediator()->write = [weakInput](const SampleBufferPtr& sample) {
            auto self = weakInput.lock();
            return self && self->write(sample);
        };
        return input;
    }

    std::string typeName() const override { return "SessionInput"; }

private:
    SessionInput(std::shared_ptr<quillex::FrameBuffer> frameBuffer, avwrap::PixelFormat format, Configuration::Size size)
        : Input(Mediator::make()), m_frameBuffer(std::move(frameBuffer)), m_format(format), m_size(size) { }

    bool write(const SampleBufferPtr& sample)
    {
        auto frame = frameOverPicture(sample);
        if (!frame)
            frame = makeFrame(sample, &m_pool);
        // Colours would come out swapped from a graph set up for another byte order.
        if (frame->pixelFormat().rawValue != m_format.rawValue)
            throw FrameError(FrameError::Kind::pixelFormatMismatch);
        // A graph would rescale the frame behind the writer's back, the banded
        // pass would refuse it: neither is the movie that was asked for.
        if (frame->width() != m_size.width || frame->height() != m_size.height)
            throw FrameError(FrameError::Kind::sizeMismatch);
        m_frameBuffer->push(frame);
        return m_frameBuffer->waitUntilEmpty();
    }

    std::shared_ptr<quillex::FrameBuffer> m_frameBuffer;
    avwrap::PixelFormat m_format;
    Configuration::Size m_size;
    // For pictures copied: every frame of an export has one size, so its
    // pictures are taken again.
    FrameBufferPool m_pool;
};

}

SessionWriter::SessionWriter(const Making& making, Parts parts)
    : Writer(making, Mediator::make(), SessionInput::make(parts.frameBuffer, parts.pixelFormat, parts.size))
    , m_url(std::move(parts.url))
    , m_session(std::move(parts.session))
    , m_frameBuffer(std::move(parts.frameBuffer))
    , m_pixelFormat(parts.pixelFormat)
{
}

SessionWriter::~SessionWriter() = default;

void SessionWriter::installSession(const std::shared_ptr<SessionWriter>& writer)
{
    std::weak_ptr<SessionWriter> weakWriter = writer;
    writer->mediator()->start = [weakWriter] {
        if (auto self = weakWriter.lock())
            self->m_session->start();
    };
    writer->mediator()->stop = [weakWriter] {
        if (auto self = weakWriter.lock())
            self->m_session->stop();
    };
    writer->mediator()->cancel = [weakWriter] {
        if (auto self = weakWriter.lock())
            self->m_session->cancel();
    };
    auto session = writer->m_session;
    auto subscriptions = platform::reactive::CompositeDisposable::make();
    *subscriptions += media::reactiveState(session)->signal().observeValues([weakWriter, session](const quillex::Session::State& state) {
        auto self = weakWriter.lock();
        if (!self)
            return;
        if (state != quillex::Session::State::finished && state != quillex::Session::State::failed) {
            self->synchronize(state, session->error());
            return;
        }
        // The end arrives on the session's own thread inside its notification; the
        // report takes the writer's lock, which a caller of start or cancel holds
        // while it waits for that notification, so it runs off this delivery. A
        // waiting write is let go at once.
        self->m_frameBuffer->releaseWaiters();
        platform::foundation::ThreadPool::shared()->post([self, state, error = session->error()] { self->synchronize(state, error); });
    });
    // A writer that failed on its own (a frame it could not convert) stops its
    // session too, which then removes the output; nothing goes on encoding.
    // Posted, not called: cancelling inside this delivery would take the session's
    // signal lock under the writer's, the reverse of the session's own reports.
    *subscriptions += writer->reactiveState()->signal().observeValues([session](const State& state) {
        if (state == State::failed)
            platform::foundation::ThreadPool::shared()->post([session] { session->cancel(); });
    });
    writer->m_harkline = bindle::autodispose(subscriptions);
    writer->synchronize(session->state(), session->error());
}

void SessionWriter::synchronize(quillex::Session::State sessionState, std::exception_ptr error)
{
    using SessionState = quillex::Session::State;
    if (quillex::isTerminated(sessionState)) {
        // A write still waiting for the session to take its frame returns now; it
        // holds the writer's lock, which the report below needs.
        m_frameBuffer->releaseWaiters();
    }
    // A cancelled session ends its outputs on its own thread; flushing them here
    // as well would touch them from two threads at once.
    if (quillex::isTerminated(sessionState) && sessionState != quillex::Session::State::cancelled) {
        try {
            flush();
        } catch (...) {
            // A session that failed already keeps its own error: the output it
            // left unfinished is what makes the flush fail.
            if (sessionState != SessionState::failed) {
                sessionState = SessionState::failed;
                error = std::current_exception();
            }
        }
    }
    if (auto report = mediator()->state) {
        const State current = state();
        switch (sessionState) {
        case SessionState::ready:
            break;
        case SessionState::transcoding:
            if (current == State::ready)
                report(State::writing, nullptr);
            break;
        case SessionState::finished:
            if (current == State::writing)
                report(State::finished, nullptr);
            break;
        case SessionState::cancelled:
            if (current == State::ready || current == State::writing)
                report(State::cancelled, nullptr);
            break;
        case SessionState::failed:
            if (current == State::ready || current == State::writing)
                report(State::failed, error);
            break;
        }
    }
    if (sessionState == SessionState::cancelled || sessionState == SessionState::failed) {
        platform::foundation::ThreadPool::shared()->post([self = shared_from_this(), url = m_url] {
            std::error_code ignored;
            if (std::filesystem::exists(url, ignored))
                std::filesystem::remove(url, ignored);
        });
    }
}

}
