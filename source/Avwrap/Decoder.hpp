#pragma once

#include "Avwrap/Codec.hpp"
#include "Avwrap/Recycling.hpp"
#include "Avwrap/Result.hpp"

#include <memory>

namespace avwrap {

class Frame;
class InputFormatStream;
class Packet;

// A codec context that turns packets into frames.
//
// Every send is followed by receiving from FFmpeg until it wants more input or
// has ended, and the frames are kept in order for `receive()`: a caller that
// sends one packet and receives once still gets every frame of a decoder with
// delay, in turn. Not thread-safe: used from one thread or serial queue at a time.
class Decoder final : public Codec {
public:
    // Throws CodecError(decoderNotFoundWithId) when FFmpeg has no decoder for `id`.
    static std::shared_ptr<Decoder> make(AVCodecID id);
    // A decoder for the stream's codec with the stream's parameters applied;
    // frame rate and opening are the caller's. Throws CodecError or FFmpegError.
    static std::shared_ptr<Decoder> make(const InputFormatStream& stream);
    ~Decoder() override = default;

    // Sends one packet; a null or empty packet ends the input, after which the
    // decoder drains. `unavailable` when FFmpeg must first be emptied, `eof`
    // after the end; never throws.
    Result<> send(const std::shared_ptr<Packet>& packet);
    // Ends the input and drains every remaining frame for `receive()`. A decoder
    // that never opened has nothing to drain and answers `eof`.
    Result<> flush();
    // The next frame: `unavailable` when the decoder wants more input, `eof` once
    // it has given its last frame.
    Result<std::shared_ptr<Frame>> receive();

private:
    explicit Decoder(AVCodecContext* pointer) : Codec(pointer) { }
    void drain();
    void discardPending() override { m_pending.clear(); }
    // A blank frame to receive into; kept ones are used again (see Recycler).
    std::shared_ptr<Frame> spareFrame();

    ReusedQueue<Result<std::shared_ptr<Frame>>> m_pending;
    Recycler<Frame> m_frames;
};

}
