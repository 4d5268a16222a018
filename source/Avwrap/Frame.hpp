#pragma once

#include "Avwrap/FFmpeg.hpp"
#include "Avwrap/Identable.hpp"
#include "Avwrap/PixelFormat.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace avwrap {

// Owns one AVFrame for its whole life (av_frame_free on release, which drops its
// data buffers). A reference object: handing it on shares the same AVFrame.
// Not thread-safe; used from one thread or serial queue at a time.
class Frame : public Identifiable {
public:
    static std::shared_ptr<Frame> make() { return std::shared_ptr<Frame>(new Frame()); }
    ~Frame() override;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    AVFrame* pointer() const { return m_pointer; }

    // AV_NOPTS_VALUE reads as absent; writing absent stores it.
    std::optional<std::int64_t> pts() const;
    void setPts(std::optional<std::int64_t> pts);

    int width() const { return m_pointer->width; }
    void setWidth(int width) { m_pointer->width = width; }
    int height() const { return m_pointer->height; }
    void setHeight(int height) { m_pointer->height = height; }
    PixelFormat pixelFormat() const { return PixelFormat(m_pointer->format); }
    void setPixelFormat(PixelFormat format) { m_pointer->format = format.rawValue; }

    // With an alignment and no data yet, allocates the data for the frame's size
    // and format (throws FFmpegError when they are unset). Returns copies of the
    // eight buffer references (absent where null): no new references, so the
    // caller writes through `data` and never releases them.
    std::array<std::optional<AVBufferRef>, AV_NUM_DATA_POINTERS> buffer(std::optional<int> alignment);

    // Drops the data and resets every field, leaving a blank frame to fill again.
    void unref() { av_frame_unref(m_pointer); }

private:
    Frame();

    AVFrame* m_pointer;
};

}
