#include "Media/Writer/Writer.Palette.hpp"

#include "Avwrap/Encoder.hpp"
#include "Avwrap/FilterGraph.hpp"
#include "Avwrap/OutputFormat.hpp"
#include "Avwrap/VideoBufferSinkFilter.hpp"
#include "Avwrap/VideoBufferSourceFilter.hpp"
#include "Avwrap/Transcode/File/OutputFile.hpp"
#include "Avwrap/Transcode/Filter/FilterGraph.hpp"
#include "Avwrap/Transcode/Filter/InputFilter.hpp"
#include "Avwrap/Transcode/Filter/OutputFilter.hpp"
#include "Avwrap/Transcode/Session/FrameBuffer.hpp"

extern "C" {
#include <libavutil/opt.h>
}

namespace media {

std::string PaletteWriter::Configuration::description() const
{
    return "Configuration(size: <w:" + std::to_string(size.width) + " h:" + std::to_string(size.height) + ">, colors: "
        + (colorCount ? std::to_string(*colorCount) : std::string("none")) + ")";
}

std::string PaletteWriter::filterDescription(std::optional<std::int64_t> colorCount)
{
    const std::int64_t colors = colorCount.value_or(256);
    if (colors < 4 || colors > 256)
        throw WriterConfigurationError("colour count", colors, 4, 256);
    return "palettegen=stats_mode=diff:max_colors=" + std::to_string(colors) + ":reserve_transparent=0";
}

std::shared_ptr<PaletteWriter> PaletteWriter::make(std::filesystem::path url, const Configuration& configuration)
{
    const std::string description = filterDescription(configuration.colorCount);
    auto frameBuffer = quillex::FrameBuffer::make();

    // The PNG: one stream. The image2 muxer would read a '%' in the name as a frame
    // number pattern; "update" makes it write exactly the file named.
    auto format = avwrap::OutputFormat::make(url.string());
    if (format->pointer()->priv_data)
        av_opt_set_int(format->pointer()->priv_data, "update", 1, 0);
    auto outputFile = quillex::OutputFile::make(format);
    auto stream = quillex::OutputFile::Stream::make(avwrap::OutputFormatStream::make(format), avwrap::Encoder::make(AV_CODEC_ID_PNG));
    stream->setFile(outputFile);
    outputFile->setStreams({stream});

    auto primitive = avwrap::FilterGraph::make();
    auto source = avwrap::VideoBufferSourceFilter::make(primitive, "in", int(configuration.size.width), int(configuration.size.height),
        configuration.pixel.format, avwrap::Rational(1, 1));
    auto sink = avwrap::VideoBufferSinkFilter::make(primitive, "out", std::vector {avwrap::PixelFormat::rgba});
    primitive->parse(description, {{"in", source}}, {{"out", sink}});
    primitive->configure();
    auto graph = quillex::FilterGraph::make(primitive);
    auto input = quillex::InputFilter::make(graph, source);
    auto output = quillex::OutputFilter::make(graph, sink);
    graph->inputs().push_back(input);
    graph->outputs().push_back(output);

    auto session = quillex::Session::make({frameBuffer}, {stream}, {graph});
    frameBuffer->setFrameReceivers({input});
    input->setFrameProvider(frameBuffer);
    output->setFrameReceivers({stream});
    stream->setFrameProvider(output);
    stream->configure();

    return makeWriter<PaletteWriter>([](const std::shared_ptr<PaletteWriter>& writer) { installSession(writer); },
        Parts {session, frameBuffer, configuration.pixel.format, std::move(url), configuration.size}, configuration, outputFile);
}

PaletteWriter::PaletteWriter(const Making& making, Parts parts, Configuration configuration, std::shared_ptr<quillex::OutputFile> outputFile)
    : SessionWriter(making, std::move(parts))
    , m_configuration(std::move(configuration))
    , m_outputFile(std::move(outputFile))
{
}

void PaletteWriter::flush()
{
    m_outputFile->flush();
}

}
