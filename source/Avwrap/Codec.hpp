#pragma once

#include "Avwrap/CodecDefinition.hpp"
#include "Avwrap/FFmpeg.hpp"
#include "Avwrap/Identable.hpp"
#include "Avwrap/MediaType.hpp"
#include "Avwrap/PixelFormat.hpp"
#include "Avwrap/Rational.hpp"
#include "Avwrap/SampleFormat.hpp"

#include <cstdint>
#include <memory>

namespace avwrap {

// Owns one AVCodecContext (avcodec_free_context on release, which also closes an
// open one) and exposes its main fields. Callers set the fields, then `open()`.
// Not thread-safe: used from one thread or serial queue at a time.
class Codec : public Identifiable {
public:
    ~Codec() override;
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;

    AVCodecContext* pointer() const { return m_pointer; }

    bool isOpen() const { return avcodec_is_open(m_pointer) > 0; }
    // A new wrapper on every read; null when the context has no codec.
    std::shared_ptr<CodecDefinition> definition() const;
    AVCodecID definitionId() const { return m_pointer->codec_id; }
    MediaType mediaType() const { return avwrapped(m_pointer->codec_type); }

    CodecDefinition::Flags flags() const { return { m_pointer->flags }; }
    void setFlags(CodecDefinition::Flags flags) { m_pointer->flags = flags.rawValue; }
    int width() const { return m_pointer->width; }
    void setWidth(int width) { m_pointer->width = width; }
    int height() const { return m_pointer->height; }
    void setHeight(int height) { m_pointer->height = height; }
    PixelFormat pixelFormat() const { return avwrapped(m_pointer->pix_fmt); }
    void setPixelFormat(PixelFormat format) { m_pointer->pix_fmt = format.native(); }
    Rational frameRate() const { return avwrapped(m_pointer->framerate); }
    void setFrameRate(Rational rate) { m_pointer->framerate = rate.native(); }
    Rational timeBase() const { return avwrapped(m_pointer->time_base); }
    void setTimeBase(Rational timeBase) { m_pointer->time_base = timeBase.native(); }
    SampleFormat sampleFormat() const { return avwrapped(m_pointer->sample_fmt); }
    void setSampleFormat(SampleFormat format) { m_pointer->sample_fmt = format.native(); }
    int sampleRate() const { return m_pointer->sample_rate; }
    void setSampleRate(int rate) { m_pointer->sample_rate = rate; }
    Rational sampleAspectRatio() const { return avwrapped(m_pointer->sample_aspect_ratio); }
    void setSampleAspectRatio(Rational ratio) { m_pointer->sample_aspect_ratio = ratio.native(); }
    // FFmpeg's older channel fields, which the buffer sinks still report.
    int channelCount() const;
    void setChannelCount(int count);
    std::int64_t channelLayout() const;
    void setChannelLayout(std::int64_t layout);

    // Throws FFmpegError.
    void open();
    // Closing a codec that never opened succeeds. Throws FFmpegError.
    void close();
    // Applies a stream's parameters (deep-copied); throws FFmpegError.
    void update(const AVCodecParameters& parameters);

protected:
    explicit Codec(AVCodecContext* pointer) : m_pointer(pointer) { }
    // Drops the outputs already taken from FFmpeg but not yet received.
    virtual void discardPending() = 0;

    AVCodecContext* m_pointer;
};

// Copies a codec's parameters into a stream's record; throws FFmpegError.
void update(AVCodecParameters& parameters, const Codec& from);

}
