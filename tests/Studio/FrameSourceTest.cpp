#include "FakeSource.hpp"

#include "Studio/Media/Image.hpp"

#include "Platform/Graphics/ImageContext.hpp"
#include "Platform/Graphics/ImageSource.hpp"
#include "Platform/Media/PixelBuffer.hpp"
#include "Support/Process.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace { namespace TAVRO_TEST_FILE {

using namespace studio;
using namespace std::chrono_literals;
using platform::graphics::CIImage;
using studioTest::FakeSource;
using studioTest::picture;
using Status = Request::Status;

struct PreviewLog {
    std::mutex mutex;
    std::vector<AudiovisualPreviewRequest::Previews> batches;
    bool completed = false;
    bool interrupted = false;

    void attach(const AudiovisualPreviewRequest& request)
    {
        request.preview().observe(platform::reactive::Handlers<AudiovisualPreviewRequest::Previews, platform::reactive::NoError> {
            .value = [this](const AudiovisualPreviewRequest::Previews& batch) {
                std::lock_guard guard(mutex);
                batches.push_back(batch);
            },
            .completed = [this] { completed = true; },
            .interrupted = [this] { interrupted = true; },
        });
    }
};

std::shared_ptr<const platform::graphics::Image> sourceImage(const CIImage& image)
{
    return image.layers().empty() ? nullptr : image.layers().front().image;
}

TEST(StillImage, LastsOneSecondUnlessGiven)
{
    EXPECT_EQ(Image::make(picture(4, 3))->duration(), 1.0);
    EXPECT_EQ(Image::make(picture(4, 3), 3.5)->duration(), 3.5);
    EXPECT_EQ(Image::make(picture(400, 300))->size(), Size(400.0, 300.0, 1.0));
    // Any time gives the picture, before `image(at:)` returns.
    auto image = Image::make(picture(4, 3));
    std::optional<double> answered;
    image->image(99, [&](double time, std::optional<CIImage> picture) {
        answered = time;
        EXPECT_TRUE(picture);
    });
    EXPECT_EQ(answered, 99.0);
}

TEST(Fitted, ScalesDownByTheSmallerRatioAndNeverUp)
{
    struct Case {
        double width, height, maxWidth, maxHeight, scaledWidth, scaledHeight;
    };
    const Case cases[] = {
        { 400, 300, 256, 256, 256, 192 },
        { 400, 300, 1000, 1000, 400, 300 },
        { 400, 300, 400, 100, 400.0 / 3, 100 },
        { 400, 100, 256, 256, 256, 64 },
        { 200, 100, 256, 256, 200, 100 },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.width << "x" << row.height << " into " << row.maxWidth << "x" << row.maxHeight);
        auto extent = fitted(picture(int(row.width), int(row.height)), { row.maxWidth, row.maxHeight }).extent();
        EXPECT_NEAR(extent.width(), row.scaledWidth, 1e-9);
        EXPECT_NEAR(extent.height(), row.scaledHeight, 1e-9);
        EXPECT_EQ(extent.origin.x, 0);
    }
}

TEST(StillImage, PreviewsShareOnePictureInOneBatch)
{
    auto image = Image::make(picture(400, 300));
    auto request = image->requestPreviewAt({ -1, 0, 0.5, 1.0, 1.5 }, petrin::Size { 256, 256 });
    PreviewLog log;
    log.attach(*request);
    ASSERT_TRUE(image->queue(request));
    request->wait();
    EXPECT_TRUE(request->isFinished());
    ASSERT_EQ(log.batches.size(), 1u);
    EXPECT_TRUE(log.completed);
    const auto& previews = log.batches.front();
    EXPECT_EQ(request->previews().size(), previews.size());
    EXPECT_FALSE(previews.at(-1));
    EXPECT_FALSE(previews.at(1.5));
    const auto shared = sourceImage(*previews.at(0));
    for (double time : { 0.0, 0.5, 1.0 }) {
        ASSERT_TRUE(previews.at(time));
        EXPECT_EQ(sourceImage(*previews.at(time)), shared);
        EXPECT_EQ(previews.at(time)->extent().width(), 256);
        EXPECT_EQ(previews.at(time)->extent().height(), 192);
    }
}

TEST(StillImage, ANegativeDurationShowsNothing)
{
    auto image = Image::make(picture(4, 3), -1.0);
    auto request = image->requestPreviewAt({ 0 }, std::nullopt);
    ASSERT_TRUE(image->queue(request));
    request->wait();
    ASSERT_EQ(request->previews().size(), 1u);
    EXPECT_FALSE(request->previews().at(0));
}

TEST(PreviewEvery, EvenlySpacedTimesWithoutTheEnd)
{
    struct Case {
        double duration, interval;
        std::vector<double> times;
    };
    const Case cases[] = {
        { 1.0, 0.25, { 0, 0.25, 0.5, 0.75 } },
        { 1.0, 0.3, { 0, 0.3, 0.6 } },
        { 0.5, 1.0, { 0 } },
        { 1.0, 2.0, { 0 } },
        // Refused intervals and quotients give no times at all.
        { 1.0, 0, {} },
        { 1.0, -1, {} },
        { 1.0, std::numeric_limits<double>::quiet_NaN(), {} },
        { 1e300, 1e-300, {} },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.duration << " every " << row.interval);
        auto image = Image::make(picture(4, 3), row.duration);
        EXPECT_EQ(image->requestPreviewEvery(row.interval, std::nullopt)->times(), row.times);
    }
}

TEST(StillImage, QueuesOnlyItsOwnPendingRequestsOnce)
{
    auto image = Image::make(picture(4, 3));
    auto other = Image::make(picture(4, 3));
    auto request = image->requestPreviewAt({ 0 }, std::nullopt);
    EXPECT_FALSE(other->queue(request));
    EXPECT_TRUE(image->queue(request));
    EXPECT_FALSE(image->queue(request));
    request->wait();
    for (Status status : { Status::processing, Status::finished, Status::cancelled }) {
        auto late = image->requestPreviewAt({ 0 }, std::nullopt);
        late->setStatus(status);
        EXPECT_FALSE(image->queue(late));
    }
}

TEST(PreviewRequest, ASilentSourceIsAskedOnceAndCancelledAfterASecond)
{
    auto source = FakeSource::make(10, Size(64, 48), FakeSource::Answer::never);
    auto request = source->requestPreviewAt({ 1, 2, 3 }, std::nullopt);
    PreviewLog log;
    log.attach(*request);
    // Measured on the request's own thread, from its start to its cancellation.
    std::chrono::steady_clock::time_point started, cancelled;
    request->reactive().didStart.observeValues([&](const platform::reactive::Unit&) { started = std::chrono::steady_clock::now(); });
    request->reactive().didCancel.observeValues([&](const platform::reactive::Unit&) { cancelled = std::chrono::steady_clock::now(); });
    ASSERT_TRUE(source->queue(request));
    request->wait();
    const auto waited = cancelled - started;
    EXPECT_TRUE(request->isCancelled());
    EXPECT_TRUE(log.interrupted);
    EXPECT_EQ(source->asked(), std::vector<double> { 1 });
    EXPECT_GE(waited, 800ms);
    EXPECT_LE(waited, 1200ms);
}

TEST(PreviewRequest, EmptyTimesFinishWithoutAskingOrSending)
{
    auto source = FakeSource::make();
    auto request = source->requestPreviewAt({}, std::nullopt);
    PreviewLog log;
    log.attach(*request);
    ASSERT_TRUE(source->queue(request));
    request->wait();
    EXPECT_TRUE(request->isFinished());
    EXPECT_TRUE(log.completed);
    EXPECT_TRUE(log.batches.empty());
    EXPECT_TRUE(source->asked().empty());
}

TEST(PreviewRequest, AnswersAtOnceOrLaterArriveOnePerTime)
{
    for (auto answer : { FakeSource::Answer::atOnce, FakeSource::Answer::later }) {
        auto source = FakeSource::make(10, Size(400, 100), answer);
        auto request = source->requestPreviewAt({ 1, 11, 2 }, petrin::Size { 256, 256 });
        PreviewLog log;
        log.attach(*request);
        ASSERT_TRUE(source->queue(request));
        request->wait();
        EXPECT_TRUE(request->isFinished());
        ASSERT_EQ(log.batches.size(), 3u);
        auto previews = request->previews();
        ASSERT_EQ(previews.size(), 3u);
        EXPECT_FALSE(previews.at(11));
        EXPECT_EQ(previews.at(1)->extent().width(), 256);
        EXPECT_EQ(previews.at(1)->extent().height(), 64);
    }
}

TEST(PreviewRequest, KeysByTheReportedTimeAndKeepsTheLaterDelivery)
{
    auto source = FakeSource::make();
    source->reportedTime = [](double time) { return time + 0.5; };
    source->deliveries = 2;
    auto request = source->requestPreviewAt({ 1 }, std::nullopt);
    PreviewLog log;
    log.attach(*request);
    ASSERT_TRUE(source->queue(request));
    request->wait();
    EXPECT_EQ(log.batches.size(), 2u);
    ASSERT_EQ(request->previews().size(), 1u);
    EXPECT_TRUE(request->previews().count(1.5));
    request->didRender({});
    EXPECT_EQ(log.batches.size(), 2u);
}

TEST(PreviewRequest, ReleasingTheSourceCancelsAWaitingRequest)
{
    auto source = FakeSource::make();
    auto queue = source->operationQueue();
    queue->setSuspended(true);
    auto request = source->requestPreviewAt({ 1 }, std::nullopt);
    ASSERT_TRUE(source->queue(request));
    source.reset();
    EXPECT_TRUE(request->isCancelled());
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(request->previews().empty());
}

TEST(StillImage, PreviewKeepsTheColoursOfThePicture)
{
    support::TemporaryDirectory folder;
    const auto path = folder.file("halves.png");
    ASSERT_TRUE(support::ffmpeg({ "-f", "lavfi", "-i", "color=red:size=200x300", "-f", "lavfi", "-i", "color=blue:size=200x300",
        "-filter_complex", "hstack,format=rgba", "-frames:v", "1", path }));
    auto loaded = platform::graphics::ImageSource::loadImage(path);
    ASSERT_TRUE(loaded && !loaded->isEmpty());
    auto image = Image::make(CIImage::withImage(loaded));
    auto request = image->requestPreviewAt({ 0 }, petrin::Size { 256, 256 });
    ASSERT_TRUE(image->queue(request));
    request->wait();
    auto preview = request->previews().at(0);
    ASSERT_TRUE(preview);

    std::shared_ptr<platform::media::PixelBuffer> buffer;
    ASSERT_EQ(platform::media::PixelBuffer::create(256, 192, platform::media::kCVPixelFormatType_32ARGB, nullptr, buffer), 0);
    platform::graphics::ImageContext::make()->render(*preview, *buffer);
    auto pixel = [&](int x, int y) {
        auto* row = static_cast<const std::uint8_t*>(buffer->baseAddress()) + std::size_t(y) * buffer->bytesPerRow();
        return std::array<int, 4> { row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3] };
    };
    for (int y : { 10, 96, 180 }) {
        for (int x : { 5, 64, 120 }) {
            auto argb = pixel(x, y);
            EXPECT_NEAR(argb[0], 255, 2);
            EXPECT_NEAR(argb[1], 255, 2);
            EXPECT_NEAR(argb[3], 0, 2);
        }
        for (int x : { 136, 200, 250 }) {
            auto argb = pixel(x, y);
            EXPECT_NEAR(argb[1], 0, 2);
            EXPECT_NEAR(argb[3], 255, 2);
        }
    }
}

}}
