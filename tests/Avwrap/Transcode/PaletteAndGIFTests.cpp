#include "Avwrap/BufferSinkFilter.hpp"
#include "Avwrap/BufferSourceFilter.hpp"
#include "Avwrap/Decoder.hpp"
#include "Avwrap/Encoder.hpp"
#include "Avwrap/FilterGraph.hpp"
#include "Avwrap/InputFormat.hpp"
#include "Avwrap/OutputFormat.hpp"
#include "Avwrap/Recycling.hpp"
#include "Avwrap/VideoBufferSinkFilter.hpp"
#include "Avwrap/VideoBufferSourceFilter.hpp"
#include "Avwrap/Transcode/File/InputFile.hpp"
#include "Avwrap/Transcode/File/OutputFile.hpp"
#include "Avwrap/Transcode/Session/EncodingStage.hpp"
#include "Avwrap/Transcode/Session/FrameBuffer.hpp"
#include "Avwrap/Transcode/Session/Session.hpp"

#include "Support.hpp"
#include "Support/AllocationCount.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>

namespace quillex {
namespace { namespace TAVRO_TEST_FILE {

constexpr int width = 320;
constexpr int height = 240;
constexpr int frameCount = 30;

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty())
            result.push_back(line);
    }
    return result;
}

// The loop count of the GIF's NETSCAPE2.0 application extension; none without one.
std::optional<int> loopCount(const std::vector<std::uint8_t>& bytes)
{
    const std::string marker = "NETSCAPE2.0";
    auto found = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
    if (found == bytes.end() || bytes.end() - found < static_cast<long>(marker.size() + 4))
        return std::nullopt;
    auto block = found + marker.size();
    if (block[0] != 3 || block[1] != 1)
        return std::nullopt;
    return block[2] | (block[3] << 8);
}

// The frames a session encodes: pushed from this thread while the session runs.
void feed(FrameBuffer& buffer)
{
    for (int index = 0; index < frameCount; ++index)
        buffer.push(test::makeArgbFrame(width, height, index, index * 10));
    buffer.finish();
}

using Feeder = std::function<void(FrameBuffer&)>;

void runToTheEnd(const std::shared_ptr<Session>& session, const std::shared_ptr<FrameBuffer>& buffer, const Feeder& feeder = feed)
{
    session->start();
    feeder(*buffer);
    // Until the loop has returned too (it holds the session until then): the
    // owner flushes the file only after that.
    ASSERT_TRUE(test::waitUntil([&] { return isTerminated(session->state()) && session.use_count() == 1; }, std::chrono::seconds(60)));
    ASSERT_EQ(session->state(), Session::State::finished) << name(session->state());
}

void makePalette(const std::string& path, const Feeder& feeder = feed)
{
    auto primitive = avwrap::FilterGraph::make();
    auto source = avwrap::VideoBufferSourceFilter::make(primitive, "in", width, height, avwrap::PixelFormat(AV_PIX_FMT_ARGB),
        avwrap::Rational(1, 100), avwrap::Rational(1, 1));
    auto format = avwrap::OutputFormat::make(path);
    auto formatStream = avwrap::OutputFormatStream::make(format);
    auto encoder = avwrap::Encoder::make(AV_CODEC_ID_PNG);
    auto sink = avwrap::BufferSinkFilter::construct(primitive, "out", *encoder);
    primitive->parse("palettegen=max_colors=256:reserve_transparent=0", { { "in", source } }, { { "out", sink } });
    primitive->configure();

    auto graph = FilterGraph::make(primitive);
    auto input = InputFilter::make(graph, source);
    auto output = OutputFilter::make(graph, sink);
    graph->inputs().push_back(input);
    graph->outputs().push_back(output);

    auto file = OutputFile::make(format);
    auto stream = OutputFile::Stream::make(formatStream, encoder);
    stream->setFile(file);
    file->setStreams({ stream });
    output->setFrameReceivers({ stream });
    stream->setFrameProvider(output);
    stream->configure();

    auto buffer = FrameBuffer::make();
    buffer->setFrameReceivers({ input });
    input->setFrameProvider(buffer);

    auto session = Session::make({ buffer }, { stream }, { graph });
    runToTheEnd(session, buffer, feeder);
    file->flush();
    EXPECT_EQ(file->state(), OutputFile::State::finished);
}

struct GIFOptions {
    int loop;
    int finalDelay;
    // The encoder on a thread of its own behind an encoding stage.
    bool staged = false;
};

void makeGIF(const std::string& palettePath, const std::string& path, GIFOptions options, const Feeder& feeder = feed)
{
    auto paletteFormat = avwrap::InputFormat::make(palettePath);
    const auto& paletteStreams = paletteFormat->streams();
    ASSERT_FALSE(paletteStreams.empty());
    auto decoder = avwrap::Decoder::make(*paletteStreams[0]);
    decoder->setFrameRate(paletteStreams[0]->guessFrameRate());
    decoder->open();
    auto paletteFile = InputFile::make(paletteFormat);
    auto paletteStream = InputFile::Stream::make(paletteStreams[0], decoder);
    paletteStream->setFile(paletteFile);
    paletteFile->setStreams({ paletteStream });

    auto primitive = avwrap::FilterGraph::make();
    auto paletteSource = avwrap::BufferSourceFilter::construct(primitive, "palette", *decoder);
    auto source = avwrap::VideoBufferSourceFilter::make(primitive, "in", width, height, avwrap::PixelFormat(AV_PIX_FMT_ARGB),
        avwrap::Rational(1, 100), avwrap::Rational(1, 1));
    auto sink = avwrap::VideoBufferSinkFilter::make(primitive, "out");
    primitive->parse("[in][palette] paletteuse=dither=bayer:bayer_scale=3", { { "in", source }, { "palette", paletteSource } },
        { { "out", sink } });
    primitive->configure();

    auto graph = FilterGraph::make(primitive);
    auto input = InputFilter::make(graph, source);
    auto paletteInput = InputFilter::make(graph, paletteSource);
    auto output = OutputFilter::make(graph, sink);
    graph->setInputs({ input, paletteInput });
    graph->outputs().push_back(output);

    auto format = avwrap::OutputFormat::make(path);
    auto formatStream = avwrap::OutputFormatStream::make(format);
    auto encoder = avwrap::Encoder::make(AV_CODEC_ID_GIF);
    auto file = OutputFile::make(format);
    auto stream = OutputFile::Stream::make(formatStream, encoder);
    stream->setFile(file);
    file->setStreams({ stream });
    std::shared_ptr<FrameReceiver> receiver = stream;
    if (options.staged)
        receiver = EncodingStage::make(stream);
    output->setFrameReceivers({ receiver });
    receiver->setFrameProvider(output);
    stream->setFrameProvider(output);
    stream->configure();

    // The muxer options go with the header, which the owner writes itself.
    format->open(path);
    format->writeHeader(avwrap::KeyedMap { { "loop", std::int64_t(options.loop) }, { "final_delay", std::int64_t(options.finalDelay) } });
    file->markHeaderWritten();

    auto buffer = FrameBuffer::make();
    buffer->setFrameReceivers({ input });
    input->setFrameProvider(buffer);
    paletteStream->setFrameReceivers({ paletteInput });
    paletteInput->setFrameProvider(paletteStream);

    auto session = Session::make({ buffer, paletteStream }, { receiver }, { graph });
    runToTheEnd(session, buffer, feeder);
    EXPECT_TRUE(stream->isFinished());
    file->flush();
    EXPECT_EQ(file->state(), OutputFile::State::finished);
}

TEST(PaletteAndGIF, SyntheticFramesBecomeAPaletteAndThenAnAnimatedGIF)
{
    test::TemporaryDirectory directory;
    auto palette = directory.file("palette.png");
    ASSERT_NO_FATAL_FAILURE(makePalette(palette));
    auto paletteProbe = lines(test::ffprobe({ "-select_streams", "v:0", "-show_entries", "stream=codec_name,width,height", "-of",
        "default=noprint_wrappers=1", palette }));
    EXPECT_EQ(paletteProbe, (std::vector<std::string> { "codec_name=png", "width=16", "height=16" }));

    auto gif = directory.file("animation.gif");
    ASSERT_NO_FATAL_FAILURE(makeGIF(palette, gif, { 3, 150 }));
    auto frames = lines(test::ffprobe({ "-count_frames", "-select_streams", "v:0", "-show_entries",
        "stream=codec_name,width,height,nb_read_frames", "-of", "default=noprint_wrappers=1", gif }));
    EXPECT_EQ(frames, (std::vector<std::string> { "codec_name=gif", "width=320", "height=240", "nb_read_frames=30" }));
    // One frame per tenth of a second; the last one shows for the final delay.
    auto durations = lines(test::ffprobe({ "-select_streams", "v:0", "-show_entries", "packet=duration", "-of", "csv=p=0", gif }));
    ASSERT_EQ(durations.size(), static_cast<std::size_t>(frameCount));
    EXPECT_EQ(durations.front(), "10");
    EXPECT_EQ(durations.back(), "150");
    EXPECT_EQ(loopCount(test::readFile(gif)), 3);
}

TEST(PaletteAndGIF, EncoderOnAStageOfItsOwnWritesTheSameBytes)
{
    test::TemporaryDirectory directory;
    auto palette = directory.file("palette.png");
    ASSERT_NO_FATAL_FAILURE(makePalette(palette));
    auto direct = directory.file("direct.gif");
    auto staged = directory.file("staged.gif");
    ASSERT_NO_FATAL_FAILURE(makeGIF(palette, direct, { 0, 100 }));
    ASSERT_NO_FATAL_FAILURE(makeGIF(palette, staged, { 0, 100, true }));
    auto bytes = test::readFile(staged);
    EXPECT_GT(bytes.size(), 1000u);
    EXPECT_TRUE(bytes == test::readFile(direct));
}

// A feeder as a capture or a writer's input would be: a few pictures handed out
// again by reference in frame objects used again, the queue kept short. It
// counts the allocations of the whole process over `measured` frames after
// `warmUp` frames, while the session filters and encodes them.
struct CountingFeeder {
    int warmUp = 30;
    int measured = 300;
    long allocations = -1;
    bool waitedTooLong = false;

    void operator()(FrameBuffer& buffer)
    {
        std::vector<std::shared_ptr<avwrap::Frame>> pictures;
        for (int index = 0; index < 8; ++index)
            pictures.push_back(test::makeArgbFrame(width, height, index));
        avwrap::Recycler<avwrap::Frame> frames(8);
        // Every thread's allocations, from the first measured frame on.
        std::optional<support::AllocationCount> count;
        for (int index = 0; index < warmUp + measured; ++index) {
            if (index == warmUp)
                count.emplace();
            if (!buffer.waitForSpace(2, std::chrono::minutes(2)))
                waitedTooLong = true;
            auto frame = frames.take([] { return avwrap::Frame::make(); }, [](avwrap::Frame& kept) { kept.unref(); });
            if (av_frame_ref(frame->pointer(), pictures[std::size_t(index) % pictures.size()]->pointer()) < 0)
                waitedTooLong = true;
            frame->setPts(index * 10);
            buffer.push(frame);
        }
        allocations = long(count->allocations());
        buffer.finish();
    }
};

TEST(PaletteAndGIF, SteadyPassesAllocateNothingPerFrame)
{
    test::TemporaryDirectory directory;
    auto palette = directory.file("palette.png");
    CountingFeeder palettePass;
    ASSERT_NO_FATAL_FAILURE(makePalette(palette, std::ref(palettePass)));
    EXPECT_FALSE(palettePass.waitedTooLong);
    CountingFeeder gifPass;
    ASSERT_NO_FATAL_FAILURE(makeGIF(palette, directory.file("animation.gif"), { 0, 100, true }, std::ref(gifPass)));
    EXPECT_FALSE(gifPass.waitedTooLong);
    // FFmpeg's own allocations (C, not counted here) aside: none per frame.
    // A handful over the ten seconds these frames stand for is allowed.
    std::printf("allocations over %d frames: palette pass %ld, GIF pass %ld\n", gifPass.measured, palettePass.allocations,
        gifPass.allocations);
    EXPECT_LE(palettePass.allocations, 10);
    EXPECT_LE(gifPass.allocations, 10);
}

}}
}
