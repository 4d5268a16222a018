#include "Avwrap/Encoder.hpp"

#include "Avwrap/AudioBufferSinkFilter.hpp"
#include "Avwrap/Error.hpp"
#include "Avwrap/Frame.hpp"
#include "Avwrap/OutputFormat.hpp"
#include "Avwrap/Packet.hpp"
#include "Avwrap/VideoBufferSinkFilter.hpp"

namespace avwrap {

std::shared_ptr<Encoder> Encoder::make(const CodecDefinition& definition)
{
    AVCodecContext* context = avcodec_alloc_context3(definition.pointer());
    if (!context)
        handle(AVERROR(ENOMEM), false, false, std::nullopt);
    return std::shared_ptr<Encoder>(new Encoder(context));
}

std::shared_ptr<Encoder> Encoder::make(AVCodecID id)
{
    auto definition = CodecDefinition::encoder(id);
    if (!definition)
        throw CodecError(CodecError::Kind::encoderNotFoundWithId, id);
    return make(*definition);
}

std::shared_ptr<Encoder> Encoder::make(const OutputFormatStream& stream)
{
    return make(stream.codecParameters()->codec_id);
}

void Encoder::configure(const BufferSinkFilter& sink)
{
    if (mediaType() == MediaType::video) {
        if (auto* video = dynamic_cast<const VideoBufferSinkFilter*>(&sink)) {
            setTimeBase(video->timeBase());
            setPixelFormat(video->pixelFormat());
            setSampleAspectRatio(video->sampleAspectRatio());
            setWidth(video->width());
            setHeight(video->height());
            return;
        }
    } else if (mediaType() == MediaType::audio) {
        if (auto* audio = dynamic_cast<const AudioBufferSinkFilter*>(&sink)) {
            setSampleFormat(audio->sampleFormat());
            setSampleRate(audio->sampleRate());
            setTimeBase(Rational(1, audio->sampleRate()));
            setChannelLayout(audio->channelLayout());
            setChannelCount(audio->channelCount());
            return;
        }
    }
    throw MediaTypeError();
}

Result<> Encoder::send(const std::shared_ptr<Frame>& frame)
{
    auto result = makeResult(avcodec_send_frame(m_pointer, frame ? frame->pointer() : nullptr), true, true);
    if (result.isSuccess())
        drain();
    return result;
}

Result<> Encoder::flush()
{
    if (!isOpen())
        return Result<>::eof();
    return send(nullptr);
}

Result<std::shared_ptr<Packet>> Encoder::receive()
{
    if (!m_pending.empty())
        return m_pending.pop();
    auto packet = sparePacket();
    int code = avcodec_receive_packet(m_pointer, packet->pointer());
    return makeResult(code, true, true, std::move(packet));
}

void Encoder::drain()
{
    for (;;) {
        auto packet = sparePacket();
        int code = avcodec_receive_packet(m_pointer, packet->pointer());
        // Nothing more for now, or the end: `receive()` asks FFmpeg again and
        // gets the same answer once the kept packets are gone.
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return;
        auto result = makeResult(code, true, true, std::move(packet));
        bool failed = result.isError();
        m_pending.push(std::move(result));
        if (failed)
            return;
    }
}

std::shared_ptr<Packet> Encoder::sparePacket()
{
    return m_packets.take([] { return Packet::make(); }, [](Packet& kept) { kept.unref(); });
}

}
