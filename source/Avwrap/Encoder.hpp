#pragma once

#include "Avwrap/Codec.hpp"
#include "Avwrap/Recycling.hpp"
#include "Avwrap/Result.hpp"

#include <memory>

namespace avwrap {

class BufferSinkFilter;
class Frame;
class OutputFormatStream;
class Packet;

// A codec context that turns frames into packets.
//
// Every send is followed by receiving from FFmpeg until it wants more input or
// has ended, and the packets are kept in order for `receive()`; `flush()` ends the
// input and drains everything, so an encoder with delay (x264) gives all its
// packets. Not thread-safe: used from one thread or serial queue at a time.
class Encoder final : public Codec {
public:
    static std::shared_ptr<Encoder> make(const CodecDefinition& definition);
    // Throws CodecError(encoderNotFoundWithId) when FFmpeg has no encoder for `id`.
    static std::shared_ptr<Encoder> make(AVCodecID id);
    // An encoder for the codec of the stream's parameters; no parameters applied.
    static std::shared_ptr<Encoder> make(const OutputFormatStream& stream);
    ~Encoder() override = default;

    // Takes the format a filter graph negotiated for `sink`: time base, pixel
    // format, sample aspect ratio and size of a video sink; sample format, rate,
    // time base 1/rate, channel layout and count of an audio sink. Frame rate,
    // flags and bit rate stay. Throws MediaTypeError, changing nothing, when the
    // sink's kind does not match the encoder's media type.
    void configure(const BufferSinkFilter& sink);

    // Sends one frame; a null frame ends the input. Never throws.
    Result<> send(const std::shared_ptr<Frame>& frame);
    // Ends the input and drains every remaining packet for `receive()`. An
    // encoder that never opened has nothing to drain and answers `eof`.
    Result<> flush();
    // The next packet: `unavailable` when the encoder wants more input, `eof`
    // once it has given its last packet.
    Result<std::shared_ptr<Packet>> receive();

private:
    explicit Encoder(AVCodecContext* pointer) : Codec(pointer) { }
    void drain();
    void discardPending() override { m_pending.clear(); }
    // A blank packet to receive into; kept ones are used again (see Recycler).
    std::shared_ptr<Packet> sparePacket();

    ReusedQueue<Result<std::shared_ptr<Packet>>> m_pending;
    Recycler<Packet> m_packets;
};

}
