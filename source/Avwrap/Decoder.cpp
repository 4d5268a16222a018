#include "Avwrap/Decoder.hpp"

#include "Avwrap/Error.hpp"
#include "Avwrap/Frame.hpp"
#include "Avwrap/InputFormat.hpp"
#include "Avwrap/Packet.hpp"

namespace avwrap {

std::shared_ptr<Decoder> Decoder::make(AVCodecID id)
{
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec)
        throw CodecError(CodecError::Kind::decoderNotFoundWithId, id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context)
        handle(AVERROR(ENOMEM), false, false, std::nullopt);
    return std::shared_ptr<Decoder>(new Decoder(context));
}

std::shared_ptr<Decoder> Decoder::make(const InputFormatStream& stream)
{
    const AVCodecParameters& parameters = *stream.codecParameters();
    auto decoder = make(parameters.codec_id);
    decoder->update(parameters);
    return decoder;
}

Result<> Decoder::send(const std::shared_ptr<Packet>& packet)
{
    auto result = makeResult(avcodec_send_packet(m_pointer, packet ? packet->pointer() : nullptr), true, true);
    if (result.isSuccess())
        drain();
    return result;
}

Result<> Decoder::flush()
{
    if (!isOpen())
        return Result<>::eof();
    return send(nullptr);
}

Result<std::shared_ptr<Frame>> Decoder::receive()
{
    if (!m_pending.empty())
        return m_pending.pop();
    auto frame = spareFrame();
    int code = avcodec_receive_frame(m_pointer, frame->pointer());
    return makeResult(code, true, true, std::move(frame));
}

void Decoder::drain()
{
    for (;;) {
        auto frame = spareFrame();
        int code = avcodec_receive_frame(m_pointer, frame->pointer());
        // Nothing more for now, or the end: `receive()` asks FFmpeg again and
        // gets the same answer once the kept frames are gone.
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return;
        auto result = makeResult(code, true, true, std::move(frame));
        bool failed = result.isError();
        m_pending.push(std::move(result));
        if (failed)
            return;
    }
}

std::shared_ptr<Frame> Decoder::spareFrame()
{
    return m_frames.take([] { return Frame::make(); }, [](Frame& kept) { kept.unref(); });
}

}
