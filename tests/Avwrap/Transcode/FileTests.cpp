#include "Avwrap/BufferSinkFilter.hpp"
#include "Avwrap/Decoder.hpp"
#include "Avwrap/Encoder.hpp"
#include "Avwrap/InputFormat.hpp"
#include "Avwrap/OutputFormat.hpp"
#include "Avwrap/Packet.hpp"
#include "Avwrap/Transcode/File/InputFile.hpp"
#include "Avwrap/Transcode/File/OutputFile.hpp"
#include "Avwrap/Transcode/Session/EncodingStage.hpp"
#include "Avwrap/Transcode/Session/FrameBuffer.hpp"
#include "Avwrap/Transcode/Session/Session.hpp"

#include "Support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace quillex {
namespace { namespace TAVRO_TEST_FILE {

using test::RecordingReceiver;

using test::ffmpeg;

// A Matroska file with a video stream (3 frames of 32×24) and an audio stream.
std::string makeMovie(const test::TemporaryDirectory& directory)
{
    auto path = directory.file("movie.mkv");
    EXPECT_TRUE(ffmpeg({ "-f", "lavfi", "-i", "testsrc=size=32x24:rate=10", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000",
        "-frames:v", "3", "-t", "0.3", "-c:v", "ffv1", "-c:a", "pcm_s16le", path }));
    return path;
}

struct OpenedInput {
    std::shared_ptr<InputFile> file;
    std::vector<std::shared_ptr<InputFile::Stream>> streams;
};

// One decoding stream per stream of the format, or only the first `count`.
OpenedInput openInput(const std::string& path, std::optional<std::size_t> count = std::nullopt)
{
    auto format = avwrap::InputFormat::make(path);
    OpenedInput opened { InputFile::make(format), {} };
    const auto& streams = format->streams();
    for (std::size_t index = 0; index < streams.size() && index < count.value_or(streams.size()); ++index) {
        auto decoder = avwrap::Decoder::make(*streams[index]);
        decoder->setTimeBase(streams[index]->timeBase());
        decoder->open();
        auto stream = InputFile::Stream::make(streams[index], decoder);
        stream->setFile(opened.file);
        opened.streams.push_back(stream);
    }
    opened.file->setStreams(opened.streams);
    return opened;
}

TEST(InputFile, ReadingToTheEndDecodesEveryFrameAndFlushesEveryStream)
{
    test::TemporaryDirectory directory;
    auto input = openInput(makeMovie(directory));
    ASSERT_EQ(input.streams.size(), 2u);
    auto video = input.streams[0];
    auto receiver = RecordingReceiver::make();
    video->setFrameReceivers({ receiver });

    int calls = 0;
    while (!video->isFinished() && calls++ < 1000)
        video->provide();
    EXPECT_TRUE(video->isFinished());
    EXPECT_EQ(input.file->state(), InputFile::State::finished);
    EXPECT_EQ(receiver->frames().size(), 3u);
    // The stream may have become finished with its last frame, before it
    // delivered the end: then the next provide delivers it, again each time.
    video->provide();
    video->provide();
    EXPECT_GE(receiver->finishCount, 2);
    EXPECT_EQ(input.streams[1]->state(), InputFile::Stream::State::finished);
}

TEST(InputFile, ReadOnAFinishedFileOnlyLogsItsFirstLine)
{
    test::TemporaryDirectory directory;
    auto input = openInput(makeMovie(directory));
    input.file->setState(InputFile::State::finished);
    test::VerboseLog verbose;
    test::StandardOutputCapture capture;
    input.file->read();
    auto lines = capture.finish();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "📖 Reading packet with `finished` state from `" + input.file->format()->url() + "`");
}

TEST(InputFile, PacketOfAStreamWithoutDecodingStreamIsDroppedWithAWarning)
{
    test::TemporaryDirectory directory;
    auto input = openInput(makeMovie(directory), 1);
    ASSERT_EQ(input.streams.size(), 1u);
    auto receiver = RecordingReceiver::make();
    input.streams[0]->setFrameReceivers({ receiver });
    test::StandardOutputCapture capture;
    int calls = 0;
    while (input.file->state() != InputFile::State::finished && calls++ < 1000)
        input.file->read();
    auto lines = capture.finish();
    EXPECT_EQ(input.file->state(), InputFile::State::finished);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "⚠️ Dropping packet of stream 1: the file has 1 streams"), lines.end());
    // The video stream still decoded all its frames.
    while (!input.streams[0]->isFinished() && calls++ < 2000)
        input.streams[0]->provide();
    EXPECT_EQ(receiver->frames().size(), 3u);
}

TEST(InputFile, StreamWithoutFileProvidesOnlyWhatItBuffered)
{
    test::TemporaryDirectory directory;
    auto input = openInput(makeMovie(directory));
    auto video = input.streams[0];
    auto receiver = RecordingReceiver::make();
    video->setFrameReceivers({ receiver });
    input.file.reset();
    video->provide();
    EXPECT_TRUE(receiver->frames().empty());
    EXPECT_EQ(receiver->finishCount, 0);
    EXPECT_FALSE(video->isFinished());
}

// An output file for a GIF whose stream is fed by the output of a null graph.
struct GIFOutput {
    test::NullGraph nodes;
    std::shared_ptr<avwrap::OutputFormat> format;
    std::shared_ptr<OutputFile> file;
    std::shared_ptr<OutputFile::Stream> stream;
};

GIFOutput makeGIFOutput(const std::string& path, bool configure = true)
{
    GIFOutput output;
    output.nodes = test::makeNullGraph(16, 16, { avwrap::PixelFormat(AV_PIX_FMT_RGB8) });
    output.format = avwrap::OutputFormat::make(path);
    auto formatStream = avwrap::OutputFormatStream::make(output.format);
    output.file = OutputFile::make(output.format);
    output.stream = OutputFile::Stream::make(formatStream, avwrap::Encoder::make(AV_CODEC_ID_GIF));
    output.stream->setFile(output.file);
    output.file->setStreams({ output.stream });
    output.nodes.output->setFrameReceivers({ output.stream });
    output.stream->setFrameProvider(output.nodes.output);
    if (configure)
        output.stream->configure();
    output.format->open(path);
    return output;
}

TEST(OutputFile, FileThatReceivedNoPacketWritesNeitherHeaderNorTrailer)
{
    test::TemporaryDirectory directory;
    auto path = directory.file("empty.gif");
    auto output = makeGIFOutput(path);
    test::VerboseLog verbose;
    test::StandardOutputCapture capture;
    output.file->flush();
    output.file->flush();
    auto lines = capture.finish();
    EXPECT_EQ(output.file->state(), OutputFile::State::finished);
    EXPECT_EQ(output.stream->state(), OutputFile::Stream::State::ready);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_EQ(lines, (std::vector<std::string> {
        "🌪 Flushing with `ready` state",
        "🌪 Flushing with `ready` state",
        "🤖 Encoding frame with `ready` state",
        "🏁 Closing file with `false` closed flag",
        "🌪 Flushing with `finished` state",
    }));
}

TEST(OutputFile, FirstPacketWritesTheHeaderOnceAndFlushWritesTheTrailer)
{
    test::TemporaryDirectory directory;
    auto path = directory.file("two.gif");
    auto output = makeGIFOutput(path);
    test::VerboseLog verbose;
    test::StandardOutputCapture capture;
    output.nodes.input->push(test::makeArgbFrame(16, 16, 0, 0));
    // The first frame straight from the sink, to see the packet it makes.
    auto filtered = output.nodes.output->primitive()->pull();
    ASSERT_TRUE(filtered.isSuccess());
    auto first = output.stream->encode(filtered.value());
    output.nodes.input->push(test::makeArgbFrame(16, 16, 1, 10));
    output.nodes.output->pull();
    output.file->flush();
    auto lines = capture.finish();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->stream(), output.stream->primitive()->index());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "✍️ Writing packet with `ready` state"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "🎬 Opening file with `false` opened flag"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "🏁 Closing file with `false` closed flag"), 1);
    EXPECT_EQ(output.stream->state(), OutputFile::Stream::State::finished);
    auto probe = test::ffprobe({ "-count_frames", "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path });
    EXPECT_EQ(probe, "2\n");

    // Finished: packets and flushes are ignored.
    output.file->write(avwrap::Packet::make());
    output.file->flush();
}

TEST(OutputFile, StreamNeedsAGraphOutputToConfigureFrom)
{
    test::TemporaryDirectory directory;
    auto output = makeGIFOutput(directory.file("unconfigured.gif"), false);
    auto buffer = FrameBuffer::make();
    output.stream->setFrameProvider(buffer);
    EXPECT_THROW(output.stream->configure(), OutputFile::Stream::Error);
    output.stream->setFrameProvider(nullptr);
    try {
        output.stream->configure();
        FAIL() << "configured without a provider";
    } catch (const OutputFile::Stream::Error& error) {
        EXPECT_EQ(error.kind(), OutputFile::Stream::Error::Kind::noConfigurationSource);
        EXPECT_EQ(error.domain(), "Quillex.OutputFile.Stream.Error");
    }
    EXPECT_EQ(output.stream->encoder()->width(), 0);
}

TEST(OutputFile, EndOfAStreamWhoseEncoderNeverOpenedChangesNothing)
{
    test::TemporaryDirectory directory;
    auto output = makeGIFOutput(directory.file("never.gif"));
    EXPECT_EQ(output.stream->encode(nullptr), nullptr);
    EXPECT_EQ(output.stream->state(), OutputFile::Stream::State::ready);
    EXPECT_FALSE(output.stream->encoder()->isOpen());
}

TEST(OutputFile, HeaderWrittenByTheOwnerIsNotWrittenAgain)
{
    test::TemporaryDirectory directory;
    auto path = directory.file("owned.gif");
    auto output = makeGIFOutput(path);
    output.format->writeHeader(avwrap::KeyedMap { { "loop", std::int64_t(5) } });
    output.file->markHeaderWritten();
    EXPECT_TRUE(output.file->isHeaderWritten());
    test::VerboseLog verbose;
    test::StandardOutputCapture capture;
    output.nodes.input->push(test::makeArgbFrame(16, 16, 0, 0));
    output.nodes.output->pull();
    output.file->flush();
    auto lines = capture.finish();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "✍️ Writing packet with `ready` state"), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& line) { return line.starts_with("🎬"); }), 0);
    auto probe = test::ffprobe({ "-count_frames", "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path });
    EXPECT_EQ(probe, "1\n");
}

std::string fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A GIF ends with its trailer byte, which the muxer writes, with the frame it
// held back, only when it ends; until then it keeps that frame's buffers.
bool endsWithGIFTrailer(const std::string& path)
{
    auto bytes = fileBytes(path);
    return !bytes.empty() && bytes.back() == '\x3b';
}

// A cancelled session's owner must not touch the file while the loop ends it, so
// the file ends itself on the loop's thread when its last stream ends.
TEST(OutputFile, EndsItselfWhenItsLastStreamEndsAlsoInACancelledSession)
{
    test::TemporaryDirectory directory;
    auto path = directory.file("cancelled.gif");
    auto output = makeGIFOutput(path);
    auto buffer = FrameBuffer::make();
    buffer->setFrameReceivers({ output.nodes.input });
    output.nodes.input->setFrameProvider(buffer);
    auto session = Session::make({ buffer }, { output.stream }, { output.nodes.graph });
    session->start();
    for (int index = 0; index < 3; ++index)
        buffer->push(test::makeArgbFrame(16, 16, index, index * 10));
    ASSERT_TRUE(test::waitUntil([&] { return buffer->size() == 0 && output.stream->encoder()->isOpen(); }));
    session->cancel();
    ASSERT_TRUE(test::waitUntil([&] { return isTerminated(session->state()) && session.use_count() == 1; }));
    EXPECT_EQ(session->state(), Session::State::cancelled);
    EXPECT_EQ(output.stream->state(), OutputFile::Stream::State::finished);
    EXPECT_EQ(output.file->state(), OutputFile::State::finished);
    EXPECT_TRUE(endsWithGIFTrailer(path));
    // Nothing is written twice.
    const auto size = std::filesystem::file_size(path);
    output.file->flush();
    EXPECT_EQ(std::filesystem::file_size(path), size);
}

// The owner of an output (a writer released at once after it failed) may let go
// of the file while the session still encodes into it, here behind an encoding
// stage. The stream then finishes its packet into a file that is still whole, the
// last holder ends the muxer, and encoding after that writes nothing.
TEST(OutputFile, LetGoWhileItsStreamEncodesTheFileStaysWholeUntilTheStreamIsDone)
{
    test::TemporaryDirectory directory;
    auto path = directory.file("let-go.gif");
    auto output = makeGIFOutput(path);
    auto stage = EncodingStage::make(output.stream);
    output.nodes.output->setFrameReceivers({ stage });
    stage->setFrameProvider(output.nodes.output);
    auto buffer = FrameBuffer::make();
    buffer->setFrameReceivers({ output.nodes.input });
    output.nodes.input->setFrameProvider(buffer);
    auto session = Session::make({ buffer }, { stage }, { output.nodes.graph });
    session->start();
    buffer->push(test::makeArgbFrame(16, 16, 0, 0));
    ASSERT_TRUE(test::waitUntil([&] { return output.stream->encoder()->isOpen(); }));
    // Let go with frames still on their way to the stage's thread.
    for (int index = 1; index < 4; ++index)
        buffer->push(test::makeArgbFrame(16, 16, index, index * 10));
    std::weak_ptr<OutputFile> file = output.file;
    output.file.reset();
    output.format.reset();
    for (int index = 4; index < 8; ++index)
        buffer->push(test::makeArgbFrame(16, 16, index, index * 10));
    buffer->finish();
    session->stop();
    ASSERT_TRUE(test::waitUntil([&] { return isTerminated(session->state()); }));
    EXPECT_EQ(session->state(), Session::State::finished);
    EXPECT_EQ(output.stream->state(), OutputFile::Stream::State::finished);
    EXPECT_TRUE(file.expired());
    EXPECT_TRUE(endsWithGIFTrailer(path));

    // A stream whose file is gone before its first frame still encodes, and
    // touches nothing of the freed format.
    auto gonePath = directory.file("gone.gif");
    auto gone = makeGIFOutput(gonePath);
    gone.file.reset();
    gone.format.reset();
    gone.nodes.input->push(test::makeArgbFrame(16, 16, 0, 0));
    auto filtered = gone.nodes.output->primitive()->pull();
    ASSERT_TRUE(filtered.isSuccess());
    EXPECT_NE(gone.stream->encode(filtered.value()), nullptr);
    gone.stream->flush();
    EXPECT_EQ(gone.stream->state(), OutputFile::Stream::State::finished);
    EXPECT_EQ(std::filesystem::file_size(gonePath), 0u);
}

// The owner of a file with a header may let it go without its trailer (its
// export cancelled); the format then ends the muxer itself, or its buffers leak.
TEST(OutputFile, FormatLetGoWithoutItsTrailerEndsTheMuxer)
{
    test::TemporaryDirectory directory;
    auto path = directory.file("dropped.gif");
    {
        auto output = makeGIFOutput(path);
        output.nodes.input->push(test::makeArgbFrame(16, 16, 0, 0));
        auto filtered = output.nodes.output->primitive()->pull();
        ASSERT_TRUE(filtered.isSuccess());
        ASSERT_NE(output.stream->encode(filtered.value()), nullptr);
        EXPECT_FALSE(endsWithGIFTrailer(path));
    }
    EXPECT_TRUE(endsWithGIFTrailer(path));
}

}}
}

namespace quillex {
namespace { namespace TAVRO_TEST_FILE {

// An encoder with delay (x264 looks ahead) still holds packets when its stream
// ends; they are written, not lost.
TEST(OutputFile, EndOfStreamWritesEveryPacketAnEncoderWithDelayHolds)
{
    if (!avcodec_find_encoder(AV_CODEC_ID_H264))
        GTEST_SKIP() << "no H.264 encoder";
    test::TemporaryDirectory directory;
    auto path = directory.file("delayed.h264");
    auto nodes = test::makeNullGraph(64, 48, { avwrap::PixelFormat(AV_PIX_FMT_YUV420P) });
    auto format = avwrap::OutputFormat::make(path);
    auto formatStream = avwrap::OutputFormatStream::make(format);
    auto encoder = avwrap::Encoder::make(AV_CODEC_ID_H264);
    encoder->setFrameRate(avwrap::Rational(100, 1));
    auto file = OutputFile::make(format);
    auto stream = OutputFile::Stream::make(formatStream, encoder);
    stream->setFile(file);
    file->setStreams({ stream });
    nodes.output->setFrameReceivers({ stream });
    stream->setFrameProvider(nodes.output);
    stream->configure();
    format->open(path);

    constexpr int count = 12;
    for (int index = 0; index < count; ++index) {
        nodes.input->push(test::makeArgbFrame(64, 48, index, index));
        nodes.output->pull();
    }
    file->flush();
    EXPECT_EQ(stream->state(), OutputFile::Stream::State::finished);
    auto probe = test::ffprobe({ "-count_frames", "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path });
    EXPECT_EQ(probe, std::to_string(count) + "\n");
}

}}
}
