#include "Tavro/Media/Media.Task.Export.Filter.hpp"
#include "Tavro/Media/Media.Task.Export.hpp"

#include "Tavro/Accessory/Accessory.Image.hpp"
#include "Tavro/Accessory/Accessory.Resources.hpp"
#include "Tavro/Application/Preferences.hpp"

#include "../Application/PreferencesTestSupport.hpp"
#include "Media/ErrorText.hpp"
#include "Media/Fakes.hpp"
#include "Media/Reader/AssetReader.hpp"
#include "Media/Transcoder/Transcoder.hpp"
#include "Platform/Media/PixelFormat.hpp"
#include "Support/Process.hpp"
#include "Support/Samples.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace { namespace TAVRO_TEST_FILE {

using media::Transcoder;
using persist::Setting;
using tavro::MediaExportTask;
using tavro::exportFilter::Filter;
using TState = Transcoder::State;

std::shared_ptr<platform::media::SampleBuffer> black(int width, int height, std::int64_t value)
{
    return support::makeSample(width, height, value, 10, [](int, int) { return 0xff000000u; });
}

Setting::Resize fill(double width, double height)
{
    Setting::Resize result;
    result.mode = Setting::Resize::Mode::fill;
    result.width = width;
    result.height = height;
    return result;
}

const Filter::Error* filterError(const std::shared_ptr<Transcoder>& transcoder)
{
    auto const* error = media::errorAs<Transcoder::Error>(transcoder->error());
    return error ? media::errorAs<Filter::Error>(error->reason()) : nullptr;
}

std::uint32_t argbAt(const platform::media::PixelBuffer& buffer, int x, int y)
{
    auto const layout = platform::media::pixelLayout(buffer.pixelFormat());
    auto const* pixel = static_cast<const std::uint8_t*>(buffer.baseAddress()) + std::size_t(y) * buffer.bytesPerRow() + std::size_t(x) * 4;
    return std::uint32_t(pixel[layout.alpha]) << 24 | std::uint32_t(pixel[layout.red]) << 16 | std::uint32_t(pixel[layout.green]) << 8
        | pixel[layout.blue];
}

class ExportTranscoder : public tavro::test::PreferencesTest {
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        tavro::registerResources();
    }

    // Runs the transcoder to its end; false when it does not end.
    static bool run(const std::shared_ptr<Transcoder>& transcoder)
    {
        transcoder->start();
        return support::waitUntil([&] { return Transcoder::isTerminated(transcoder->state()); });
    }

    mediatest::LoggerScope mediaLog;
};

TEST_F(ExportTranscoder, AMovieThroughAFillLayoutArrivesResizedAtItsOwnTimes)
{
    support::TemporaryDirectory directory;
    auto const movie = directory.file("source.mp4");
    ASSERT_TRUE(support::ffmpeg({ "-f", "lavfi", "-i", "testsrc=size=640x480:rate=10", "-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", movie }));
    auto reader = media::AssetReader::make(std::filesystem::path(movie));
    auto writer = mediatest::FakeWriter::make();
    auto transcoder = MediaExportTask::setUpTranscoder(reader, writer, fill(320, 240), std::nullopt);
    ASSERT_EQ(transcoder->mode(), Transcoder::Mode::pull);
    ASSERT_TRUE(transcoder->queue());
    EXPECT_EQ(transcoder->state(), TState::ready);
    ASSERT_TRUE(run(transcoder));
    ASSERT_EQ(transcoder->state(), TState::finished) << media::describeError(transcoder->error());
    auto const written = writer->fakeInput().written();
    ASSERT_EQ(written.size(), 20u);
    for (std::size_t index = 0; index < written.size(); ++index) {
        auto const buffer = written[index]->imageBuffer();
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->width(), 320) << index;
        EXPECT_EQ(buffer->height(), 240) << index;
        EXPECT_EQ(written[index]->presentationTimeStamp(), platform::media::MediaTime::make(std::int64_t(index), 10)) << index;
    }
}

TEST_F(ExportTranscoder, AFrameOfAnotherSizeFailsThePassThroughTheWriter)
{
    auto reader = mediatest::FakeReader::make({ black(640, 480, 0), black(800, 600, 1), black(640, 480, 2) });
    auto writer = mediatest::FakeWriter::make();
    auto transcoder = MediaExportTask::setUpTranscoder(reader, writer, fill(320, 240), std::nullopt);
    ASSERT_TRUE(run(transcoder));
    EXPECT_EQ(transcoder->state(), TState::failed);
    auto const* error = filterError(transcoder);
    ASSERT_NE(error, nullptr) << media::describeError(transcoder->error());
    EXPECT_EQ(error->kind(), Filter::Error::Kind::mismatchedFrame);
    EXPECT_NE(error->description().find("640x480"), std::string::npos);
    EXPECT_NE(error->description().find("800x600"), std::string::npos);
    ASSERT_TRUE(support::waitUntil([&] { return media::Writer::isTerminated(writer->state()); }));
    EXPECT_EQ(writer->state(), media::Writer::State::failed);
    EXPECT_EQ(writer->fakeInput().written().size(), 1u);
}

TEST_F(ExportTranscoder, AFrameWithoutPixelsFailsOnlyWhenThereIsSomethingToDraw)
{
    auto const pixelless = [] {
        platform::media::SampleTimingInfo const timing { platform::media::MediaTime::invalidTime(), platform::media::MediaTime::make(1, 10),
            platform::media::MediaTime::invalidTime() };
        std::shared_ptr<platform::media::SampleBuffer> sample;
        platform::media::SampleBuffer::createWithoutData({ &timing, 1 }, sample);
        return sample;
    };
    {
        auto reader = mediatest::FakeReader::make({ black(64, 48, 0), pixelless() });
        auto writer = mediatest::FakeWriter::make();
        auto transcoder = MediaExportTask::setUpTranscoder(reader, writer, fill(32, 24), std::nullopt);
        ASSERT_TRUE(run(transcoder));
        auto const* error = filterError(transcoder);
        ASSERT_NE(error, nullptr) << media::describeError(transcoder->error());
        EXPECT_EQ(error->kind(), Filter::Error::Kind::missingImageBuffer);
    }
    {
        auto reader = mediatest::FakeReader::make({ black(64, 48, 0), pixelless() });
        auto writer = mediatest::FakeWriter::make();
        auto transcoder = MediaExportTask::setUpTranscoder(reader, writer, std::nullopt, std::nullopt);
        ASSERT_TRUE(run(transcoder));
        EXPECT_EQ(transcoder->state(), TState::finished) << media::describeError(transcoder->error());
        EXPECT_EQ(writer->fakeInput().written().size(), 2u);
    }
}

TEST_F(ExportTranscoder, TheWatermarkPreferenceIsReadAtEachSetUp)
{
    auto const markedPixels = [](bool show) {
        tavro::Preferences::general().showWatermark->set(show);
        auto const frame = black(320, 240, 0);
        auto reader = mediatest::FakeReader::make({ frame });
        auto writer = mediatest::FakeWriter::make();
        auto transcoder = MediaExportTask::setUpTranscoder(reader, writer, std::nullopt, std::nullopt);
        // Switching afterwards changes nothing for this pass.
        tavro::Preferences::general().showWatermark->set(!show);
        EXPECT_TRUE(run(transcoder));
        EXPECT_EQ(transcoder->state(), TState::finished);
        auto const written = writer->fakeInput().written();
        EXPECT_EQ(written.size(), 1u);
        if (written.empty())
            return -1;
        // The badge goes onto a copy; without one the frame itself is written.
        EXPECT_EQ(written.front() == frame, !show);
        EXPECT_EQ(written.front()->presentationTimeStamp(), frame->presentationTimeStamp());
        int marked = 0;
        auto const& buffer = *written.front()->imageBuffer();
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                marked += argbAt(buffer, x, y) != 0xff000000u ? 1 : 0;
        return marked;
    };
    EXPECT_GT(markedPixels(true), 500);
    EXPECT_EQ(markedPixels(false), 0);
}

TEST_F(ExportTranscoder, OnlyTheFirstWatermarkDeliveryCounts)
{
    support::TemporaryDirectory directory;
    QImage picture(30, 10, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    ASSERT_TRUE(picture.save(QString::fromStdString(directory.file("other.png"))));
    auto const other = platform::ui::Image::named("other", QString::fromStdString(directory.path()));
    ASSERT_TRUE(other);

    tavro::exportFilter::Pass pass(std::nullopt, std::nullopt);
    EXPECT_FALSE(pass.delivered());
    MediaExportTask::setUpWatermark(true, true, [&](std::optional<platform::ui::Image> image) { pass.deliver(std::move(image)); });
    ASSERT_TRUE(pass.delivered());
    ASSERT_TRUE(pass.watermarkImage());
    EXPECT_EQ(pass.watermarkImage()->size(), tavro::construct(tavro::Image::UI::watermark).size());
    pass.deliver(other);
    pass.deliver(std::nullopt);
    ASSERT_TRUE(pass.watermarkImage());
    EXPECT_EQ(pass.watermarkImage()->size(), tavro::construct(tavro::Image::UI::watermark).size());

    // Off: the decision is "no image", and it too is final.
    tavro::exportFilter::Pass off(std::nullopt, std::nullopt);
    MediaExportTask::setUpWatermark(false, false, [&](std::optional<platform::ui::Image> image) { off.deliver(std::move(image)); });
    EXPECT_TRUE(off.delivered());
    EXPECT_FALSE(off.watermarkImage());
    off.deliver(other);
    EXPECT_FALSE(off.watermarkImage());
    auto const frame = black(64, 48, 0);
    EXPECT_EQ(off.process(frame), frame);
    ASSERT_TRUE(off.filter());
    EXPECT_FALSE(off.filter()->context());
}

}}
