#include "Avwrap/AudioBufferSinkFilter.hpp"
#include "Avwrap/AudioBufferSourceFilter.hpp"
#include "Avwrap/BufferSinkFilter.hpp"
#include "Avwrap/BufferSourceFilter.hpp"
#include "Avwrap/Decoder.hpp"
#include "Avwrap/Encoder.hpp"
#include "Avwrap/Error.hpp"
#include "Avwrap/FilterDefinition.hpp"
#include "Avwrap/FilterGraph.hpp"
#include "Avwrap/FilterInOut.hpp"
#include "Avwrap/InputFormat.hpp"
#include "Avwrap/Log.hpp"
#include "Avwrap/OptionSupporting.hpp"
#include "Avwrap/VideoBufferSinkFilter.hpp"
#include "Avwrap/VideoBufferSourceFilter.hpp"

#include "Fixtures.hpp"

#include <gtest/gtest.h>

namespace avwrap {
namespace { namespace TAVRO_TEST_FILE {

using test::TemporaryDirectory;

struct PaletteGraph {
    std::shared_ptr<FilterGraph> graph = FilterGraph::make();
    std::shared_ptr<VideoBufferSourceFilter> source
        = VideoBufferSourceFilter::make(graph, "in", 32, 24, PixelFormat::argb, Rational(1, 100));
    std::shared_ptr<VideoBufferSinkFilter> sink = VideoBufferSinkFilter::make(graph, "out", std::vector { PixelFormat::rgba });
};

TEST(FilterGraph, PalettegenYieldsOnePaletteAfterTheEndOfStream)
{
    PaletteGraph palette;
    EXPECT_EQ(palette.sink->pixelFormats(), std::vector { PixelFormat::rgba });
    palette.graph->parse("palettegen", { { "in", palette.source } }, { { "out", palette.sink } });
    palette.graph->configure();
    EXPECT_EQ(palette.sink->mediaType(), MediaType::video);
    EXPECT_EQ(palette.sink->pixelFormat(), PixelFormat::rgba);
    EXPECT_EQ(palette.sink->width(), 16);
    EXPECT_EQ(palette.sink->height(), 16);
    EXPECT_EQ(palette.sink->timeBase(), Rational(1, 100));

    EXPECT_TRUE(palette.graph->request().isUnavailable());
    EXPECT_TRUE(palette.sink->pull().isUnavailable());

    for (int index = 0; index < 30; ++index) {
        auto frame = test::makePackedFrame(32, 24, PixelFormat::argb, index * 10, index);
        ASSERT_TRUE(palette.source->push(frame).isSuccess());
        // The palette comes only at the end.
        EXPECT_TRUE(palette.sink->pull().isUnavailable());
    }
    ASSERT_TRUE(palette.source->flush().isSuccess());

    int palettes = 0;
    for (int round = 0; round < 100; ++round) {
        auto pulled = palette.sink->pull();
        if (pulled.isSuccess()) {
            EXPECT_EQ(pulled.value()->width(), 16);
            EXPECT_EQ(pulled.value()->height(), 16);
            EXPECT_EQ(pulled.value()->pixelFormat(), PixelFormat::rgba);
            ++palettes;
            continue;
        }
        ASSERT_FALSE(pulled.isError());
        if (pulled.isEof())
            break;
        auto requested = palette.graph->request();
        ASSERT_FALSE(requested.isError());
        if (requested.isEof() && palette.sink->pull().isEof())
            break;
    }
    EXPECT_EQ(palettes, 1);
    EXPECT_TRUE(palette.graph->request().isEof());
    EXPECT_TRUE(palette.sink->pull().isEof());
}

TEST(FilterGraph, UnmatchedSourceParsesButFailsToConfigure)
{
    auto graph = FilterGraph::make();
    auto in = VideoBufferSourceFilter::make(graph, "in", 16, 16, PixelFormat::argb, Rational(1, 100));
    auto paletteSource = VideoBufferSourceFilter::make(graph, "palette", 16, 16, PixelFormat::rgba, Rational(1, 100));
    auto sink = VideoBufferSinkFilter::make(graph, "out");
    EXPECT_NO_THROW(graph->parse("palettegen", { { "in", in }, { "palette", paletteSource } }, { { "out", sink } }));
    EXPECT_THROW(graph->configure(), FFmpegError);
}

TEST(FilterGraph, PaletteuseJoinsTwoLabelledSources)
{
    auto graph = FilterGraph::make();
    auto in = VideoBufferSourceFilter::make(graph, "in", 16, 16, PixelFormat::argb, Rational(1, 100));
    auto paletteSource = VideoBufferSourceFilter::make(graph, "palette", 16, 16, PixelFormat::rgba, Rational(1, 100));
    auto sink = VideoBufferSinkFilter::make(graph, "out");
    graph->parse("[in][palette]paletteuse", { { "in", in }, { "palette", paletteSource } }, { { "out", sink } });
    graph->configure();
    EXPECT_EQ(sink->pixelFormat(), PixelFormat::pal8);
}

TEST(FilterGraph, FailedParseThrowsFFmpegsError)
{
    PaletteGraph palette;
    EXPECT_THROW(palette.graph->parse("no_such_filter_here", { { "in", palette.source } }, { { "out", palette.sink } }), FFmpegError);
}

// FFmpeg frees every filter context of the graph when a parse fails: the filters made
// before then throw on use instead of reaching freed memory (AddressSanitizer saw it).
TEST(FilterGraph, AFailedParseInvalidatesTheFiltersMadeBeforeIt)
{
    PaletteGraph palette;
    EXPECT_TRUE(palette.source->isValid());
    EXPECT_THROW(palette.graph->parse("no_such_filter_here", { { "in", palette.source } }, { { "out", palette.sink } }), FFmpegError);
    for (const avwrap::Filter* filter : { static_cast<const avwrap::Filter*>(palette.source.get()), static_cast<const avwrap::Filter*>(palette.sink.get()) }) {
        EXPECT_FALSE(filter->isValid());
        try {
            (void)filter->name();
            ADD_FAILURE() << "used a freed filter";
        } catch (const FilterError& error) {
            EXPECT_EQ(error.kind(), FilterError::Kind::invalidated);
        }
    }
    EXPECT_THROW((void)palette.source->timeBase(), FilterError);
    EXPECT_THROW((void)palette.source->push(nullptr), FilterError);
    // The graph itself can still make filters, which are valid.
    auto fresh = avwrap::Filter::make(palette.graph, "null", "fresh", std::nullopt);
    EXPECT_TRUE(fresh->isValid());
    EXPECT_EQ(fresh->name(), "fresh");
}

TEST(Filter, UnknownFilterTypes)
{
    EXPECT_EQ(FilterDefinition::make("no_such_filter"), nullptr);
    auto scale = FilterDefinition::make("scale");
    ASSERT_TRUE(scale);
    EXPECT_TRUE(*scale == *FilterDefinition::make("scale"));
    EXPECT_FALSE(*scale == *FilterDefinition::make("palettegen"));

    auto graph = FilterGraph::make();
    EXPECT_THROW(Filter::make(graph, "no_such_filter", "x", std::nullopt), FilterError);
    auto filter = Filter::make(graph, "scale", "resize", KeyedMap { { "w", std::int64_t(8) }, { "h", std::int64_t(6) } });
    EXPECT_EQ(filter->name(), "resize");
    filter->setName("renamed");
    EXPECT_EQ(filter->name(), "renamed");
    EXPECT_EQ(options::getText(filter->pointer(), "w"), std::optional<std::string>("8"));
    EXPECT_THROW(Filter::make(graph, "palettegen", "bad", KeyedMap { { "max_colors", std::int64_t(1) } }), FFmpegError);
    // A filter keeps its graph, and so its context, alive.
    graph.reset();
    EXPECT_EQ(filter->name(), "renamed");
}

TEST(FilterInOut, ReleasesALongChainWithoutRecursion)
{
    auto head = FilterInOut::make("0");
    auto tail = head;
    for (int index = 1; index < 500000; ++index) {
        auto next = FilterInOut::make("n");
        tail->setNext(next);
        tail = next;
    }
    tail.reset();
    head.reset();
    SUCCEED();
}

TEST(FilterInOut, ConnectedLinksEntriesInOrder)
{
    std::vector<std::shared_ptr<FilterInOut>> entries { FilterInOut::make("a"), FilterInOut::make("b", nullptr, 2),
        FilterInOut::make("c") };
    connected(entries);
    EXPECT_EQ(entries[0]->next(), entries[1]);
    EXPECT_EQ(entries[1]->next(), entries[2]);
    EXPECT_EQ(entries[2]->next(), nullptr);
    auto list = entries[0]->makeNativeList();
    ASSERT_TRUE(list);
    EXPECT_STREQ(list->name, "a");
    ASSERT_TRUE(list->next);
    EXPECT_EQ(list->next->pad_idx, 2);
    EXPECT_STREQ(list->next->next->name, "c");
    EXPECT_EQ(list->next->next->next, nullptr);
}

TEST(BufferSource, AbsentFrameAndFlushBothCloseTheSource)
{
    for (bool useFlush : { false, true }) {
        SCOPED_TRACE(useFlush);
        PaletteGraph palette;
        palette.graph->parse("null", { { "in", palette.source } }, { { "out", palette.sink } });
        palette.graph->configure();
        ASSERT_TRUE(palette.source->push(test::makePackedFrame(32, 24, PixelFormat::argb, 0, 1)).isSuccess());
        auto closed = useFlush ? palette.source->flush() : palette.source->push(nullptr);
        EXPECT_TRUE(closed.isSuccess());
        ASSERT_TRUE(palette.sink->pull().isSuccess());
        EXPECT_TRUE(palette.sink->pull().isEof());
        // Nothing more is taken after the end.
        EXPECT_TRUE(palette.source->push(test::makePackedFrame(32, 24, PixelFormat::argb, 1, 1)).isError());
    }
}

TEST(BufferSource, PushedFrameKeepsItsPictureForASecondSource)
{
    auto graph = FilterGraph::make();
    auto first = VideoBufferSourceFilter::make(graph, "first", 8, 8, PixelFormat::argb, Rational(1, 100));
    auto second = VideoBufferSourceFilter::make(graph, "second", 8, 8, PixelFormat::argb, Rational(1, 100));
    auto sinkA = VideoBufferSinkFilter::make(graph, "a");
    auto sinkB = VideoBufferSinkFilter::make(graph, "b");
    graph->parse("[first]null[a];[second]null[b]", { { "first", first }, { "second", second } }, { { "a", sinkA }, { "b", sinkB } });
    graph->configure();

    auto frame = test::makePackedFrame(8, 8, PixelFormat::argb, 5, 3);
    std::vector<std::uint8_t> picture(frame->pointer()->data[0], frame->pointer()->data[0] + 8 * 4);
    ASSERT_TRUE(first->push(frame).isSuccess());
    ASSERT_TRUE(frame->pointer()->data[0]);
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), frame->pointer()->data[0]));
    ASSERT_TRUE(second->push(frame).isSuccess());

    for (const auto& sink : { sinkA, sinkB }) {
        auto pulled = sink->pull();
        ASSERT_TRUE(pulled.isSuccess());
        EXPECT_EQ(pulled.value()->pts(), std::optional<std::int64_t>(5));
        EXPECT_TRUE(std::equal(picture.begin(), picture.end(), pulled.value()->pointer()->data[0]));
    }
}

TEST(BufferSource, OptionsReadBack)
{
    auto graph = FilterGraph::make();
    auto source = VideoBufferSourceFilter::make(graph, "in", 320, 240, PixelFormat::bgra, Rational(1, 600), Rational(2, 1));
    EXPECT_EQ(source->width(), 320);
    EXPECT_EQ(source->height(), 240);
    EXPECT_EQ(source->pixelFormat(), PixelFormat::bgra);
    EXPECT_EQ(source->timeBase(), Rational(1, 600));
    EXPECT_EQ(source->sampleAspectRatio(), Rational(2, 1));
    EXPECT_EQ(source->frameRate(), Rational(0, 1));
    source->setFrameRate(Rational(30, 1));
    EXPECT_EQ(source->frameRate(), Rational(30, 1));
    EXPECT_EQ(source->failedRequestCount(), 0u);

    auto audio = AudioBufferSourceFilter::make(graph, "ain", SampleFormat::s16, Rational(1, 48000), AV_CH_LAYOUT_STEREO, 48000);
    EXPECT_EQ(audio->sampleFormat(), SampleFormat::s16);
    EXPECT_EQ(audio->sampleRate(), 48000);
    EXPECT_EQ(audio->timeBase(), Rational(1, 48000));
    EXPECT_EQ(audio->channelLayout(), std::optional<std::int64_t>(AV_CH_LAYOUT_STEREO));
}

TEST(BufferSource, RefusedOptionWriteLogsAWarningNamingIt)
{
    auto log = Log::defaultInstance();
    auto graph = FilterGraph::make();
    auto source = VideoBufferSourceFilter::make(graph, "in", 16, 16, PixelFormat::argb, Rational(1, 100));
    test::StandardOutputCapture capture;
    options::setInteger(source->pointer(), "no_such_option", 1);
    options::setInteger(source->pointer(), "width", -5);
    log->queue()->sync([] { });
    auto printed = capture.finish();
    EXPECT_NE(printed.find("Failed to set option \"no_such_option\": Option not found\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Failed to set option \"width\": "), std::string::npos) << printed;
    EXPECT_EQ(options::getInteger(source->pointer(), "no_such_option"), 0);
    EXPECT_EQ(options::getText(source->pointer(), "no_such_option"), std::nullopt);
    EXPECT_EQ(options::getRational(source->pointer(), "no_such_option"), Rational(0, 0));
    EXPECT_EQ(options::getPixelFormat(source->pointer(), "no_such_option"), PixelFormat::none);
    EXPECT_TRUE(options::getList32(source->pointer(), "no_such_option").empty());
}

TEST(BufferSink, RestrictionListsReadBack)
{
    auto graph = FilterGraph::make();
    auto video = VideoBufferSinkFilter::make(graph, "v");
    EXPECT_TRUE(video->pixelFormats().empty());
    video->setPixelFormats({ PixelFormat::rgba, PixelFormat::pal8 });
    EXPECT_EQ(video->pixelFormats(), (std::vector { PixelFormat::rgba, PixelFormat::pal8 }));
    video->setPixelFormats({});
    EXPECT_TRUE(video->pixelFormats().empty());
    // Before the sink is linked, the negotiated values are unset.
    EXPECT_EQ(video->width(), 0);
    EXPECT_EQ(video->pixelFormat(), PixelFormat::none);
    EXPECT_EQ(video->mediaType(), MediaType::unknown);

    auto audio = AudioBufferSinkFilter::make(graph, "a", std::vector { SampleFormat::s16, SampleFormat::fltp },
        std::vector { 44100, 48000 }, std::vector<std::int64_t> { AV_CH_LAYOUT_MONO, AV_CH_LAYOUT_STEREO });
    EXPECT_EQ(audio->sampleFormats(), (std::vector { SampleFormat::s16, SampleFormat::fltp }));
    EXPECT_EQ(audio->sampleRates(), (std::vector { 44100, 48000 }));
    EXPECT_EQ(audio->channelLayouts(), (std::vector<std::int64_t> { AV_CH_LAYOUT_MONO, AV_CH_LAYOUT_STEREO }));
}

TEST(BufferSink, AudioGraphNegotiatesTheRestrictions)
{
    auto graph = FilterGraph::make();
    auto source = AudioBufferSourceFilter::make(graph, "in", SampleFormat::fltp, Rational(1, 44100), AV_CH_LAYOUT_STEREO, 44100);
    auto sink = AudioBufferSinkFilter::make(graph, "out", std::vector { SampleFormat::s16 }, std::vector { 22050 },
        std::vector<std::int64_t> { AV_CH_LAYOUT_MONO });
    graph->parse("anull", { { "in", source } }, { { "out", sink } });
    graph->configure();
    EXPECT_EQ(sink->mediaType(), MediaType::audio);
    EXPECT_EQ(sink->sampleFormat(), SampleFormat::s16);
    EXPECT_EQ(sink->sampleRate(), 22050);
    EXPECT_EQ(sink->channelLayout(), static_cast<std::int64_t>(AV_CH_LAYOUT_MONO));
    EXPECT_EQ(sink->channelCount(), 1);
}

TEST(BufferSink, ConstructForAnEncoderRestrictsToWhatItTakes)
{
    auto graph = FilterGraph::make();
    auto gif = Encoder::make(AV_CODEC_ID_GIF);
    auto sink = BufferSinkFilter::construct(graph, "out", *gif);
    auto video = std::dynamic_pointer_cast<VideoBufferSinkFilter>(sink);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->pixelFormats(), gif->definition()->pixelFormats());

    auto pcm = Encoder::make(AV_CODEC_ID_PCM_S16LE);
    pcm->setSampleFormat(SampleFormat::s16);
    pcm->setSampleRate(8000);
    pcm->setChannelLayout(AV_CH_LAYOUT_MONO);
    auto audio = std::dynamic_pointer_cast<AudioBufferSinkFilter>(BufferSinkFilter::construct(graph, "aout", *pcm));
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->sampleFormats(), std::vector { SampleFormat::s16 });
    EXPECT_EQ(audio->sampleRates(), std::vector { 8000 });
    EXPECT_EQ(audio->channelLayouts(), std::vector<std::int64_t> { AV_CH_LAYOUT_MONO });

    auto subtitles = Encoder::make(AV_CODEC_ID_SUBRIP);
    EXPECT_THROW(BufferSinkFilter::construct(graph, "sout", *subtitles), MediaTypeError);
}

TEST(BufferSource, ConstructForADecoderTakesItsValues)
{
    TemporaryDirectory directory;
    auto path = directory.file("palette.png");
    ASSERT_TRUE(test::ffmpeg({ "-f", "lavfi", "-i", "color=c=blue:size=16x16", "-frames:v", "1", path }));
    auto format = InputFormat::make(path);
    auto decoder = Decoder::make(*format->streams()[0]);
    decoder->setTimeBase(Rational(1, 25));
    decoder->setSampleAspectRatio(Rational(1, 1));
    decoder->open();

    auto graph = FilterGraph::make();
    auto source = BufferSourceFilter::construct(graph, "palette", *decoder);
    auto video = std::dynamic_pointer_cast<VideoBufferSourceFilter>(source);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->width(), 16);
    EXPECT_EQ(video->height(), 16);
    EXPECT_EQ(video->pixelFormat(), decoder->pixelFormat());
    EXPECT_EQ(video->timeBase(), Rational(1, 25));
    EXPECT_EQ(video->sampleAspectRatio(), Rational(1, 1));

    auto subtitles = Decoder::make(AV_CODEC_ID_SUBRIP);
    EXPECT_THROW(BufferSourceFilter::construct(graph, "s", *subtitles), MediaTypeError);
}

}}
}
