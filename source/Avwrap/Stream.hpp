#pragma once

#include "Avwrap/FFmpeg.hpp"
#include "Avwrap/Identable.hpp"
#include "Avwrap/Rational.hpp"

#include <memory>

namespace avwrap {

class Format;
class Frame;

// One AVStream of a format. The format context owns the record and frees it with
// the format, so a stream is not used once its format is gone; the stream holds
// its format weakly. Not thread-safe; used with its format on one thread at a time.
class Stream : public Identifiable {
public:
    ~Stream() override = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    std::shared_ptr<Format> format() const { return m_format.lock(); }
    AVStream* pointer() const { return m_pointer; }

    int index() const { return m_pointer->index; }
    Rational timeBase() const { return avwrapped(m_pointer->time_base); }
    void setTimeBase(Rational timeBase) { m_pointer->time_base = timeBase.native(); }

    // The stream's own parameters record, changed in place.
    AVCodecParameters* codecParameters() const { return m_pointer->codecpar; }
    // Replaces the stream's parameters with a deep copy of `parameters` (the
    // extra data is copied, never shared, so each record frees its own).
    void setCodecParameters(const AVCodecParameters& parameters);

    // FFmpeg's guess of the frame rate; 0/1 when the format is gone.
    Rational guessFrameRate(const std::shared_ptr<Frame>& frame = nullptr) const;

protected:
    Stream(const std::shared_ptr<Format>& format, AVStream* pointer)
        : m_format(format)
        , m_pointer(pointer)
    {
    }

private:
    std::weak_ptr<Format> m_format;
    AVStream* m_pointer;
};

}
