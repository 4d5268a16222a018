#include "MovieFixture.hpp"

#include "Studio/Media/QuickTime.hpp"
#include "Studio/Studio/AudiovisualPreviewRequest.hpp"

#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/ImageContext.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Support/Process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <random>

namespace { namespace TAVRO_TEST_FILE {

using namespace studio;
using namespace std::chrono_literals;
using platform::graphics::CIImage;

// Answers collected from `image(at:)`, in arrival order.
struct Answers {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::pair<double, std::optional<CIImage>>> list;

    QuickTime::ImageCompletion completion()
    {
        return [this](double time, std::optional<CIImage> image) {
            std::lock_guard guard(mutex);
            list.emplace_back(time, std::move(image));
            arrived.notify_all();
        };
    }

    bool waitFor(std::size_t count)
    {
        std::unique_lock guard(mutex);
        return arrived.wait_for(guard, 30s, [&] { return list.size() >= count; });
    }
};

// The drawn picture's pixel at its centre, as (A, R, G, B).
std::array<int, 4> centre(const CIImage& image)
{
    auto drawn = platform::graphics::ImageContext::make()->createImage(image, image.extent());
    EXPECT_TRUE(drawn);
    auto raster = drawn->raster();
    auto* row = static_cast<const std::uint8_t*>(raster->baseAddress()) + std::size_t(raster->height() / 2) * raster->bytesPerRow();
    const auto* pixel = row + (raster->width() / 2) * 4;
    return { pixel[0], pixel[1], pixel[2], pixel[3] };
}

int expectedRed(int frame)
{
    return (20 * frame) % 256;
}

class MovieSource : public testing::TestWithParam<std::string> { };

TEST_P(MovieSource, AnswersEachTimeWithItsExactFrame)
{
    const auto path = GetParam() == "h264" ? movieFixture::colourIndexedH264() : movieFixture::colourIndexedProRes();
    ASSERT_FALSE(path.empty());
    auto source = QuickTime::make(path);
    EXPECT_NEAR(source->duration(), 3.0, 0.01);
    EXPECT_EQ(source->size(), Size(64.0, 48.0, 1.0));

    std::mt19937 random(7);
    std::uniform_int_distribution<int> frames(0, 29);
    std::uniform_real_distribution<double> within(0.01, 0.09);
    std::vector<double> times;
    for (int index = 0; index < 50; ++index)
        times.push_back(frames(random) / 10.0 + within(random));
    Answers answers;
    for (double time : times)
        source->image(time, answers.completion());
    ASSERT_TRUE(answers.waitFor(times.size()));
    for (std::size_t index = 0; index < times.size(); ++index) {
        const auto& [time, image] = answers.list[index];
        EXPECT_EQ(time, times[index]); // answered in call order, with the requested time
        ASSERT_TRUE(image);
        const auto argb = centre(*image);
        SCOPED_TRACE(testing::Message() << "time " << time);
        EXPECT_NEAR(argb[1], expectedRed(int(time * 10)), 8);
        EXPECT_NEAR(argb[2], 128, 8);
    }

    // Outside the movie: none, and nothing decoded.
    const auto decoded = source->decodedFrameCount();
    Answers outside;
    source->image(-0.1, outside.completion());
    source->image(3.0, outside.completion());
    ASSERT_TRUE(outside.waitFor(2));
    EXPECT_FALSE(outside.list[0].second);
    EXPECT_FALSE(outside.list[1].second);
    EXPECT_EQ(source->decodedFrameCount(), decoded);
}

INSTANTIATE_TEST_SUITE_P(Codecs, MovieSource, testing::Values("h264", "prores"));

TEST(MovieSourceDecoding, TimesInOrderDecodeEachFrameOnce)
{
    auto source = QuickTime::make(movieFixture::colourIndexedH264());
    Answers answers;
    for (int frame = 0; frame < 30; ++frame)
        source->image(frame / 10.0 + 0.05, answers.completion());
    ASSERT_TRUE(answers.waitFor(30));
    EXPECT_EQ(source->decodedFrameCount(), 30);
    EXPECT_LE(source->seekCount(), 1);
}

TEST(MovieSourceSize, PixelDensityFromTheMetadata)
{
    struct Case {
        std::string name, json;
        Size size;
        bool logsMismatch;
    };
    const Case cases[] = {
        { "density-2.mov", R"({"widthPixels":128,"heightPixels":80,"widthPoints":64,"heightPoints":40})", Size(64.0, 40.0, 2.0), false },
        { "density-mixed.mov", R"({"widthPixels":128,"heightPixels":80,"widthPoints":64,"heightPoints":80})", Size(128 / 1.5, 80 / 1.5, 1.5), true },
        { "density-none.mov", "", Size(128.0, 80.0, 1.0), false },
        { "density-zero.mov", R"({"widthPixels":128,"heightPixels":80,"widthPoints":0,"heightPoints":40})", Size(128.0, 80.0, 1.0), false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto path = movieFixture::withDensity(row.name, row.json);
        ASSERT_FALSE(path.empty());
        testing::internal::CaptureStderr();
        auto source = QuickTime::make(path);
        const auto log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(source->size(), row.size);
        EXPECT_EQ(log.find("horizontal (2.0) and vertical (1.0) pixel density don't match.") != std::string::npos, row.logsMismatch) << log;
    }
}

TEST(MovieSourceSize, RotatedTrackSwapsItsSidesAndTurnsItsFrames)
{
    const auto plain = movieFixture::colourIndexedH264();
    const auto rotated = movieFixture::movie("indexed-rotated.mov", { "-i", plain.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90" });
    ASSERT_FALSE(rotated.empty());
    auto source = QuickTime::make(rotated);
    EXPECT_EQ(source->size(), Size(48.0, 64.0, 1.0));
    Answers answers;
    source->image(0.05, answers.completion());
    ASSERT_TRUE(answers.waitFor(1));
    ASSERT_TRUE(answers.list[0].second);
    EXPECT_EQ(answers.list[0].second->extent(), platform::graphics::Rect::make(0, 0, 48, 64));
}

TEST(MovieSourceSize, TwoVideoTracksAndSoundOnly)
{
    const auto twoTracks = movieFixture::movie("two-tracks.mov", { "-f", "lavfi", "-i", "color=red:size=64x48:rate=10:duration=1", "-f", "lavfi", "-i",
        "color=blue:size=32x24:rate=10:duration=1", "-map", "0", "-map", "1", "-c:v", "libx264" });
    ASSERT_FALSE(twoTracks.empty());
    EXPECT_EQ(QuickTime::make(twoTracks)->size(), Size(64.0, 48.0, 1.0));

    const auto sound = movieFixture::movie("sound-only.mov", { "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "pcm_s16le" });
    ASSERT_FALSE(sound.empty());
    testing::internal::CaptureStderr();
    auto source = QuickTime::make(sound);
    EXPECT_EQ(source->size(), Size(0.0, 0.0, 1.0));
    Answers answers;
    source->image(0.5, answers.completion());
    ASSERT_TRUE(answers.waitFor(1));
    EXPECT_FALSE(answers.list[0].second);
    const auto log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("The player item failed to initialize: "), std::string::npos);
}

TEST(MovieSourceFetch, ACutOffMovieAnswersNoneAndLogsWhy)
{
    const auto whole = movieFixture::movie("prores-2s.mov", { "-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=2", "-c:v", "prores_aw",
        "-profile:v", "2", "-pix_fmt", "yuv422p10le", "-movflags", "faststart" });
    const auto cut = whole.parent_path() / "prores-2s-cut.mov";
    if (!std::filesystem::exists(cut)) {
        const auto partial = cut.string() + ".part-" + std::to_string(::getpid());
        std::filesystem::copy_file(whole, partial, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(partial, std::filesystem::file_size(whole) * 2 / 5);
        std::filesystem::rename(partial, cut);
    }
    auto source = QuickTime::make(cut);
    testing::internal::CaptureStderr();
    Answers answers;
    source->image(1.9, answers.completion());
    ASSERT_TRUE(answers.waitFor(1));
    const auto log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(answers.list[0].second);
    const bool seekLine = log.find("Seeking 1.900 ") != std::string::npos;
    const bool copyLine = log.find("Copying CVPixelBuffer @1.900 failed after 5.0 s deadline:\n") != std::string::npos;
    EXPECT_TRUE(seekLine || copyLine) << log;
    EXPECT_NE(log.find("    status: readyToPlay"), std::string::npos) << log;
}

TEST(MovieSourcePreviews, ScaledPreviewsOfTheAskedFrames)
{
    auto source = QuickTime::make(movieFixture::colourIndexedH264());
    // Ten times give the generation 2.75 s, room enough on a loaded machine.
    auto request = source->requestPreviewAt({ 0.05, 0.35, 0.55, 0.85, 1.25, 1.55, 1.95, 2.25, 2.55, 2.85 }, petrin::Size { 32, 32 });
    EXPECT_TRUE(source->queue(request));
    EXPECT_FALSE(source->queue(request));
    request->wait();
    EXPECT_TRUE(request->isFinished());
    const auto previews = request->previews();
    ASSERT_EQ(previews.size(), 10u);
    for (auto [time, frame] : { std::pair { 0.55, 5 }, std::pair { 1.55, 15 }, std::pair { 2.55, 25 } }) {
        ASSERT_TRUE(previews.count(time));
        ASSERT_TRUE(previews.at(time));
        EXPECT_EQ(previews.at(time)->extent(), platform::graphics::Rect::make(0, 0, 32, 24));
        EXPECT_NEAR(centre(*previews.at(time))[1], expectedRed(frame), 8);
    }

    auto other = QuickTime::make(movieFixture::colourIndexedH264());
    auto foreign = other->requestPreviewAt({ 0.5 }, std::nullopt);
    EXPECT_FALSE(source->queue(foreign));
    foreign->cancel();
    EXPECT_FALSE(other->queue(foreign));
}

TEST(MovieSourcePreviews, AHeldGenerationEndsCancelledAfterItsWait)
{
    auto source = QuickTime::make(movieFixture::colourIndexedH264());
    source->setPreviewGenerationHeldBack(true);
    auto request = source->requestPreviewAt({ 0.5, 1.5, 2.5 }, petrin::Size { 32, 32 });
    // Measured on the request's own thread, from its start to its cancellation.
    std::chrono::steady_clock::time_point started, cancelled;
    request->reactive().didStart.observeValues([&](const platform::reactive::Unit&) { started = std::chrono::steady_clock::now(); });
    request->reactive().didCancel.observeValues([&](const platform::reactive::Unit&) { cancelled = std::chrono::steady_clock::now(); });
    ASSERT_TRUE(source->queue(request));
    request->wait();
    const auto waited = cancelled - started;
    EXPECT_TRUE(request->isCancelled());
    // Its wait for three times is 1 s: not cut short. How much longer a loaded machine
    // takes to end it is no verdict.
    EXPECT_GE(waited, 850ms);
}

}}
