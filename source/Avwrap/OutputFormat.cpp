#include "Avwrap/OutputFormat.hpp"

#include "Avwrap/Packet.hpp"

namespace avwrap {

std::shared_ptr<OutputFormatStream> OutputFormatStream::make(const std::shared_ptr<OutputFormat>& format)
{
    // The list holds the streams the context had before this one first.
    format->streams();
    AVStream* pointer = avformat_new_stream(format->pointer(), nullptr);
    if (!pointer)
        return nullptr;
    std::shared_ptr<OutputFormatStream> stream(new OutputFormatStream(format, pointer));
    format->m_streams->push_back(stream);
    return stream;
}

std::shared_ptr<OutputFormat> OutputFormat::make(const std::string& path)
{
    AVFormatContext* context = nullptr;
    handle(avformat_alloc_output_context2(&context, nullptr, nullptr, path.c_str()), false, false, "Could not create output.");
    return std::shared_ptr<OutputFormat>(new OutputFormat(context));
}

OutputFormat::~OutputFormat()
{
    if (m_headerWritten && !m_trailerTried && (m_pointer->pb || (m_pointer->oformat->flags & AVFMT_NOFILE)))
        av_write_trailer(m_pointer);
    if (m_ownsFile)
        avio_closep(&m_pointer->pb);
    avformat_free_context(m_pointer);
}

const std::vector<std::shared_ptr<OutputFormatStream>>& OutputFormat::streams()
{
    if (!m_streams) {
        std::vector<std::shared_ptr<OutputFormatStream>> streams;
        auto self = shared_from_this();
        for (unsigned index = 0; index < m_pointer->nb_streams; ++index)
            streams.push_back(std::shared_ptr<OutputFormatStream>(new OutputFormatStream(self, m_pointer->streams[index])));
        m_streams = std::move(streams);
    }
    return *m_streams;
}

std::shared_ptr<OutputFormatDefinition> OutputFormat::format()
{
    if (!m_format)
        m_format = OutputFormatDefinition::make(m_pointer->oformat);
    return m_format;
}

void OutputFormat::open(const std::string& path)
{
    // A second open replaces the first file rather than leaking its I/O context.
    if (m_ownsFile) {
        avio_closep(&m_pointer->pb);
        m_ownsFile = false;
    }
    handle(avio_open(&m_pointer->pb, path.c_str(), AVIO_FLAG_WRITE), false, false, "Couldn't open output file.");
    m_ownsFile = true;
}

void OutputFormat::writeHeader(const std::optional<KeyedMap>& options)
{
    // The dictionary, with whatever options the muxer left unused, is freed on
    // every path by its owner.
    Dictionary dictionary = options ? Dictionary::construct(*options) : Dictionary();
    handle(avformat_write_header(m_pointer, options ? dictionary.address() : nullptr), false, false, std::nullopt);
    m_headerWritten = true;
}

Result<> OutputFormat::write(const std::shared_ptr<Packet>& packet)
{
    return makeResult(av_interleaved_write_frame(m_pointer, packet ? packet->pointer() : nullptr), false, false);
}

void OutputFormat::writeTrailer()
{
    m_trailerTried = true;
    handle(av_write_trailer(m_pointer), false, false, std::nullopt);
}

void OutputFormat::dump(std::optional<std::string> path)
{
    av_dump_format(m_pointer, 0, path ? path->c_str() : m_pointer->url, 1);
}

}
