#pragma once

#include "Avwrap/FFmpeg.hpp"
#include "Avwrap/Identable.hpp"
#include "Avwrap/Rational.hpp"

#include <memory>

namespace avwrap {

// Owns one AVPacket (av_packet_free on release). A freshly made packet carries no
// data, which a decoder takes as the end of its input.
// Not thread-safe; used from one thread or serial queue at a time.
class Packet : public Identifiable {
public:
    static std::shared_ptr<Packet> make() { return std::shared_ptr<Packet>(new Packet()); }
    ~Packet() override;
    Packet(const Packet&) = delete;
    Packet& operator=(const Packet&) = delete;

    AVPacket* pointer() const { return m_pointer; }

    int stream() const { return m_pointer->stream_index; }
    void setStream(int stream) { m_pointer->stream_index = stream; }

    // Converts the timestamps and duration from one time base to another.
    void rescale(Rational from, Rational to);

    // Drops the data and resets every field, leaving a blank packet to fill again.
    void unref() { av_packet_unref(m_pointer); }

private:
    Packet();

    AVPacket* m_pointer;
};

}
