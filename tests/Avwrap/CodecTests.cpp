#include "Avwrap/AudioBufferSinkFilter.hpp"
#include "Avwrap/AudioBufferSourceFilter.hpp"
#include "Avwrap/Decoder.hpp"
#include "Avwrap/Encoder.hpp"
#include "Avwrap/Error.hpp"
#include "Avwrap/FilterGraph.hpp"
#include "Avwrap/InputFormat.hpp"
#include "Avwrap/OutputFormat.hpp"
#include "Avwrap/Packet.hpp"
#include "Avwrap/VideoBufferSinkFilter.hpp"
#include "Avwrap/VideoBufferSourceFilter.hpp"

#include "Fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace avwrap {
namespace { namespace TAVRO_TEST_FILE {

using test::TemporaryDirectory;

constexpr auto unknownCodec = static_cast<AVCodecID>(987654);

TEST(Codec, LookupsOfUnknownIdsThrowWithTheId)
{
    try {
        Decoder::make(unknownCodec);
        FAIL() << "no error";
    } catch (const CodecError& error) {
        EXPECT_EQ(error.kind(), CodecError::Kind::decoderNotFoundWithId);
        EXPECT_EQ(error.id(), unknownCodec);
        EXPECT_EQ(error.description(), "Decoder not found with id 987654.");
    }
    try {
        Encoder::make(unknownCodec);
        FAIL() << "no error";
    } catch (const CodecError& error) {
        EXPECT_EQ(error.kind(), CodecError::Kind::encoderNotFoundWithId);
        EXPECT_EQ(error.id(), unknownCodec);
        EXPECT_EQ(error.code(), 0);
    }
}

TEST(CodecDefinition, FindsByIdAndNameAndComparesByCodec)
{
    EXPECT_EQ(CodecDefinition::encoder(std::string("no-such-encoder")), nullptr);
    EXPECT_EQ(CodecDefinition::decoder(std::string("no-such-decoder")), nullptr);
    EXPECT_EQ(CodecDefinition::encoder(unknownCodec), nullptr);

    auto png = CodecDefinition::encoder(AV_CODEC_ID_PNG);
    ASSERT_TRUE(png);
    EXPECT_TRUE(*png == *CodecDefinition::encoder(std::string("png")));
    EXPECT_FALSE(*png == *CodecDefinition::decoder(AV_CODEC_ID_PNG));
    EXPECT_EQ(png->hashValue(), CodecDefinition::encoder(std::string("png"))->hashValue());
    auto formats = png->pixelFormats();
    EXPECT_NE(std::find(formats.begin(), formats.end(), PixelFormat::rgba), formats.end());
    EXPECT_TRUE(png->sampleFormats().empty());

    // An audio encoder declares sample formats and no pixel formats.
    auto pcm = CodecDefinition::encoder(AV_CODEC_ID_PCM_S16LE);
    ASSERT_TRUE(pcm);
    EXPECT_TRUE(pcm->pixelFormats().empty());
    EXPECT_EQ(pcm->sampleFormats(), std::vector { SampleFormat::s16 });

    auto encoder = Encoder::make(*png);
    EXPECT_TRUE(*encoder->definition() == *encoder->definition());
    EXPECT_NE(encoder->definition(), encoder->definition());
    EXPECT_EQ(encoder->definitionId(), AV_CODEC_ID_PNG);
    EXPECT_EQ(encoder->mediaType(), MediaType::video);
}

TEST(Codec, ClosingANeverOpenedCodecSucceeds)
{
    auto encoder = Encoder::make(AV_CODEC_ID_PNG);
    EXPECT_FALSE(encoder->isOpen());
    EXPECT_NO_THROW(encoder->close());
    EXPECT_TRUE(encoder->flush().isEof());
}

TEST(Codec, OpenFailureThrows)
{
    // A video encoder without size or format cannot open.
    auto encoder = Encoder::make(AV_CODEC_ID_PNG);
    EXPECT_THROW(encoder->open(), FFmpegError);
    EXPECT_FALSE(encoder->isOpen());
}

TEST(Codec, FieldsReadBackWhatWasWritten)
{
    auto encoder = Encoder::make(AV_CODEC_ID_PCM_S16LE);
    encoder->setSampleRate(48000);
    encoder->setSampleFormat(SampleFormat::s16);
    encoder->setChannelLayout(AV_CH_LAYOUT_STEREO);
    encoder->setChannelCount(2);
    encoder->setTimeBase(Rational(1, 48000));
    encoder->setFlags({ AV_CODEC_FLAG_GLOBAL_HEADER });
    EXPECT_EQ(encoder->sampleRate(), 48000);
    EXPECT_EQ(encoder->sampleFormat(), SampleFormat::s16);
    EXPECT_EQ(encoder->channelLayout(), static_cast<std::int64_t>(AV_CH_LAYOUT_STEREO));
    EXPECT_EQ(encoder->channelCount(), 2);
    EXPECT_EQ(encoder->timeBase(), Rational(1, 48000));
    EXPECT_TRUE(encoder->flags().contains({ AV_CODEC_FLAG_GLOBAL_HEADER }));
    EXPECT_EQ(encoder->mediaType(), MediaType::audio);
}

TEST(Decoder, DecodesEveryFrameOfAFileThenEnds)
{
    TemporaryDirectory directory;
    auto path = directory.file("input.gif");
    ASSERT_TRUE(test::ffmpeg({ "-f", "lavfi", "-i", "testsrc=size=24x16:rate=10:duration=0.7", path }));
    auto format = InputFormat::make(path);
    auto stream = format->streams()[0];
    auto decoder = Decoder::make(*stream);
    EXPECT_EQ(decoder->width(), 24);
    EXPECT_EQ(decoder->height(), 16);
    decoder->setFrameRate(stream->guessFrameRate());
    decoder->open();
    EXPECT_EQ(decoder->frameRate(), Rational(10, 1));

    EXPECT_TRUE(decoder->receive().isUnavailable());
    int frames = 0;
    for (;;) {
        auto packet = format->read();
        if (packet.isEof())
            break;
        ASSERT_TRUE(packet.isSuccess());
        ASSERT_TRUE(decoder->send(packet.value()).isSuccess());
        for (auto frame = decoder->receive(); frame.isSuccess(); frame = decoder->receive()) {
            EXPECT_EQ(frame.value()->width(), 24);
            ++frames;
        }
    }
    // A freshly made packet carries no data: the end of the input.
    ASSERT_TRUE(decoder->send(Packet::make()).isSuccess());
    for (auto frame = decoder->receive(); !frame.isEof(); frame = decoder->receive()) {
        ASSERT_TRUE(frame.isSuccess());
        ++frames;
    }
    EXPECT_EQ(frames, 7);
    EXPECT_TRUE(decoder->receive().isEof());
    EXPECT_TRUE(decoder->send(Packet::make()).isEof());
    EXPECT_TRUE(decoder->flush().isEof());
}

TEST(Decoder, DecoderWithDelayGivesEveryFrameAfterFlush)
{
    TemporaryDirectory directory;
    auto path = directory.file("movie.mkv");
    ASSERT_TRUE(test::ffmpeg({ "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=2", "-c:v", "libx264", "-bf", "3", path }));
    auto format = InputFormat::make(path);
    auto decoder = Decoder::make(*format->streams()[0]);
    decoder->open();

    // One send and one receive per packet, as the transcoding streams do.
    int beforeFlush = 0;
    for (;;) {
        auto packet = format->read();
        if (packet.isEof())
            break;
        ASSERT_TRUE(packet.isSuccess());
        ASSERT_TRUE(decoder->send(packet.value()).isSuccess());
        auto frame = decoder->receive();
        ASSERT_FALSE(frame.isError());
        if (frame.isSuccess())
            ++beforeFlush;
    }
    int total = beforeFlush;
    ASSERT_TRUE(decoder->flush().isSuccess());
    for (auto frame = decoder->receive(); !frame.isEof(); frame = decoder->receive()) {
        ASSERT_TRUE(frame.isSuccess());
        ++total;
    }
    EXPECT_LT(beforeFlush, 20);
    EXPECT_EQ(total, 20);
}

// Encodes `count` frames the way the transcoding streams do: one send and one
// receive per frame, then a flush and receives until the end.
struct EncodeCount {
    int beforeFlush = 0;
    int total = 0;
};

EncodeCount encodeOneReceivePerSend(Encoder& encoder, int count, const std::function<std::shared_ptr<Frame>(int)>& makeFrame)
{
    EncodeCount counts;
    for (int index = 0; index < count; ++index) {
        auto sent = encoder.send(makeFrame(index));
        EXPECT_TRUE(sent.isSuccess());
        auto packet = encoder.receive();
        EXPECT_FALSE(packet.isError());
        if (packet.isSuccess())
            ++counts.beforeFlush;
    }
    counts.total = counts.beforeFlush;
    EXPECT_TRUE(encoder.flush().isSuccess());
    for (;;) {
        auto packet = encoder.receive();
        if (packet.isEof())
            break;
        EXPECT_TRUE(packet.isSuccess());
        if (!packet.isSuccess())
            break;
        ++counts.total;
    }
    return counts;
}

TEST(Encoder, EncoderWithDelayGivesEveryPacketAfterFlush)
{
    // libx264 holds frames back for its look-ahead and B-frames.
    auto definition = CodecDefinition::encoder(std::string("libx264"));
    ASSERT_TRUE(definition) << "this FFmpeg build has no libx264";
    auto encoder = Encoder::make(*definition);
    encoder->setWidth(64);
    encoder->setHeight(48);
    encoder->setPixelFormat(PixelFormat(AV_PIX_FMT_YUV420P));
    encoder->setTimeBase(Rational(1, 30));
    encoder->setFrameRate(Rational(30, 1));
    encoder->open();

    auto counts = encodeOneReceivePerSend(*encoder, 30, [](int index) { return test::makePlanarFrame(64, 48, index, index); });
    EXPECT_LT(counts.beforeFlush, 30);
    EXPECT_EQ(counts.total, 30);
    EXPECT_TRUE(encoder->receive().isEof());
}

TEST(Encoder, GIFAndPNGGiveOnePacketPerFrame)
{
    struct Row {
        AVCodecID id;
        PixelFormat format;
    };
    for (const auto& row : { Row { AV_CODEC_ID_GIF, PixelFormat::pal8 }, Row { AV_CODEC_ID_PNG, PixelFormat::rgba } }) {
        SCOPED_TRACE(avcodec_get_name(row.id));
        auto encoder = Encoder::make(row.id);
        encoder->setWidth(16);
        encoder->setHeight(16);
        encoder->setPixelFormat(row.format);
        encoder->setTimeBase(Rational(1, 100));
        encoder->open();
        EXPECT_TRUE(encoder->receive().isUnavailable());

        auto makeFrame = [&](int index) {
            if (row.format == PixelFormat::pal8) {
                auto frame = Frame::make();
                frame->setWidth(16);
                frame->setHeight(16);
                frame->setPixelFormat(PixelFormat::pal8);
                frame->setPts(index);
                frame->buffer(32);
                for (int y = 0; y < 16; ++y)
                    std::fill_n(frame->pointer()->data[0] + y * frame->pointer()->linesize[0], 16, static_cast<std::uint8_t>(y + index));
                for (int entry = 0; entry < 256; ++entry)
                    reinterpret_cast<std::uint32_t*>(frame->pointer()->data[1])[entry] = 0xFF000000u | static_cast<std::uint32_t>(entry * 0x010101);
                return frame;
            }
            return test::makePackedFrame(16, 16, row.format, index, index);
        };
        // Each frame's packet is there right after its send, and nothing more.
        for (int index = 0; index < 3; ++index) {
            ASSERT_TRUE(encoder->send(makeFrame(index)).isSuccess());
            auto packet = encoder->receive();
            ASSERT_TRUE(packet.isSuccess());
            EXPECT_GT(packet.value()->pointer()->size, 0);
            EXPECT_TRUE(encoder->receive().isUnavailable());
        }
        EXPECT_TRUE(encoder->flush().isSuccess());
        EXPECT_TRUE(encoder->receive().isEof());
        EXPECT_TRUE(encoder->flush().isEof());
    }
}

TEST(Encoder, ConfigureFromAMismatchedSinkChangesNothing)
{
    auto graph = FilterGraph::make();
    auto source = AudioBufferSourceFilter::make(graph, "in", SampleFormat::fltp, Rational(1, 44100), AV_CH_LAYOUT_STEREO, 44100);
    auto sink = AudioBufferSinkFilter::make(graph, "out", std::vector { SampleFormat::s16 });
    graph->parse("anull", { { "in", source } }, { { "out", sink } });
    graph->configure();

    auto encoder = Encoder::make(AV_CODEC_ID_PNG);
    encoder->setWidth(7);
    encoder->setHeight(9);
    encoder->setTimeBase(Rational(1, 3));
    encoder->setPixelFormat(PixelFormat::rgba);
    encoder->setSampleAspectRatio(Rational(2, 3));
    EXPECT_THROW(encoder->configure(*sink), MediaTypeError);
    EXPECT_EQ(encoder->width(), 7);
    EXPECT_EQ(encoder->height(), 9);
    EXPECT_EQ(encoder->timeBase(), Rational(1, 3));
    EXPECT_EQ(encoder->pixelFormat(), PixelFormat::rgba);
    EXPECT_EQ(encoder->sampleAspectRatio(), Rational(2, 3));
    EXPECT_EQ(encoder->sampleRate(), 0);

    // The audio encoder takes the sink's negotiated format.
    auto audio = Encoder::make(AV_CODEC_ID_PCM_S16LE);
    audio->configure(*sink);
    EXPECT_EQ(audio->sampleFormat(), SampleFormat::s16);
    EXPECT_EQ(audio->sampleRate(), 44100);
    EXPECT_EQ(audio->timeBase(), Rational(1, 44100));
    EXPECT_EQ(audio->channelLayout(), static_cast<std::int64_t>(AV_CH_LAYOUT_STEREO));
    EXPECT_EQ(audio->channelCount(), 2);
    EXPECT_NO_THROW(audio->open());
}

TEST(Encoder, ConfigureFromAVideoSinkKeepsTheFrameRate)
{
    auto graph = FilterGraph::make();
    auto source = VideoBufferSourceFilter::make(graph, "in", 40, 30, PixelFormat::argb, Rational(1, 100), Rational(1, 1));
    auto sink = VideoBufferSinkFilter::make(graph, "out", std::vector { PixelFormat::rgba });
    graph->parse("scale=20:10", { { "in", source } }, { { "out", sink } });
    graph->configure();

    auto encoder = Encoder::make(AV_CODEC_ID_PNG);
    encoder->setFrameRate(Rational(25, 1));
    encoder->configure(*sink);
    EXPECT_EQ(encoder->width(), 20);
    EXPECT_EQ(encoder->height(), 10);
    EXPECT_EQ(encoder->pixelFormat(), PixelFormat::rgba);
    EXPECT_EQ(encoder->timeBase(), Rational(1, 100));
    EXPECT_EQ(encoder->frameRate(), Rational(25, 1));
    EXPECT_NO_THROW(encoder->open());

    // The output stream takes the encoder's parameters.
    TemporaryDirectory directory;
    auto output = OutputFormat::make(directory.file("palette.png"));
    auto stream = OutputFormatStream::make(output);
    update(*stream->codecParameters(), *encoder);
    EXPECT_EQ(stream->codecParameters()->codec_id, AV_CODEC_ID_PNG);
    EXPECT_EQ(stream->codecParameters()->width, 20);
    auto streamEncoder = Encoder::make(*stream);
    EXPECT_EQ(streamEncoder->definitionId(), AV_CODEC_ID_PNG);
}

}}
}
