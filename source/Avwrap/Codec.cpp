#include "Avwrap/Codec.hpp"

#include "Avwrap/Result.hpp"

namespace avwrap {

Codec::~Codec()
{
    avcodec_free_context(&m_pointer);
}

std::shared_ptr<CodecDefinition> Codec::definition() const
{
    return m_pointer->codec ? CodecDefinition::make(m_pointer->codec) : nullptr;
}

// The channel fields are deprecated in FFmpeg 5.1 in favour of the channel
// layout record; the buffer sinks report them, so they are used here only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

int Codec::channelCount() const
{
    return m_pointer->channels;
}

void Codec::setChannelCount(int count)
{
    m_pointer->channels = count;
}

std::int64_t Codec::channelLayout() const
{
    return static_cast<std::int64_t>(m_pointer->channel_layout);
}

void Codec::setChannelLayout(std::int64_t layout)
{
    m_pointer->channel_layout = static_cast<std::uint64_t>(layout);
}

#pragma GCC diagnostic pop

void Codec::open()
{
    handle(avcodec_open2(m_pointer, nullptr, nullptr), false, false, "Failed to open codec.");
}

void Codec::close()
{
    discardPending();
    handle(avcodec_close(m_pointer), false, false, "Failed to close codec.");
}

void Codec::update(const AVCodecParameters& parameters)
{
    handle(avcodec_parameters_to_context(m_pointer, &parameters), false, false, "Failed to apply codec parameters.");
}

void update(AVCodecParameters& parameters, const Codec& from)
{
    handle(avcodec_parameters_from_context(&parameters, from.pointer()), false, false, "Failed to update codec parameters.");
}

}
