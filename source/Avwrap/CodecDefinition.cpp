#include "Avwrap/CodecDefinition.hpp"

namespace avwrap {

namespace {

std::shared_ptr<CodecDefinition> wrap(const AVCodec* codec)
{
    return codec ? CodecDefinition::make(codec) : nullptr;
}

}

std::shared_ptr<CodecDefinition> CodecDefinition::make(const AVCodec* pointer)
{
    return std::shared_ptr<CodecDefinition>(new CodecDefinition(pointer));
}

std::shared_ptr<CodecDefinition> CodecDefinition::encoder(AVCodecID id)
{
    return wrap(avcodec_find_encoder(id));
}

std::shared_ptr<CodecDefinition> CodecDefinition::encoder(const std::string& name)
{
    return wrap(avcodec_find_encoder_by_name(name.c_str()));
}

std::shared_ptr<CodecDefinition> CodecDefinition::decoder(AVCodecID id)
{
    return wrap(avcodec_find_decoder(id));
}

std::shared_ptr<CodecDefinition> CodecDefinition::decoder(const std::string& name)
{
    return wrap(avcodec_find_decoder_by_name(name.c_str()));
}

std::vector<PixelFormat> CodecDefinition::pixelFormats() const
{
    std::vector<PixelFormat> formats;
    for (auto* format = m_pointer->pix_fmts; format && *format != AV_PIX_FMT_NONE; ++format)
        formats.push_back(avwrapped(*format));
    return formats;
}

std::vector<SampleFormat> CodecDefinition::sampleFormats() const
{
    std::vector<SampleFormat> formats;
    for (auto* format = m_pointer->sample_fmts; format && *format != AV_SAMPLE_FMT_NONE; ++format)
        formats.push_back(avwrapped(*format));
    return formats;
}

}
