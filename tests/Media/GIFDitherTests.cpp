#include "Media/Writer/Writer.GIF.Dither.hpp"

#include "Avwrap/FilterGraph.hpp"
#include "Avwrap/Frame.hpp"
#include "Avwrap/Result.hpp"
#include "Avwrap/VideoBufferSinkFilter.hpp"
#include "Avwrap/VideoBufferSourceFilter.hpp"
#include "Avwrap/Transcode/Session/FrameReceiver.hpp"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

// Keeps a copy of every frame and counts the ends.
class Collector final : public quillex::FrameReceiver {
public:
    std::shared_ptr<quillex::FrameProvider> frameProvider() const override { return nullptr; }
    void setFrameProvider(const std::shared_ptr<quillex::FrameProvider>&) override { }
    bool isFinished() const override { return ends > 0; }
    void receive(const std::shared_ptr<avwrap::Frame>& frame) override
    {
        auto copy = avwrap::Frame::make();
        EXPECT_EQ(av_frame_ref(copy->pointer(), frame->pointer()), 0);
        frames.push_back(copy);
    }
    void finish() override { ++ends; }

    std::vector<std::shared_ptr<avwrap::Frame>> frames;
    int ends = 0;
};

std::shared_ptr<avwrap::Frame> makeFrame(int width, int height, AVPixelFormat format)
{
    auto frame = avwrap::Frame::make();
    frame->setWidth(width);
    frame->setHeight(height);
    frame->setPixelFormat(avwrap::avwrapped(format));
    frame->buffer(0);
    return frame;
}

// A 16×16 palette of `colours` entries: greys, a colour ramp, a repeated entry
// (ties between equal entries), and with `transparent` one clear entry at the end.
std::shared_ptr<avwrap::Frame> makePalette(int colours, bool transparent)
{
    auto palette = makeFrame(16, 16, AV_PIX_FMT_RGBA);
    for (int index = 0; index < 256; ++index) {
        std::uint8_t* pixel = palette->pointer()->data[0] + (index / 16) * palette->pointer()->linesize[0] + (index % 16) * 4;
        std::uint8_t rgba[4] = {0, 0, 0, 0};
        if (index < colours) {
            const int entry = index == colours / 2 ? 3 : index;
            rgba[0] = std::uint8_t(entry * 37 % 256);
            rgba[1] = std::uint8_t(entry * 91 % 256);
            rgba[2] = std::uint8_t(entry * 13 % 256);
            rgba[3] = 255;
            if (transparent && index == colours - 1)
                rgba[3] = 0;
        }
        std::memcpy(pixel, rgba, 4);
    }
    palette->setPts(0);
    return palette;
}

// Flat screen-like areas, gradients and noise that move with `k`; with `translucent`
// some pixels of formats with alpha are partly or fully clear.
std::shared_ptr<avwrap::Frame> makeInput(int width, int height, AVPixelFormat format, int k, bool translucent)
{
    auto frame = makeFrame(width, height, format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    const int step = descriptor->comp[0].step;
    const bool alpha = descriptor->flags & AV_PIX_FMT_FLAG_ALPHA;
    std::uint32_t noise = 12345u + std::uint32_t(k);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            int r = 0xec, g = 0xec, b = 0xec, a = 255;
            if (x > 20 + k * 3 && x < 90 + k * 3 && y > 10) {
                r = (x * 5 + k) % 256;
                g = (y * 3) % 256;
                b = (x + y) % 256;
            } else if (x == 0 && y % 5 == k % 5) {
                // Changes that start at a row's first byte.
                r = k * 40 % 256;
                g = 0x10;
                b = 0x20;
            } else if (y % 9 == 0) {
                r = g = b = 0xc8;
            } else if (x > 120) {
                r = int(noise >> 24);
                g = int(noise >> 16 & 0xff);
                b = int(noise >> 8 & 0xff);
            }
            if (translucent && (x + y) % 17 == 0)
                a = int(noise % 256);
            std::uint8_t* pixel = frame->pointer()->data[0] + y * frame->pointer()->linesize[0] + x * step;
            pixel[descriptor->comp[0].offset] = std::uint8_t(r);
            pixel[descriptor->comp[1].offset] = std::uint8_t(g);
            pixel[descriptor->comp[2].offset] = std::uint8_t(b);
            if (alpha)
                pixel[descriptor->comp[3].offset] = std::uint8_t(a);
        }
    }
    frame->setPts(k);
    return frame;
}

// FFmpeg's own paletteuse over the whole frames.
std::vector<std::shared_ptr<avwrap::Frame>> paletteuse(const std::vector<std::shared_ptr<avwrap::Frame>>& inputs,
    const std::shared_ptr<avwrap::Frame>& palette, const std::string& options)
{
    const AVFrame* first = inputs.front()->pointer();
    auto graph = avwrap::FilterGraph::make();
    auto source = avwrap::VideoBufferSourceFilter::make(graph, "in", first->width, first->height, inputs.front()->pixelFormat(), avwrap::Rational(1, 30));
    auto paletteSource = avwrap::VideoBufferSourceFilter::make(graph, "palette", 16, 16, palette->pixelFormat(), avwrap::Rational(1, 25));
    auto sink = avwrap::VideoBufferSinkFilter::make(graph, "out");
    graph->parse("[in][palette] paletteuse=" + options, {{"in", source}, {"palette", paletteSource}}, {{"out", sink}});
    graph->configure();
    paletteSource->push(palette).rethrowIfError();
    paletteSource->push(nullptr).rethrowIfError();
    std::vector<std::shared_ptr<avwrap::Frame>> outputs;
    auto drain = [&] {
        for (;;) {
            auto pulled = sink->pull();
            if (!pulled.isSuccess())
                return;
            auto copy = avwrap::Frame::make();
            EXPECT_EQ(av_frame_ref(copy->pointer(), pulled.value()->pointer()), 0);
            outputs.push_back(copy);
        }
    };
    for (const auto& input : inputs) {
        source->push(input).rethrowIfError();
        drain();
    }
    source->push(nullptr).rethrowIfError();
    while (graph->request().isSuccess())
        drain();
    drain();
    return outputs;
}

TEST(BandedPaletteUse, FramesAreByteForBytePaletteusesInEveryBandLayout)
{
    struct Case {
        AVPixelFormat format;
        std::optional<int> bayerScale;
        std::size_t bands;
        int colours;
        bool translucent;
        // Not a multiple of 8 rows, an odd width; the larger maps the rows with new
        // colours again on the bands' threads, the others on the calling thread.
        int width = 203;
        int height = 77;
    };
    const Case cases[] = {
        {AV_PIX_FMT_RGB24, 3, 8, 256, false},
        {AV_PIX_FMT_RGB24, 0, 3, 200, false},
        {AV_PIX_FMT_BGR24, 5, 1, 64, false},
        {AV_PIX_FMT_ARGB, 3, 4, 192, false},
        {AV_PIX_FMT_ARGB, 2, 64, 16, true},
        {AV_PIX_FMT_BGRA, std::nullopt, 2, 100, true},
        {AV_PIX_FMT_RGBA, 1, 5, 4, false},
        {AV_PIX_FMT_ABGR, 4, 7, 256, true},
        {AV_PIX_FMT_RGB24, 3, 6, 256, false, 403, 181},
        {AV_PIX_FMT_BGRA, 2, 3, 128, true, 403, 181},
    };
    for (const auto& test : cases) {
        const int width = test.width, height = test.height;
        const std::string label = std::string(av_get_pix_fmt_name(test.format)) + " scale "
            + (test.bayerScale ? std::to_string(*test.bayerScale) : "none") + ", " + std::to_string(test.bands) + " bands";
        const auto palette = makePalette(test.colours, test.translucent);
        std::vector<std::shared_ptr<avwrap::Frame>> inputs;
        // A frame again unchanged, then changes in parts of rows.
        for (int k : {0, 1, 1, 2, 3}) {
            inputs.push_back(makeInput(width, height, test.format, k, test.translucent));
            inputs.back()->setPts(std::int64_t(inputs.size()));
        }
        const std::string options = test.bayerScale ? "dither=bayer:bayer_scale=" + std::to_string(*test.bayerScale) + ":diff_mode=rectangle"
                                                    : "dither=none";
        const auto expected = paletteuse(inputs, palette, options);

        auto filter = media::BandedPaletteUse::make(width, height, avwrap::avwrapped(test.format),
            {16, 16, palette->pixelFormat(), avwrap::Rational(1, 25), palette}, test.bayerScale, test.bands);
        EXPECT_LE(filter->threadCount(), std::min<std::size_t>(test.bands, 10)) << label;
        auto collector = std::make_shared<Collector>();
        filter->setFrameReceivers({collector});
        for (const auto& input : inputs)
            filter->receive(input);
        filter->finish();
        filter->finish();
        EXPECT_EQ(collector->ends, 1) << label;

        ASSERT_EQ(collector->frames.size(), expected.size()) << label;
        for (std::size_t k = 0; k < expected.size(); ++k) {
            const AVFrame* ours = collector->frames[k]->pointer();
            const AVFrame* theirs = expected[k]->pointer();
            ASSERT_EQ(ours->format, AV_PIX_FMT_PAL8) << label;
            EXPECT_EQ(ours->pts, theirs->pts) << label;
            ASSERT_EQ(ours->width, theirs->width);
            ASSERT_EQ(ours->height, theirs->height);
            int differing = 0;
            for (int y = 0; y < height; ++y)
                differing += std::memcmp(ours->data[0] + y * ours->linesize[0], theirs->data[0] + y * theirs->linesize[0], std::size_t(width)) != 0;
            EXPECT_EQ(differing, 0) << label << ", frame " << k << ": rows that differ";
            EXPECT_EQ(std::memcmp(ours->data[1], theirs->data[1], AVPALETTE_SIZE), 0) << label << ", frame " << k << ": palette";
        }
        // Colours met again are not asked again.
        const std::size_t asked = filter->resolvedColorCount();
        filter = media::BandedPaletteUse::make(width, height, avwrap::avwrapped(test.format),
            {16, 16, palette->pixelFormat(), avwrap::Rational(1, 25), palette}, test.bayerScale, test.bands);
        filter->receive(inputs[0]);
        const std::size_t once = filter->resolvedColorCount();
        filter->receive(inputs[0]);
        if (!test.translucent) {
            EXPECT_EQ(filter->resolvedColorCount(), once) << label;
        }
        EXPECT_LE(once, asked) << label;
    }
}

TEST(BandedPaletteUse, RefusesFormatsSizesAndScalesItCannotTake)
{
    const auto palette = makePalette(16, false);
    const media::BandedPaletteUse::Palette described {16, 16, palette->pixelFormat(), avwrap::Rational(1, 25), palette};
    EXPECT_TRUE(media::BandedPaletteUse::takes(avwrap::PixelFormat::argb));
    for (auto format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_RGB0, AV_PIX_FMT_PAL8, AV_PIX_FMT_RGB48LE}) {
        EXPECT_FALSE(media::BandedPaletteUse::takes(avwrap::avwrapped(format))) << av_get_pix_fmt_name(format);
        EXPECT_THROW(media::BandedPaletteUse::make(64, 64, avwrap::avwrapped(format), described, 3, 2), std::invalid_argument);
    }
    EXPECT_THROW(media::BandedPaletteUse::make(0, 64, avwrap::PixelFormat::argb, described, 3, 2), std::invalid_argument);
    EXPECT_THROW(media::BandedPaletteUse::make(64, 64, avwrap::PixelFormat::argb, described, 6, 2), std::invalid_argument);
    EXPECT_THROW(media::BandedPaletteUse::make(64, 64, avwrap::PixelFormat::argb, {16, 16, palette->pixelFormat(), avwrap::Rational(1, 25), nullptr}, 3, 2),
        std::invalid_argument);

    // A frame of another size or format fails the pass instead of reading past it.
    auto filter = media::BandedPaletteUse::make(64, 64, avwrap::PixelFormat::argb, described, 3, 2);
    EXPECT_THROW(filter->receive(makeInput(64, 32, AV_PIX_FMT_ARGB, 0, false)), std::invalid_argument);
    EXPECT_THROW(filter->receive(makeInput(64, 64, AV_PIX_FMT_RGB24, 0, false)), std::invalid_argument);
    // A single row, fewer rows than bands.
    auto thin = media::BandedPaletteUse::make(5, 1, avwrap::PixelFormat::argb, described, 3, 8);
    EXPECT_EQ(thin->threadCount(), 1u);
}

}}
