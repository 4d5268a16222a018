#include "Avwrap/InputFormat.hpp"

#include "Avwrap/Dictionary.hpp"
#include "Avwrap/Packet.hpp"

#include <filesystem>
#include <system_error>

namespace avwrap {

std::shared_ptr<InputFormat> InputFormat::make(const std::string& path)
{
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    std::string location = error ? path : absolute.string();

    auto options = Dictionary::construct({
        { "protocol_whitelist", std::string("file") },
        { "format_whitelist", std::string(allowedDemuxers) },
    });
    AVFormatContext* context = nullptr;
    // On failure FFmpeg frees the context it made; options it did not use stay
    // in the dictionary, which frees them.
    handle(avformat_open_input(&context, location.c_str(), nullptr, options.address()), false, false, "Cannot create input format.");

    std::shared_ptr<InputFormat> format(new InputFormat(context));
    handle(avformat_find_stream_info(context, nullptr), false, false, "Cannot find stream information.");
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
