#include "Media/Writer/Writer.GIF.FFmpeg.hpp"

#include "Media/Dither.hpp"
#include "Media/Media.hpp"
#include "Media/Writer/Writer.GIF.Dither.hpp"

#include "Avwrap/BufferSourceFilter.hpp"
#include "Avwrap/Decoder.hpp"
#include "Avwrap/Encoder.hpp"
#include "Avwrap/FilterGraph.hpp"
#include "Avwrap/FormatDefinition.hpp"
#include "Avwrap/InputFormat.hpp"
#include "Avwrap/OutputFormat.hpp"
#include "Avwrap/VideoBufferSinkFilter.hpp"
#include "Avwrap/VideoBufferSourceFilter.hpp"
#include "Avwrap/Transcode/File/InputFile.hpp"
#include "Avwrap/Transcode/File/OutputFile.hpp"
#include "Avwrap/Transcode/Filter/FilterGraph.hpp"
#include "Avwrap/Transcode/Filter/InputFilter.hpp"
#include "Avwrap/Transcode/Filter/OutputFilter.hpp"
#include "Avwrap/Transcode/Session/EncodingStage.hpp"
#include "Avwrap/Transcode/Session/FrameBuffer.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/Media/SampleBuffer.hpp"

#include <cmath>

namespace media {

namespace {

std::string ditherName(const media::Configuration::GIF& gif)
{
    return gif.dither ? std::string(native(*gif.dither)) : std::string("none");
}

void check(const media::Configuration::GIF& gif)
{
    if (gif.palette.colorCount < 4 || gif.palette.colorCount > 256)
        throw WriterConfigurationError("colour count", gif.palette.colorCount, 4, 256);
    if (gif.bayerScale < 0 || gif.bayerScale > 5)
        throw WriterConfigurationError("Bayer scale", gif.bayerScale, 0, 5);
}

// Ordered dithering (or none) against one palette maps each pixel by its colour
// and position alone, so the frame can be dithered in bands on several cores.
bool dithersInBands(const media::Configuration::GIF& gif, avwrap::PixelFormat format)
{
    return (!gif.dither || *gif.dither == Dither::bayer) && BandedPaletteUse::takes(format);
}

}

std::string FFmpegGIFWriter::filterDescription(bool withPalette, const media::Configuration::GIF& gif)
{
    check(gif);
    const std::string bayer = std::to_string(gif.bayerScale);
    if (withPalette)
        return "[in][palette] paletteuse=dither=" + ditherName(gif) + ":bayer_scale=" + bayer;
    const bool global = media::Configuration::Palette::isGlobal(gif.palette.mode);
    return "split [main][palette];[palette] palettegen=stats_mode=single:max_colors=" + std::to_string(gif.palette.colorCount)
        + ":reserve_transparent=0 [palette];[main][palette] paletteuse=dither=" + ditherName(gif) + ":bayer_scale=" + bayer
        + ":diff_mode=" + (global ? "rectangle" : "none") + ":new=" + (global ? "0" : "1");
}

std::int64_t FFmpegGIFWriter::loopOption(std::int64_t repeatCount)
{
    if (repeatCount == 0)
        return -1;
    if (repeatCount == -1)
        return 0;
    return repeatCount;
}

std::int64_t FFmpegGIFWriter::finalDelayOption(double repeatPause)
{
    if (repeatPause == 0)
        return -1;
    return std::llround(repeatPause * 100);
}

std::shared_ptr<FFmpegGIFWriter> FFmpegGIFWriter::make(std::filesystem::path url, std::optional<std::filesystem::path> palette,
    const GIFWriter::Configuration& configuration)
{
    const std::string description = filterDescription(palette.has_value(), configuration.gif);
    auto frameBuffer = quillex::FrameBuffer::make();

    auto format = avwrap::OutputFormat::make(url.string());
    auto outputFile = quillex::OutputFile::make(format);
    auto outputStream = quillex::OutputFile::Stream::make(avwrap::OutputFormatStream::make(format),
        avwrap::Encoder::make(format->format()->videoCodec()));
    outputStream->setFile(outputFile);
    outputFile->setStreams({outputStream});
    // Dithering on the session's thread (and the bands' threads), encoding on the
    // stage's. The stream configures from the graph output.
    auto stage = quillex::EncodingStage::make(outputStream);

    std::shared_ptr<quillex::InputFile> paletteFile;
    std::shared_ptr<quillex::Session> session;
    std::shared_ptr<quillex::OutputFilter> output;
    const int width = int(configuration.size.width);
    const int height = int(configuration.size.height);
    // Stamped in centiseconds, square pixels.
    const avwrap::Rational timeBase(1, 100);
    const avwrap::Rational pixelAspect(1, 1);
    if (palette && dithersInBands(configuration.gif, configuration.pixel.format)) {
        // The bands give the GIF's frames; the graph only passes them on, and
        // describes them to the encoder as paletteuse would.
        BandedPaletteUse::Palette still;
        try {
            still = BandedPaletteUse::readPalette(*palette);
        } catch (const std::invalid_argument&) {
            throw WriterConfigurationError("palette stream count", 0, 1, 1);
        }
        auto bands = BandedPaletteUse::make(width, height, configuration.pixel.format, still,
            configuration.gif.dither ? std::optional<int>(int(configuration.gif.bayerScale)) : std::nullopt,
            std::size_t(platform::foundation::availableProcessorCount()));
        auto primitive = avwrap::FilterGraph::make();
        auto source = avwrap::VideoBufferSourceFilter::make(primitive, "in", width, height, avwrap::avwrapped(AV_PIX_FMT_PAL8), timeBase,
            pixelAspect);
        auto sink = avwrap::VideoBufferSinkFilter::make(primitive, "out");
        primitive->parse("null", {{"in", source}}, {{"out", sink}});
        primitive->configure();
        auto graph = quillex::FilterGraph::make(primitive);
        auto passing = quillex::InputFilter::make(graph, source);
        graph->inputs().push_back(passing);
        output = quillex::OutputFilter::make(graph, sink);
        graph->outputs().push_back(output);
        session = quillex::Session::make({frameBuffer}, {stage}, {graph});
        frameBuffer->setFrameReceivers({bands});
        bands->setFrameProvider(frameBuffer);
        bands->setFrameReceivers({passing});
        // The session asks the buffer for frames through the graph input.
        passing->setFrameProvider(frameBuffer);
    } else {
        if (palette) {
            auto paletteFormat = avwrap::InputFormat::make(palette->string());
            std::vector<std::shared_ptr<quillex::InputFile::Stream>> streams;
            for (const auto& stream : paletteFormat->streams()) {
                auto decoder = avwrap::Decoder::make(*stream);
                if (stream->pointer()->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                    decoder->setFrameRate(stream->guessFrameRate());
                // The source made from the decoder takes its time base from it.
                decoder->setTimeBase(stream->timeBase());
                if (stream->pointer()->codecpar->codec_type == AVMEDIA_TYPE_VIDEO || stream->pointer()->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                    decoder->open();
                streams.push_back(quillex::InputFile::Stream::make(stream, decoder));
            }
            if (streams.empty())
                throw WriterConfigurationError("palette stream count", 0, 1, 1);
            paletteFile = quillex::InputFile::make(paletteFormat);
            for (auto& stream : streams)
                stream->setFile(paletteFile);
            paletteFile->setStreams(streams);
        }

        auto primitive = avwrap::FilterGraph::make();
        std::map<std::string, std::shared_ptr<avwrap::BufferSourceFilter>> sources;
        if (paletteFile)
            sources["palette"] = avwrap::BufferSourceFilter::construct(primitive, "palette", *paletteFile->streams().front()->decoder());
        sources["in"] = avwrap::VideoBufferSourceFilter::make(primitive, "in", width, height, configuration.pixel.format, timeBase, pixelAspect);
        std::map<std::string, std::shared_ptr<avwrap::BufferSinkFilter>> sinks {{"out", avwrap::VideoBufferSinkFilter::make(primitive, "out")}};
        primitive->parse(description, sources, sinks);
        primitive->configure();
        auto graph = quillex::FilterGraph::make(primitive);
        std::map<std::string, std::shared_ptr<quillex::InputFilter>> inputs;
        for (auto& [name, source] : sources) {
            inputs[name] = quillex::InputFilter::make(graph, source);
            graph->inputs().push_back(inputs[name]);
        }
        output = quillex::OutputFilter::make(graph, sinks["out"]);
        graph->outputs().push_back(output);

        std::vector<std::shared_ptr<quillex::FrameProvider>> providers;
        if (paletteFile)
            providers.push_back(paletteFile->streams().front());
        providers.push_back(frameBuffer);
        session = quillex::Session::make(providers, {stage}, {graph});
        frameBuffer->setFrameReceivers({inputs["in"]});
        inputs["in"]->setFrameProvider(frameBuffer);
        if (paletteFile) {
            paletteFile->streams().front()->setFrameReceivers({inputs["palette"]});
            inputs["palette"]->setFrameProvider(paletteFile->streams().front());
        }
    }
    output->setFrameReceivers({stage});
    stage->setFrameProvider(output);
    outputStream->setFrameProvider(output);
    outputStream->configure();

    format->open(url.string());
    try {
        format->writeHeader(avwrap::KeyedMap {{"loop", loopOption(configuration.gif.repeatCount)},
            {"final_delay", finalDelayOption(configuration.gif.repeatPause)}});
    } catch (...) {
        // Nothing of a GIF that never got its header is worth keeping.
        std::error_code ignored;
        std::filesystem::remove(url, ignored);
        throw;
    }
    // The muxer options went with this header; the file must not write another.
    outputFile->markHeaderWritten();

    return makeWriter<FFmpegGIFWriter>([](const std::shared_ptr<FFmpegGIFWriter>& writer) { installSession(writer); },
        Parts {session, frameBuffer, configuration.pixel.format, url, configuration.size}, std::move(palette), configuration, paletteFile, outputFile);
}

FFmpegGIFWriter::FFmpegGIFWriter(const Making& making, Parts parts, std::optional<std::filesystem::path> paletteURL,
    GIFWriter::Configuration configuration, std::shared_ptr<quillex::InputFile> paletteFile, std::shared_ptr<quillex::OutputFile> outputFile)
    : SessionWriter(making, std::move(parts))
    , m_paletteURL(std::move(paletteURL))
    , m_configuration(std::move(configuration))
    , m_paletteFile(std::move(paletteFile))
    , m_outputFile(std::move(outputFile))
{
}

bool FFmpegGIFWriter::write(const SampleBufferPtr& sample)
{
    const platform::media::MediaTime time = sample->presentationTimeStamp();
    if (auto previous = m_pts.get()) {
        if (!(centiseconds(*previous) < centiseconds(time))) {
            if (time <= *previous)
                logError([&] {
                    return "media.FFmpegGIFWriter received sample with invalid " + time.description() + " pts (previous: " + previous->description()
                        + "), skipping.";
                });
            else
                logWarning([&] {
                    return "media.FFmpegGIFWriter received sample with unsupported " + time.description() + " pts (previous: "
                        + previous->description() + "), skipping.";
                });
            return true;
        }
    }
    // Only a sample taken counts: one refused while the writer is busy comes again
    // with the same time, and must not be skipped as a repeat.
    if (!Writer::write(sample))
        return false;
    m_pts.set(time);
    return true;
}

void FFmpegGIFWriter::flush()
{
    m_outputFile->flush();
}

}
