#include "Avwrap/InputFormat.hpp"

#include "Avwrap/Dictionary.hpp"
#include "Avwrap/Packet.hpp"

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace avwrap {

namespace {

// The pixel buffer limits of the media layer, which every decoded picture ends in.
constexpr std::int64_t maximumSide = 16384;
constexpr std::int64_t maximumPixelCount = std::int64_t(1) << 27;

bool withinSizeCaps(std::int64_t width, std::int64_t height)
{
    return width >= 0 && height >= 0 && width <= maximumSide && height <= maximumSide && width * height <= maximumPixelCount;
}

}

std::shared_ptr<InputFormat> InputFormat::make(const std::string& path)
{
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    std::string location = error ? path : absolute.string();

    auto options = Dictionary::construct({
        { "protocol_whitelist", std::string("file") },
        { "format_whitelist", std::string(allowedDemuxers) },
        // For image2 alone: a "%" in a file name is a character, never a pattern
        // that opens sibling files as a sequence.
        { "pattern_type", std::string("none") },
    });
    AVFormatContext* context = nullptr;
    // On failure FFmpeg frees the context it made; options it did not use stay
    // in the dictionary, which frees them.
    handle(avformat_open_input(&context, location.c_str(), nullptr, options.address()), false, false, "Cannot create input format.");

    std::shared_ptr<InputFormat> format(new InputFormat(context));
    // Probing decodes a picture of the size the header claims: the size is checked
    // first, and the probing decoders refuse anything larger.
    for (unsigned index = 0; index < context->nb_streams; ++index) {
        const AVCodecParameters* parameters = context->streams[index]->codecpar;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && !withinSizeCaps(parameters->width, parameters->height))
            handle(AVERROR(ERANGE), false, false, "The picture size is not supported.");
    }
    std::vector<Dictionary> probeOptions;
    std::vector<AVDictionary*> probeDictionaries;
    for (unsigned index = 0; index < context->nb_streams; ++index) {
        probeOptions.push_back(Dictionary::construct({ { "max_pixels", maximumPixelCount } }));
        probeDictionaries.push_back(probeOptions.back().get());
    }
    const int probed = avformat_find_stream_info(context, probeDictionaries.empty() ? nullptr : probeDictionaries.data());
    // FFmpeg freed the dictionaries it was given and left new ones (the options it
    // did not use) in their place: those are the ones to free.
    for (std::size_t index = 0; index < probeDictionaries.size(); ++index)
        *probeOptions[index].address() = probeDictionaries[index];
    handle(probed, false, false, "Cannot find stream information.");
    return format;
}

InputFormat::~InputFormat()
{
    avformat_close_input(&m_pointer);
}

const std::vector<std::shared_ptr<InputFormatStream>>& InputFormat::streams()
{
    if (!m_streams) {
        std::vector<std::shared_ptr<InputFormatStream>> streams;
        auto self = shared_from_this();
        for (unsigned index = 0; index < m_pointer->nb_streams; ++index)
            streams.push_back(std::shared_ptr<InputFormatStream>(new InputFormatStream(self, m_pointer->streams[index])));
        m_streams = std::move(streams);
    }
    return *m_streams;
}

std::shared_ptr<InputFormatDefinition> InputFormat::format()
{
    if (!m_format)
        m_format = InputFormatDefinition::make(m_pointer->iformat);
    return m_format;
}

Result<std::shared_ptr<Packet>> InputFormat::read()
{
    auto packet = Packet::make();
    int code = av_read_frame(m_pointer, packet->pointer());
    return makeResult(code, true, true, std::move(packet));
}

void InputFormat::dump(std::optional<std::string> path)
{
    av_dump_format(m_pointer, 0, path ? path->c_str() : m_pointer->url, 0);
}

}
