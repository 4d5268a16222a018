#include "Fakes.hpp"

#include "Media/ErrorText.hpp"
#include "Media/Writer/Writer.GIF.FFmpeg.hpp"
#include "Media/Writer/Writer.Palette.hpp"
#include "Media/Writer/Writer.Session.hpp"

#include "Avwrap/Frame.hpp"
#include "Avwrap/FilterGraph.hpp"
#include "Avwrap/VideoBufferSinkFilter.hpp"
#include "Avwrap/VideoBufferSourceFilter.hpp"
#include "Avwrap/Transcode/Filter/FilterGraph.hpp"
#include "Avwrap/Transcode/Filter/InputFilter.hpp"
#include "Avwrap/Transcode/Filter/OutputFilter.hpp"
#include "Avwrap/Transcode/Session/FrameBuffer.hpp"
#include "Avwrap/Transcode/Session/FrameReceiver.hpp"
#include "Platform/Media/PixelBuffer.hpp"

#include "Support/EventLoop.hpp"
#include "Support/Samples.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

namespace { namespace TAVRO_TEST_FILE {

using namespace mediatest;
using namespace std::chrono_literals;
using WriterState = media::Writer::State;
namespace pm = platform::media;

std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::optional<int> loopCount(const std::vector<std::uint8_t>& bytes)
{
    const std::string marker = "NETSCAPE2.0";
    auto found = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
    if (found == bytes.end() || bytes.end() - found < long(marker.size() + 4))
        return std::nullopt;
    auto block = found + long(marker.size());
    return block[2] | (block[3] << 8);
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        if (!line.empty())
            result.push_back(line);
    return result;
}

media::SampleBufferPtr frame(int k, std::int32_t timescale = 30, pm::FourCharCode format = pm::kCVPixelFormatType_32ARGB)
{
    // Screen-like: a few flat colours in blocks that move, as palettes of real exports are.
    static const std::uint32_t colours[] = {0xff1e1e1e, 0xfff0f0f0, 0xff3478f6, 0xffe5484d, 0xff30a46c, 0xfff5d90a, 0xff8e4ec6, 0xff12a594};
    return support::makeSample(320, 240, k, timescale, [k](int x, int y) { return colours[std::size_t((x / 40 + y / 30 + k) % 8)]; }, format);
}

bool writeAndFinish(const std::shared_ptr<media::Writer>& writer, int count, bool gradient = false)
{
    for (int k = 0; k < count; ++k)
        if (!writer->write(gradient ? support::makeSample(320, 240, k, 30, [k](int x, int y) { return support::gradient(x, y, k * 8); }) : frame(k)))
            return false;
    writer->stop();
    return support::pumpUntil([&] { return media::Writer::isTerminated(writer->state()); }, 30s) && writer->state() == WriterState::finished;
}

media::GIFWriter::Configuration gifConfiguration(std::int64_t repeatCount, double pause, media::Configuration::Palette::Mode mode,
    std::optional<media::Dither> dither = media::Dither::bayer, std::int64_t bayerScale = 3)
{
    media::Configuration::GIF gif;
    gif.repeatCount = repeatCount;
    gif.repeatPause = pause;
    gif.palette = {192, mode};
    gif.dither = dither;
    gif.bayerScale = bayerScale;
    return {media::Configuration::Size::make(320, 240), media::Configuration::Pixel::make(avwrap::PixelFormat::argb), gif};
}

TEST(SessionWriterConversions, TimesFormatsAndRowLayouts)
{
    struct TimeCase {
        std::int64_t value;
        std::int32_t timescale;
        std::int64_t centiseconds;
    };
    for (auto test : {TimeCase {1234, 1000, 123}, TimeCase {1125, 1000, 113}, TimeCase {-125, 1000, -13}, TimeCase {0, 1, 0}})
        EXPECT_EQ(media::centiseconds(pm::MediaTime::make(test.value, test.timescale)), test.centiseconds) << test.value;

    EXPECT_EQ(media::pixelFormat(32).rawValue, avwrap::PixelFormat::argb.rawValue);
    EXPECT_EQ(media::pixelFormat(pm::kCVPixelFormatType_32BGRA).rawValue, avwrap::PixelFormat::bgra.rawValue);
    try {
        media::pixelFormat(pm::fourCharCode("2vuy"));
        ADD_FAILURE();
    } catch (const media::PixelFormatError& error) {
        EXPECT_EQ(error.type(), pm::fourCharCode("2vuy"));
    }

    struct LayoutCase {
        int width;
        std::int64_t alignment;
    };
    for (auto test : {LayoutCase {1001, 32}, LayoutCase {1000, 64}, LayoutCase {16, 1}}) {
        std::shared_ptr<pm::PixelBuffer> buffer;
        ASSERT_EQ(pm::PixelBuffer::create(test.width, 2, pm::kCVPixelFormatType_32ARGB, nullptr, buffer), pm::kCVReturnSuccess);
        EXPECT_EQ(media::byteAlignment(*buffer), test.alignment) << test.width << " px, " << buffer->bytesPerRow() << " bytes";
    }

    // A frame carries its buffer's own byte order and its pixels row by row.
    auto sample = support::makeSample(1001, 3, 1234, 1000, [](int x, int y) { return 0xff000000u | std::uint32_t(x * 7 + y); }, pm::kCVPixelFormatType_32BGRA);
    auto made = media::makeFrame(sample);
    EXPECT_EQ(made->pixelFormat().rawValue, avwrap::PixelFormat::bgra.rawValue);
    EXPECT_EQ(made->pts(), 123);
    const AVFrame* raw = made->pointer();
    const auto* source = static_cast<const std::uint8_t*>(sample->imageBuffer()->baseAddress());
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(std::memcmp(raw->data[0] + row * raw->linesize[0], source + std::size_t(row) * sample->imageBuffer()->bytesPerRow(), 1001 * 4), 0);

    // From a pool: the same layout and pixels, and a released frame's picture taken
    // again by the next one instead of a new one.
    media::FrameBufferPool pool;
    auto pooled = media::makeFrame(sample, &pool);
    const AVFrame* fromPool = pooled->pointer();
    EXPECT_EQ(fromPool->linesize[0], raw->linesize[0]);
    EXPECT_GE(fromPool->buf[0]->size, raw->buf[0]->size);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(std::memcmp(fromPool->data[0] + row * fromPool->linesize[0], raw->data[0] + row * raw->linesize[0], 1001 * 4), 0);
    const auto* picture = fromPool->data[0];
    auto held = media::makeFrame(sample, &pool);
    EXPECT_NE(held->pointer()->data[0], picture) << "a picture still in a frame is not handed out";
    pooled.reset();
    EXPECT_EQ(media::makeFrame(sample, &pool)->pointer()->data[0], picture);
    // Another size: a picture of its own, the held frame unharmed.
    auto other = media::makeFrame(support::makeSample(64, 2, 0, 30, [](int, int) { return 0xff00ff00u; }), &pool);
    EXPECT_EQ(other->pointer()->width, 64);
    EXPECT_EQ(std::memcmp(held->pointer()->data[0], raw->data[0], 1001 * 4), 0);
}

TEST(PaletteWriter, WritesAPaletteImageWhereverItsNameSays)
{
    EXPECT_EQ(media::PaletteWriter::filterDescription(std::nullopt), "palettegen=stats_mode=diff:max_colors=256:reserve_transparent=0");
    EXPECT_EQ(media::PaletteWriter::filterDescription(16), "palettegen=stats_mode=diff:max_colors=16:reserve_transparent=0");
    EXPECT_THROW(media::PaletteWriter::filterDescription(300), media::WriterConfigurationError);
    EXPECT_EQ((media::PaletteWriter::Configuration {media::Configuration::Size::make(640, 480), {avwrap::PixelFormat::argb}, std::nullopt}.description()),
        "Configuration(size: <w:640 h:480>, colors: none)");

    support::TemporaryDirectory folder;
    const std::string path = folder.file("palette %d.png");
    const std::string plain = folder.file("probe.png");
    auto writer = media::PaletteWriter::make(path, {media::Configuration::Size::make(320, 240), {avwrap::PixelFormat::argb}, 192});
    ASSERT_TRUE(writeAndFinish(writer, 30));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()), 1);
    // ffprobe would read the name as a pattern itself.
    std::filesystem::copy_file(path, plain);
    EXPECT_EQ(lines(support::ffprobe({"-select_streams", "v:0", "-show_entries", "stream=codec_name,width,height,pix_fmt", "-of",
                  "default=noprint_wrappers=1", plain})),
        (std::vector<std::string> {"codec_name=png", "width=16", "height=16", "pix_fmt=rgba"}));
}

TEST(FFmpegGIFWriter, WritesTheAnimationWithItsLoopAndFinalDelay)
{
    support::TemporaryDirectory folder;
    const std::string palette = folder.file("palette.png");
    ASSERT_TRUE(writeAndFinish(media::PaletteWriter::make(palette, {media::Configuration::Size::make(320, 240), {avwrap::PixelFormat::argb}, 192}), 30));

    const std::string gif = folder.file("animation.gif");
    auto writer = media::FFmpegGIFWriter::make(gif, palette, gifConfiguration(-1, 1.5, media::Configuration::Palette::Mode::global));
    ASSERT_TRUE(writeAndFinish(writer, 30));
    auto packets = lines(support::ffprobe({"-select_streams", "v:0", "-show_entries", "packet=pts,duration", "-of", "csv=p=0", gif}));
    ASSERT_EQ(packets.size(), 30u);
    for (int k = 0; k < 30; ++k)
        EXPECT_TRUE(packets[std::size_t(k)].starts_with(std::to_string(std::llround(k * 100.0 / 30)) + ",")) << packets[std::size_t(k)];
    EXPECT_EQ(packets.back(), std::to_string(std::llround(29 * 100.0 / 30)) + ",150");
    EXPECT_EQ(loopCount(readFile(gif)), 0);

    const std::string once = folder.file("once.gif");
    ASSERT_TRUE(writeAndFinish(media::FFmpegGIFWriter::make(once, palette, gifConfiguration(0, 0, media::Configuration::Palette::Mode::global)), 5));
    EXPECT_EQ(loopCount(readFile(once)), std::nullopt);

    // Without a palette file: one palette per frame, kept or taken anew.
    const std::string global = folder.file("global.gif"), local = folder.file("local.gif");
    ASSERT_TRUE(writeAndFinish(media::FFmpegGIFWriter::make(global, std::nullopt, gifConfiguration(-1, 0, media::Configuration::Palette::Mode::global)), 4, true));
    ASSERT_TRUE(writeAndFinish(media::FFmpegGIFWriter::make(local, std::nullopt, gifConfiguration(-1, 0, media::Configuration::Palette::Mode::local)), 4, true));
    EXPECT_NE(readFile(global), readFile(local));
}

TEST(FFmpegGIFWriter, DescriptionsAndOptions)
{
    using Mode = media::Configuration::Palette::Mode;
    EXPECT_EQ(media::FFmpegGIFWriter::filterDescription(true, gifConfiguration(-1, 0, Mode::global, std::nullopt).gif),
        "[in][palette] paletteuse=dither=none:bayer_scale=3");
    EXPECT_EQ(media::FFmpegGIFWriter::filterDescription(true, gifConfiguration(-1, 0, Mode::global, media::Dither::sierraLite, 5).gif),
        "[in][palette] paletteuse=dither=sierra2_4a:bayer_scale=5");
    EXPECT_EQ(media::FFmpegGIFWriter::filterDescription(false, gifConfiguration(-1, 0, Mode::global, media::Dither::floydSteinberg).gif),
        "split [main][palette];[palette] palettegen=stats_mode=single:max_colors=192:reserve_transparent=0 [palette];[main][palette] "
        "paletteuse=dither=floyd_steinberg:bayer_scale=3:diff_mode=rectangle:new=0");
    EXPECT_TRUE(media::FFmpegGIFWriter::filterDescription(false, gifConfiguration(-1, 0, Mode::local).gif).ends_with("diff_mode=none:new=1"));
    EXPECT_THROW(media::FFmpegGIFWriter::filterDescription(true, gifConfiguration(-1, 0, Mode::global, std::nullopt, 9).gif),
        media::WriterConfigurationError);

    for (auto [count, loop] : {std::pair {-1, 0}, {0, -1}, {3, 3}})
        EXPECT_EQ(media::FFmpegGIFWriter::loopOption(count), loop);
    for (auto [pause, delay] : {std::pair {0.0, -1}, {1.5, 150}, {0.005, 1}, {0.004, 0}})
        EXPECT_EQ(media::FFmpegGIFWriter::finalDelayOption(pause), delay) << pause;

    EXPECT_EQ(gifConfiguration(-1, 1.5, Mode::global).description(),
        "Configuration(size: <w:320 h:240>, colors: 192, pal. mode: global, dither: bayer, repeats: ∞, pause: 1.5s)");
    EXPECT_TRUE(gifConfiguration(2, 0, Mode::global).description().ends_with("repeats: 2, pause: 0.0s)"));

    support::TemporaryDirectory folder;
    const std::string path = folder.file("never.gif");
    EXPECT_THROW(media::FFmpegGIFWriter::make(path, std::nullopt, gifConfiguration(-1, 0, Mode::global, media::Dither::bayer, 9)),
        media::WriterConfigurationError);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(FFmpegGIFWriter, OneFramePerCentisecondAndNoSwappedColours)
{
    support::TemporaryDirectory folder;
    const std::string path = folder.file("times.gif");
    auto writer = media::FFmpegGIFWriter::make(path, std::nullopt, gifConfiguration(-1, 0, media::Configuration::Palette::Mode::global));
    LoggerScope scope;
    for (int milliseconds : {0, 4, 10, 14, 10})
        EXPECT_TRUE(writer->write(frame(milliseconds, 1000)));
    auto warnings = scope.logger->texts("warning");
    auto errors = scope.logger->texts("error");
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_TRUE(warnings[0].starts_with("media.FFmpegGIFWriter received sample with unsupported CMTime(value: 4, timescale: 1000"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("media.FFmpegGIFWriter received sample with invalid CMTime(value: 10, timescale: 1000"));

    // A 'BGRA' sample into a writer set up for 32ARGB fails the write.
    EXPECT_FALSE(writer->write(frame(50, 1000, pm::kCVPixelFormatType_32BGRA)));
    EXPECT_EQ(writer->state(), WriterState::failed);
    EXPECT_TRUE(support::pumpUntil([&] { return !std::filesystem::exists(path); }, 60s));
}

TEST(FFmpegGIFWriter, AFrameOfAnotherSizeOrFormatFailsEveryPathWithOneError)
{
    using Mode = media::Configuration::Palette::Mode;
    support::TemporaryDirectory folder;
    const std::string palette = folder.file("palette.png");
    ASSERT_TRUE(writeAndFinish(media::PaletteWriter::make(palette, {media::Configuration::Size::make(320, 240), {avwrap::PixelFormat::argb}, 192}), 5));

    // Bayer dithering against a palette file goes through the banded pass; error
    // diffusion against it and any dithering without it go through the graph.
    struct Path {
        const char* name;
        bool withPalette;
        std::optional<media::Dither> dither;
    };
    const Path paths[] = {
        {"banded, palette file", true, media::Dither::bayer},
        {"graph, palette file", true, media::Dither::floydSteinberg},
        {"graph, no palette file", false, media::Dither::bayer},
    };
    struct Wrong {
        const char* name;
        media::SampleBufferPtr sample;
        const char* error;
    };
    const Wrong wrongs[] = {
        {"640x480 into 320x240", support::makeSample(640, 480, 1, 30, [](int x, int y) { return support::gradient(x, y, 0); }),
            "sizeMismatch"},
        {"another pixel format", frame(1, 30, pm::kCVPixelFormatType_32BGRA), "pixelFormatMismatch"},
    };
    int index = 0;
    for (const auto& path : paths) {
        for (const auto& wrong : wrongs) {
            SCOPED_TRACE(std::string(path.name) + ", " + wrong.name);
            const std::string gif = folder.file("wrong" + std::to_string(index++) + ".gif");
            auto writer = media::FFmpegGIFWriter::make(gif, path.withPalette ? std::optional<std::filesystem::path>(palette) : std::nullopt,
                gifConfiguration(-1, 0, Mode::global, path.dither));
            writer->start();
            ASSERT_TRUE(writer->write(frame(0)));
            EXPECT_FALSE(writer->write(wrong.sample));
            EXPECT_EQ(writer->state(), WriterState::failed);
            EXPECT_EQ(media::describeError(writer->error()), wrong.error);
            writer->stop();
            EXPECT_TRUE(support::pumpUntil([&] { return !std::filesystem::exists(gif); }, 60s)) << "a failed writer leaves no file";
            EXPECT_EQ(writer->state(), WriterState::failed);
        }
    }
}

// Samples faster than a centisecond apart (100 fps and more): the writer keeps one per
// centisecond it reaches and finishes a GIF that lasts as long as they do.
TEST(FFmpegGIFWriter, RatesAboveOneHundredFinish)
{
    support::TemporaryDirectory folder;
    const std::string palette = folder.file("palette.png");
    ASSERT_TRUE(writeAndFinish(media::PaletteWriter::make(palette, {media::Configuration::Size::make(320, 240), {avwrap::PixelFormat::argb}, 192}), 30));
    for (std::int32_t rate : {100, 120, 144, 240}) {
        SCOPED_TRACE(rate);
        const std::string gif = folder.file("rate-" + std::to_string(rate) + ".gif");
        for (const bool withPalette : {true, false}) {
            auto writer = media::FFmpegGIFWriter::make(gif, withPalette ? std::optional<std::string>(palette) : std::nullopt,
                gifConfiguration(-1, 0, media::Configuration::Palette::Mode::global));
            LoggerScope scope;
            for (int k = 0; k < rate; ++k)
                ASSERT_TRUE(writer->write(frame(k, rate))) << k;
            writer->stop();
            ASSERT_TRUE(support::pumpUntil([&] { return media::Writer::isTerminated(writer->state()); }, 30s));
            ASSERT_EQ(writer->state(), WriterState::finished) << media::describeError(writer->error());
            auto packets = lines(support::ffprobe({"-select_streams", "v:0", "-show_entries", "packet=pts", "-of", "csv=p=0", gif}));
            ASSERT_FALSE(packets.empty());
            for (std::size_t index = 1; index < packets.size(); ++index)
                EXPECT_LT(std::stol(packets[index - 1]), std::stol(packets[index])) << index;
            EXPECT_GE(std::stol(packets.back()), 98);
        }
    }
}

TEST(FFmpegGIFWriter, ACancelledWriterLeavesNoFile)
{
    support::TemporaryDirectory folder;
    const std::string path = folder.file("cancelled.gif");
    auto writer = media::FFmpegGIFWriter::make(path, std::nullopt, gifConfiguration(-1, 0, media::Configuration::Palette::Mode::global));
    for (int k = 0; k < 5; ++k)
        ASSERT_TRUE(writer->write(frame(k)));
    writer->cancel();
    EXPECT_EQ(writer->state(), WriterState::cancelled);
    EXPECT_TRUE(support::pumpUntil([&] { return !std::filesystem::exists(path); }, 60s));
}

// A receiver whose first frame fails the session.
class FailingReceiver final : public quillex::FrameReceiver {
public:
    std::shared_ptr<quillex::FrameProvider> frameProvider() const override { return m_provider.lock(); }
    void setFrameProvider(const std::shared_ptr<quillex::FrameProvider>& provider) override { m_provider = provider; }
    bool isFinished() const override { return m_finished; }
    void receive(const std::shared_ptr<avwrap::Frame>&) override { throw std::runtime_error("encoder broke"); }
    void finish() override { m_finished = true; }

private:
    std::weak_ptr<quillex::FrameProvider> m_provider;
    std::atomic<bool> m_finished = false;
};

class FailingSessionWriter final : public media::SessionWriter {
public:
    // `flushFails`: its output, left unfinished by the failed session, cannot be
    // flushed either (a file whose encoder never wrote a packet).
    static std::shared_ptr<FailingSessionWriter> make(bool flushFails = false)
    {
        auto buffer = quillex::FrameBuffer::make();
        auto primitive = avwrap::FilterGraph::make();
        auto source = avwrap::VideoBufferSourceFilter::make(primitive, "in", 320, 240, avwrap::PixelFormat::argb, avwrap::Rational(1, 100));
        auto sink = avwrap::VideoBufferSinkFilter::make(primitive, "out");
        primitive->parse("null", {{"in", source}}, {{"out", sink}});
        primitive->configure();
        auto graph = quillex::FilterGraph::make(primitive);
        auto input = quillex::InputFilter::make(graph, source);
        auto output = quillex::OutputFilter::make(graph, sink);
        graph->inputs().push_back(input);
        graph->outputs().push_back(output);
        auto receiver = std::make_shared<FailingReceiver>();
        buffer->setFrameReceivers({input});
        input->setFrameProvider(buffer);
        output->setFrameReceivers({receiver});
        receiver->setFrameProvider(output);
        auto session = quillex::Session::make({buffer}, {receiver}, {graph});
        return makeWriter<FailingSessionWriter>([](const std::shared_ptr<FailingSessionWriter>& writer) { installSession(writer); },
            Parts {session, buffer, avwrap::PixelFormat::argb, "/nonexistent/failing.out", media::Configuration::Size::make(320, 240)},
            flushFails);
    }
    std::string typeName() const override { return "FailingSessionWriter"; }
    FailingSessionWriter(const Making& making, Parts parts, bool flushFails) : SessionWriter(making, std::move(parts)), m_flushFails(flushFails) { }
    void flush() override
    {
        if (m_flushFails)
            throw std::runtime_error("Invalid argument");
    }

private:
    const bool m_flushFails;
};

TEST(SessionWriter, AWriteNeverWaitsPastTheSessionsEnd)
{
    // A write left waiting would wait for good: the writes run on a thread of their
    // own, and their return is the verdict (the minute's bound only stops a hang; a
    // thread still waiting then is left behind with what it holds).
    LoggerScope quiet;
    struct Writes {
        std::atomic<bool> returned = false;
        bool taken = true;
    };
    for (int round = 0; round < 200; ++round) {
        auto writer = FailingSessionWriter::make();
        EXPECT_TRUE(writer->write(frame(0)));
        // The session fails on the first frame, before or while these wait.
        auto writes = std::make_shared<Writes>();
        std::thread([writer, writes]() mutable {
            for (int k = 1; k < 3 && writes->taken; ++k)
                writes->taken = writer->write(frame(k));
            writer.reset(); // the test's round ends the writer, on its own thread
            writes->returned = true;
        }).detach();
        ASSERT_TRUE(waitUntil([&] { return writes->returned.load(); }, 60s)) << "a write still waits after the session's end";
        EXPECT_FALSE(writes->taken);
        EXPECT_TRUE(waitUntil([&] { return writer->state() == WriterState::failed; }, 60s));
        EXPECT_EQ(media::describeError(writer->error()), "encoder broke");
    }
}

TEST(SessionWriter, AFailedSessionKeepsItsErrorWhenItsOutputCannotBeFlushed)
{
    // What broke is what the writer reports, not what its unfinished file then made
    // the flush say.
    LoggerScope quiet;
    auto writer = FailingSessionWriter::make(true);
    EXPECT_TRUE(writer->write(frame(0)));
    ASSERT_TRUE(waitUntil([&] { return writer->state() == WriterState::failed; }, 60s));
    EXPECT_EQ(media::describeError(writer->error()), "encoder broke");
}

}}
