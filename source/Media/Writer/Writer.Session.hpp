#pragma once

#include "Media/Configuration.hpp"
#include "Media/Writer/URLWriter.hpp"
#include "Media/Writer/Writer.hpp"

#include "Avwrap/PixelFormat.hpp"
#include "Avwrap/Transcode/Session/Session.hpp"
#include "Bindle/Autodisposable.hpp"
#include "Platform/Media/MediaTime.hpp"
#include "Sturdel/Error.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

struct AVBufferPool;
struct AVBufferRef;

namespace avwrap {
class Frame;
}
namespace platform::media {
class PixelBuffer;
}
namespace quillex {
class FrameBuffer;
}

namespace media {

class FrameError final : public sturdel::Error {
public:
    enum class Kind { sampleHasNoImageBuffer, noBuffer, pixelFormatMismatch, sizeMismatch };
    explicit FrameError(Kind kind) : m_kind(kind) { }
    Kind kind() const { return m_kind; }
    std::string description() const override;
    std::string domain() const override { return "Media.Frame.Error"; }
    std::int64_t code() const override { return static_cast<std::int64_t>(m_kind); }

private:
    Kind m_kind;
};

class PixelFormatError final : public sturdel::Error {
public:
    static PixelFormatError unsupportedPixelFormat(std::uint32_t type) { return PixelFormatError(type); }
    std::uint32_t type() const { return m_type; }
    std::string description() const override;
    std::string domain() const override { return "Media.PixelFormat.Error"; }
    std::int64_t code() const override { return 0; }

private:
    explicit PixelFormatError(std::uint32_t type) : m_type(type) { }
    std::uint32_t m_type;
};

// A number that would enter an FFmpeg graph description outside what the filter takes.
class WriterConfigurationError final : public sturdel::Error {
public:
    WriterConfigurationError(std::string setting, std::int64_t value, std::int64_t minimum, std::int64_t maximum)
        : m_setting(std::move(setting)), m_value(value), m_minimum(minimum), m_maximum(maximum) { }
    std::string description() const override;
    std::string domain() const override { return "Media.WriterConfiguration.Error"; }
    std::int64_t code() const override { return 0; }

private:
    std::string m_setting;
    std::int64_t m_value;
    std::int64_t m_minimum;
    std::int64_t m_maximum;
};

// Seconds × 100 rounded to the nearest integer, halves away from zero: 1.125 s is 113.
std::int64_t centiseconds(const platform::media::MediaTime& time);
// The FFmpeg format of a 32-bit pixel-buffer format; throws `PixelFormatError` otherwise.
avwrap::PixelFormat pixelFormat(std::uint32_t cvPixelFormat);
// 32 for the four 32-bit formats; throws `PixelFormatError` for any other.
std::int64_t bitsPerPixel(const platform::media::PixelBuffer& buffer);
// The largest power-of-two alignment the buffer's row padding shows (1 when packed).
std::int64_t byteAlignment(const platform::media::PixelBuffer& buffer);
// Picture buffers of one size, each taken again once FFmpeg has let go of the
// frame it was in: a run of same-sized frames allocates only as many as are in
// flight, not one per frame. Another size starts a new set (the old buffers go
// when their last frame does). Any thread.
class FrameBufferPool {
public:
    FrameBufferPool() = default;
    ~FrameBufferPool();
    FrameBufferPool(const FrameBufferPool&) = delete;
    FrameBufferPool& operator=(const FrameBufferPool&) = delete;
    // A new reference, or null when out of memory.
    AVBufferRef* buffer(std::size_t size);

private:
    std::mutex m_mutex;
    AVBufferPool* m_pool = nullptr;
    std::size_t m_size = 0;
};

// An FFmpeg frame of the sample's pixels, tagged with its buffer's own format, its
// time in centiseconds; its picture from `pool` when one is given, laid out as a
// buffer of its own would be. Throws `FrameError` and `PixelFormatError`.
std::shared_ptr<avwrap::Frame> makeFrame(const SampleBufferPtr& sample, FrameBufferPool* pool = nullptr);

// The base of the writers that encode through a transcoding session fed by a frame
// buffer (palette, GIF). A frame of another size or pixel format than the graph
// was built for fails the write with `FrameError`. Start, stop and cancel go to the session; the session's
// states come back as the writer's, after the subclass flushed its file; the output
// is removed when the session is cancelled or fails. A write returns once the session
// has taken the frame, or at once with false when the session has ended.
//
// Threads: as `Writer`. Session states arrive on the thread that changes them.
class SessionWriter : public Writer, public URLWriter {
public:
    ~SessionWriter() override;

    const std::filesystem::path& url() const override { return m_url; }
    const std::shared_ptr<quillex::Session>& session() const { return m_session; }
    const std::shared_ptr<quillex::FrameBuffer>& frameBuffer() const { return m_frameBuffer; }
    avwrap::PixelFormat pixelFormat() const { return m_pixelFormat; }

    struct Parts {
        std::shared_ptr<quillex::Session> session;
        std::shared_ptr<quillex::FrameBuffer> frameBuffer;
        avwrap::PixelFormat pixelFormat;
        std::filesystem::path url;
        // The size every frame must have: the graph is built for it.
        Configuration::Size size;
    };

protected:
    SessionWriter(const Making& making, Parts parts);

    // The install step every subclass's factory runs: the operations and the
    // session's state observation.
    static void installSession(const std::shared_ptr<SessionWriter>& writer);

    // Finishes the output file when the session ends; throws to fail the writer.
    virtual void flush() { }

private:
    void synchronize(quillex::Session::State sessionState, std::exception_ptr error);

    bindle::AutodisposablePtr m_harkline;
    std::filesystem::path m_url;
    std::shared_ptr<quillex::Session> m_session;
    std::shared_ptr<quillex::FrameBuffer> m_frameBuffer;
    avwrap::PixelFormat m_pixelFormat;
};

}
