#include "Avwrap/Error.hpp"
#include "Avwrap/InputFormat.hpp"
#include "Avwrap/Log.hpp"
#include "Avwrap/OutputFormat.hpp"
#include "Avwrap/Packet.hpp"

#include "Fixtures.hpp"
#include "Platform/Media/AssetFixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace avwrap {
namespace { namespace TAVRO_TEST_FILE {

using test::TemporaryDirectory;

std::string describe(const std::function<void()>& block)
{
    try {
        block();
    } catch (const sturdel::Error& error) {
        return error.description();
    }
    return "no error";
}

// A short GIF of five 16×16 frames.
std::string makeGIF(const TemporaryDirectory& directory)
{
    auto path = directory.file("input.gif");
    EXPECT_TRUE(test::ffmpeg({ "-f", "lavfi", "-i", "testsrc=size=16x16:rate=10:duration=0.5", "-pix_fmt", "pal8", path }));
    return path;
}

TEST(InputFormat, MissingFileThrowsFFmpegsText)
{
    TemporaryDirectory directory;
    EXPECT_EQ(describe([&] { InputFormat::make(directory.file("absent.mov")); }), "No such file or directory");
}

TEST(InputFormat, ReadsEveryPacketThenKeepsAnsweringEndOfFile)
{
    TemporaryDirectory directory;
    auto format = InputFormat::make(makeGIF(directory));
    EXPECT_EQ(format->url(), directory.file("input.gif"));
    ASSERT_EQ(format->streams().size(), 1u);

    int packets = 0;
    for (;;) {
        auto result = format->read();
        ASSERT_FALSE(result.isError());
        ASSERT_FALSE(result.isUnavailable());
        if (result.isEof())
            break;
        EXPECT_EQ(result.value()->stream(), 0);
        EXPECT_GT(result.value()->pointer()->size, 0);
        ++packets;
    }
    EXPECT_EQ(packets, 5);
    for (int again = 0; again < 3; ++again)
        EXPECT_TRUE(format->read().isEof());
}

TEST(InputFormat, StreamsAndDefinitionAreBuiltOnce)
{
    TemporaryDirectory directory;
    auto path = directory.file("two.mkv");
    ASSERT_TRUE(test::ffmpeg({ "-f", "lavfi", "-i", "testsrc=size=32x32:rate=10:duration=0.2", "-f", "lavfi", "-i",
        "sine=duration=0.2", "-c:v", "ffv1", "-c:a", "pcm_s16le", path }));
    auto format = InputFormat::make(path);
    const auto& first = format->streams();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0]->index(), 0);
    EXPECT_EQ(first[1]->index(), 1);
    EXPECT_EQ(format->streams()[0].get(), first[0].get());
    EXPECT_EQ(first[0]->format().get(), format.get());
    EXPECT_EQ(first[0]->codecParameters()->codec_type, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(first[1]->codecParameters()->codec_type, AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(first[0]->guessFrameRate(), Rational(10, 1));

    auto definition = format->format();
    EXPECT_EQ(definition.get(), format->format().get());
    EXPECT_TRUE(*definition == *InputFormatDefinition::make(format->pointer()->iformat));
}

TEST(InputFormat, DumpPrintsThroughTheLog)
{
    TemporaryDirectory directory;
    auto format = InputFormat::make(makeGIF(directory));
    auto log = Log::defaultInstance();
    test::StandardOutputCapture capture;
    format->dump();
    format->dump(std::string("shown name"));
    log->queue()->sync([] { });
    auto printed = capture.finish();
    EXPECT_NE(printed.find("Input #0, gif, from '" + format->url() + "':"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Input #0, gif, from 'shown name':"), std::string::npos) << printed;
}

TEST(InputFormat, StreamOutlivingItsFormatGuessesNothing)
{
    TemporaryDirectory directory;
    auto format = InputFormat::make(makeGIF(directory));
    auto stream = format->streams()[0];
    format.reset();
    EXPECT_EQ(stream->format(), nullptr);
    EXPECT_EQ(stream->guessFrameRate(), Rational(0, 1));
}

TEST(InputFormat, RefusesDemuxersOutsideTheWhitelist)
{
    TemporaryDirectory directory;
    auto gif = makeGIF(directory);
    auto playlist = directory.file("list.m3u8");
    std::ofstream(playlist) << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" << gif << "\n#EXT-X-ENDLIST\n";
    EXPECT_EQ(describe([&] { InputFormat::make(playlist); }), "Invalid argument");

    // A concat script would reach any file it names; it is refused the same way.
    auto script = directory.file("list.ffconcat");
    std::ofstream(script) << "ffconcat version 1.0\nfile '" << gif << "'\n";
    EXPECT_EQ(describe([&] { InputFormat::make(script); }), "Invalid argument");
}

TEST(InputFormat, OpensRelativePathsAsAbsoluteFiles)
{
    TemporaryDirectory directory;
    auto gif = makeGIF(directory);
    auto saved = std::filesystem::current_path();
    std::filesystem::current_path(directory.path());
    std::shared_ptr<InputFormat> format;
    EXPECT_NO_THROW(format = InputFormat::make("input.gif"));
    std::filesystem::current_path(saved);
    ASSERT_TRUE(format);
    EXPECT_EQ(format->url(), gif);
    EXPECT_STREQ(format->format()->pointer()->name, "gif");
}

TEST(InputFormat, OpensImagesAndMovies)
{
    TemporaryDirectory directory;
    auto png = directory.file("palette.png");
    auto mov = directory.file("movie.mov");
    ASSERT_TRUE(test::ffmpeg({ "-f", "lavfi", "-i", "color=c=red:size=16x16", "-frames:v", "1", png }));
    ASSERT_TRUE(test::ffmpeg({ "-f", "lavfi", "-i", "testsrc=size=32x32:rate=10:duration=0.2", "-c:v", "mjpeg", mov }));
    for (const auto& path : { png, mov }) {
        SCOPED_TRACE(path);
        auto format = InputFormat::make(path);
        EXPECT_EQ(format->streams().size(), 1u);
        EXPECT_TRUE(format->read().isSuccess());
    }
}

// A "%" in a name is a character: the file alone is read, never its siblings as a
// numbered sequence.
TEST(InputFormat, APercentInAFileNameNeverOpensSiblingFiles)
{
    TemporaryDirectory directory;
    // Written under a plain name: the command line would take the "%" as a pattern too.
    ASSERT_TRUE(test::ffmpeg({ "-f", "lavfi", "-i", "color=c=red:size=16x16", "-frames:v", "1", directory.file("red.png") }));
    for (const char* name : { "still%03d.png", "still001.png", "still002.png" })
        std::filesystem::copy_file(directory.file("red.png"), directory.file(name));
    auto format = InputFormat::make(directory.file("still%03d.png"));
    EXPECT_TRUE(format->read().isSuccess());
    EXPECT_TRUE(format->read().isEof());
}

TEST(InputFormat, AStreamHeaderPastTheSizeCapsIsRefusedBeforeProbing)
{
    const auto path = assetFixture::hugeHeaderMovie();
    ASSERT_FALSE(path.empty());
    try {
        InputFormat::make(path.string());
        ADD_FAILURE() << "opened";
    } catch (const FFmpegError& error) {
        EXPECT_EQ(error.result(), AVERROR(ERANGE));
    }
}

TEST(OutputFormat, UnknownExtensionThrows)
{
    TemporaryDirectory directory;
    EXPECT_THROW(OutputFormat::make(directory.file("output.unknownext")), FFmpegError);
}

TEST(OutputFormat, StreamsListInCreationOrder)
{
    TemporaryDirectory directory;
    auto format = OutputFormat::make(directory.file("output.mkv"));
    EXPECT_TRUE(format->streams().empty());
    auto first = OutputFormatStream::make(format);
    auto second = OutputFormatStream::make(format);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(format->streams().size(), 2u);
    EXPECT_EQ(format->streams()[0], first);
    EXPECT_EQ(format->streams()[1], second);
    EXPECT_EQ(first->index(), 0);
    EXPECT_EQ(second->index(), 1);
    EXPECT_EQ(format->format()->videoCodec(), AV_CODEC_ID_H264);
    EXPECT_EQ(OutputFormat::make(directory.file("x.gif"))->format()->videoCodec(), AV_CODEC_ID_GIF);
}

TEST(OutputFormat, ReleasingAnUnopenedFormatOnlyFreesTheContext)
{
    TemporaryDirectory directory;
    {
        auto format = OutputFormat::make(directory.file("never.gif"));
        OutputFormatStream::make(format);
    }
    EXPECT_FALSE(std::filesystem::exists(directory.file("never.gif")));
}

TEST(OutputFormat, CopiesPacketsIntoANewFileWithHeaderOptions)
{
    TemporaryDirectory directory;
    auto input = InputFormat::make(makeGIF(directory));
    auto inputStream = input->streams()[0];

    auto path = directory.file("copy.gif");
    auto output = OutputFormat::make(path);
    auto stream = OutputFormatStream::make(output);
    ASSERT_TRUE(stream);
    stream->setCodecParameters(*inputStream->codecParameters());
    stream->setTimeBase(inputStream->timeBase());
    // A deep copy: each record frees its own extra data.
    if (inputStream->codecParameters()->extradata) {
        EXPECT_NE(stream->codecParameters()->extradata, inputStream->codecParameters()->extradata);
    }
    output->open(path);
    output->writeHeader(KeyedMap { { "loop", std::int64_t(3) }, { "unused_option", std::int64_t(1) } });
    for (;;) {
        auto packet = input->read();
        if (packet.isEof())
            break;
        ASSERT_TRUE(packet.isSuccess());
        packet.value()->setStream(stream->index());
        packet.value()->rescale(inputStream->timeBase(), stream->timeBase());
        auto written = output->write(packet.value());
        EXPECT_TRUE(written.isSuccess());
        EXPECT_EQ(packet.value()->pointer()->size, 0);
    }
    output->writeTrailer();
    output.reset();

    auto probe = test::ffprobe({ "-count_frames", "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path });
    EXPECT_EQ(probe, "5\n");
}

TEST(OutputFormat, HeaderWithoutOptionsAndFailedWrites)
{
    TemporaryDirectory directory;
    auto path = directory.file("empty.gif");
    auto output = OutputFormat::make(path);
    auto stream = OutputFormatStream::make(output);
    // A header without any stream parameters is FFmpeg's error, thrown.
    output->open(path);
    EXPECT_THROW(output->writeHeader(), FFmpegError);
    EXPECT_THROW(output->writeHeader(KeyedMap {}), FFmpegError);
    EXPECT_THROW(output->writeHeader(KeyedMap { { "loop", std::int64_t(0) } }), FFmpegError);
}

TEST(OutputFormat, OpenOfAnUnwritablePathThrows)
{
    TemporaryDirectory directory;
    auto output = OutputFormat::make(directory.file("x.gif"));
    EXPECT_EQ(describe([&] { output->open(directory.file("missing/folder/x.gif")); }), "No such file or directory");
}

}}
}
