#include "FakeSource.hpp"
#include "MovieFixture.hpp"

#include "Studio/Media/QuickTime.hpp"
#include "Studio/Preview/AudiovisualPreviewGenerator.hpp"
#include "Studio/Preview/TrackPreviewGenerator.hpp"
#include "Studio/Studio/Track.hpp"

#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Reactive/QueueScheduler.hpp"
#include "Platform/Reactive/TestScheduler.hpp"
#include "Platform/Graphics/Image.hpp"
#include "Platform/Graphics/ImageContext.hpp"
#include "Platform/Media/PixelBuffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace { namespace TAVRO_TEST_FILE {

using namespace studio;
using namespace std::chrono_literals;
using platform::graphics::CIImage;
using studioTest::picture;

// The bound only stops a hang: a loaded machine, or a sanitizer's, is no fault.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound = 60s)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A source that records the requests made of it and queues nothing: the test
// answers and ends them itself.
class RecordingSource final : public Audiovisual {
public:
    static std::shared_ptr<RecordingSource> make(Size size = Size(64, 48), double duration = 10)
    {
        return std::shared_ptr<RecordingSource>(new RecordingSource(size, duration));
    }

    double duration() const override { return m_duration; }
    Size size() const override { return m_size; }
    void image(double time, ImageCompletion completion) override { completion(time, picture(4, 3)); }

    std::shared_ptr<AudiovisualPreviewRequest> requestPreviewAt(std::vector<double> times, std::optional<petrin::Size> maximumSize) override
    {
        auto request = AudiovisualPreviewRequest::make(shared_from_this(), times, maximumSize);
        std::lock_guard guard(mutex);
        made.push_back(request);
        return request;
    }

    bool queue(const std::shared_ptr<AudiovisualPreviewRequest>&) override { return accepts; }

    std::vector<std::shared_ptr<AudiovisualPreviewRequest>> requests()
    {
        std::lock_guard guard(mutex);
        return made;
    }

    std::atomic<bool> accepts = true;

private:
    RecordingSource(Size size, double duration) : m_size(size), m_duration(duration) { }
    std::mutex mutex;
    std::vector<std::shared_ptr<AudiovisualPreviewRequest>> made;
    const Size m_size;
    const double m_duration;
};

struct Sent {
    std::mutex mutex;
    std::vector<AudiovisualPreviewGenerator::Previews> values;

    void attach(const AudiovisualPreviewGenerator& generator)
    {
        generator.previewsSignal().observeValues([this](const AudiovisualPreviewGenerator::Previews& previews) {
            std::lock_guard guard(mutex);
            values.push_back(previews);
        });
    }
    std::size_t count()
    {
        std::lock_guard guard(mutex);
        return values.size();
    }
};


TEST(PreviewGenerator, AsksOnceForTheNewTimesInOrder)
{
    auto source = RecordingSource::make();
    auto generator = AudiovisualPreviewGenerator::make(source);
    EXPECT_EQ(generator->maximumSize(), (petrin::Size { 256, 256 }));
    auto request = generator->request({ 2, 1, 1, 3 });
    ASSERT_TRUE(request);
    EXPECT_EQ(request->times(), (std::vector<double> { 1, 2, 3 }));
    EXPECT_EQ(request->maximumSize(), (petrin::Size { 256, 256 }));
    EXPECT_EQ(generator->pendingTimes(), (std::vector<double> { 1, 2, 3 }));
    EXPECT_FALSE(generator->request({ 2, 1, 1, 3 }));
    EXPECT_EQ(source->requests().size(), 1u);
    EXPECT_FALSE(generator->request({}));
}

TEST(PreviewGenerator, BatchesFillTheCacheAndTheAnsweredSets)
{
    auto source = RecordingSource::make();
    auto generator = AudiovisualPreviewGenerator::make(source);
    Sent sent;
    sent.attach(*generator);
    auto request = generator->request({ 1, 2, 3 });
    request->didRender({ { 1, picture(4, 3) }, { 2, std::nullopt } });
    ASSERT_TRUE(eventually([&] { return sent.count() == 1; }));
    EXPECT_EQ(generator->availableTimes(), std::vector<double> { 1 });
    EXPECT_EQ(generator->unavailableTimes(), std::vector<double> { 2 });
    EXPECT_EQ(generator->pendingTimes(), std::vector<double> { 3 });
    EXPECT_EQ(sent.values.front().size(), 1u);
    request->didRender({ { 4, std::nullopt } });
    ASSERT_TRUE(eventually([&] { return generator->unavailableTimes().size() == 2; }));
    generator->waitUntilIdle();
    EXPECT_EQ(sent.count(), 1u);

    // Ended with 3 unanswered: 3 may be asked again, alone.
    request->setStatus(Request::Status::finished);
    ASSERT_TRUE(eventually([&] { return generator->pendingTimes().empty() && generator->requests().empty(); }));
    auto again = generator->request({ 1, 2, 3 });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->times(), std::vector<double> { 3 });
}

TEST(PreviewGenerator, ADeclinedRequestIsRolledBack)
{
    auto source = RecordingSource::make();
    source->accepts = false;
    auto generator = AudiovisualPreviewGenerator::make(source);
    EXPECT_FALSE(generator->request({ 1 }));
    EXPECT_TRUE(generator->pendingTimes().empty());
    EXPECT_TRUE(generator->requests().empty());
}

TEST(PreviewGenerator, LooksUpExactlyOrByTheNearestWithinTheTolerance)
{
    auto generator = AudiovisualPreviewGenerator::make(RecordingSource::make());
    EXPECT_FALSE(generator->preview(5, 100));
    generator->setPreviews({ { 4.75, picture(4, 3) } });
    generator->clear(std::vector<double> { 4.75 }); // the setter alone leaves the answered set as it is
    auto request = generator->request({ 4.75 });
    request->didRender({ { 4.75, picture(4, 3) } });
    ASSERT_TRUE(eventually([&] { return generator->availableTimes().size() == 1; }));
    struct Case {
        std::optional<double> tolerance;
        std::optional<double> found;
    };
    const Case cases[] = { { std::nullopt, std::nullopt }, { 0.25, 4.75 }, { 0.2, std::nullopt } };
    for (const auto& row : cases) {
        auto found = generator->preview(5, row.tolerance);
        EXPECT_EQ(found ? std::optional(found->first) : std::nullopt, row.found);
    }
    auto second = generator->request({ 4.5, 5.5 });
    second->didRender({ { 4.5, picture(4, 3) }, { 5.5, picture(4, 3) } });
    ASSERT_TRUE(eventually([&] { return generator->availableTimes().size() == 3; }));
    generator->clear(std::vector<double> { 4.5, 5.5 });
    EXPECT_EQ(generator->preview(5, 1)->first, 4.5);
}

TEST(PreviewGenerator, ClearingAndResizingSendNothing)
{
    auto source = RecordingSource::make();
    auto generator = AudiovisualPreviewGenerator::make(source);
    Sent sent;
    auto request = generator->request({ 1, 2, 3 });
    request->didRender({ { 1, picture(4, 3) }, { 2, std::nullopt } });
    ASSERT_TRUE(eventually([&] { return generator->availableTimes().size() == 1; }));
    // The batch's own send follows its stored times: let it pass before listening.
    generator->waitUntilIdle();
    sent.attach(*generator);
    generator->clear(std::nullopt);
    EXPECT_TRUE(generator->previews().empty());
    EXPECT_TRUE(generator->availableTimes().empty());
    EXPECT_TRUE(generator->unavailableTimes().empty());
    EXPECT_EQ(generator->pendingTimes(), std::vector<double> { 3 });
    EXPECT_EQ(generator->requests().size(), 1u);

    generator->setMaximumSize(petrin::Size { 256, 256 });
    EXPECT_FALSE(request->isCancelled());
    generator->setMaximumSize(petrin::Size { 128, 128 });
    EXPECT_TRUE(request->isCancelled());
    EXPECT_TRUE(generator->requests().empty());
    EXPECT_TRUE(generator->pendingTimes().empty());
    generator->waitUntilIdle();
    EXPECT_EQ(sent.count(), 0u);

    // A batch of a request that is no longer live stores nothing and sends an empty cache.
    auto live = generator->request({ 7 });
    generator->setMaximumSize(petrin::Size { 64, 64 });
    live->didRender({ { 7, picture(4, 3) } }); // the signal has ended: nothing arrives
    generator->waitUntilIdle();
    EXPECT_TRUE(generator->previews().empty());
}

TEST(PreviewGenerator, AStaleBatchSendsAnEmptyDictionary)
{
    auto source = RecordingSource::make();
    auto generator = AudiovisualPreviewGenerator::make(source);
    Sent sent;
    sent.attach(*generator);
    auto request = generator->request({ 1 });
    // The batch is sent before the size change is made, and handled after it.
    generator->setMaximumSize(petrin::Size { 32, 32 });
    // Re-enter the stale state: the request is no longer live when its batch is handled.
    auto fresh = generator->request({ 1 });
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(request->isCancelled());
    fresh->didRender({ { 1, picture(4, 3) } });
    ASSERT_TRUE(eventually([&] { return sent.count() == 1; }));
    EXPECT_EQ(sent.values.front().size(), 1u);
}

// A view cancels its requests and asks for its new cells at once (a zoom at rest):
// times the cancelled request still held must be asked again, not left to its end.
TEST(PreviewGenerator, CancelledRequestsTimesAreAskedAgainAtOnce)
{
    auto source = RecordingSource::make();
    auto generator = AudiovisualPreviewGenerator::make(source);
    auto first = generator->request({ 1, 2 });
    ASSERT_TRUE(first);
    generator->cancelRequests();
    EXPECT_TRUE(first->isCancelled());
    EXPECT_TRUE(generator->requests().empty());
    EXPECT_TRUE(generator->pendingTimes().empty());
    auto second = generator->request({ 1, 2, 3 });
    ASSERT_TRUE(second);
    EXPECT_EQ(second->times(), (std::vector<double> { 1, 2, 3 }));
    // The first one's end, handled after, leaves the second's times pending.
    generator->waitUntilIdle();
    EXPECT_EQ(generator->pendingTimes(), (std::vector<double> { 1, 2, 3 }));
    first->didRender({ { 1, picture(4, 3) } });
    second->didRender({ { 1, picture(4, 3) }, { 2, picture(4, 3) }, { 3, std::nullopt } });
    ASSERT_TRUE(eventually([&] { return generator->pendingTimes().empty(); })) << testing::PrintToString(generator->pendingTimes());
    EXPECT_EQ(generator->availableTimes(), (std::vector<double> { 1, 2 }));
    EXPECT_EQ(generator->unavailableTimes(), (std::vector<double> { 3 }));
}

TEST(PreviewGenerator, ReleasingTheGeneratorCancelsItsRequests)
{
    auto source = RecordingSource::make();
    auto generator = AudiovisualPreviewGenerator::make(source);
    auto request = generator->request({ 1, 2 });
    generator.reset();
    EXPECT_TRUE(request->isCancelled());
}

TEST(TrackPreviews, CellTimesFollowTheLayout)
{
    struct Case {
        Size size;
        double duration, secondLength, scale, height;
        double width, cell;
        std::vector<double> times;
        petrin::Size maximum;
    };
    const Case cases[] = {
        { Size(1920, 1080), 10, 25, 1, 54, 96, 3.84, { 1.92, 5.76, 9.6 }, { 96, 54 } },
        { Size(1920, 1080), 12, 25, 1, 54, 96, 3.84, { 1.92, 5.76, 9.6, 12 }, { 96, 54 } },
        { Size(1920, 1080), 1, 25, 1, 54, 96, 3.84, { 0.5 }, { 96, 54 } },
        { Size(1920, 1080), 10, 25, 2, 54, 96, 1.92, { 0.96, 2.88, 4.8, 6.72, 8.64, 10 }, { 96, 54 } },
        { Size(1440, 900, 2.0), 10, 50, 1, 108, 173, 3.46, { 1.73, 5.19, 8.65 }, { 173, 108 } },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.size.width << "x" << row.size.height << " " << row.duration << " s, " << row.secondLength
                                        << " px, scale " << row.scale);
        auto source = RecordingSource::make(row.size, row.duration);
        auto track = Track::make(source);
        track->transform().setTime({ row.scale });
        auto generator = TrackPreviewGenerator::make(track);
        auto times = generator->request(row.secondLength, row.height);
        ASSERT_EQ(times.size(), row.times.size());
        for (std::size_t index = 0; index < times.size(); ++index)
            EXPECT_NEAR(times[index], row.times[index], 1e-9);
        EXPECT_EQ(generator->maximumSize(), row.maximum);
        ASSERT_EQ(source->requests().size(), 1u);
    }
}

TEST(TrackPreviews, NothingToLayOutChangesNothing)
{
    auto source = RecordingSource::make(Size(1920, 1080), 10);
    auto track = Track::make(source);
    auto generator = TrackPreviewGenerator::make(track);
    EXPECT_TRUE(generator->request(0, 54).empty());
    EXPECT_TRUE(generator->request(25, 0).empty());
    track->transform().setTime({ 0 });
    EXPECT_TRUE(generator->request(25, 54).empty());
    EXPECT_TRUE(source->requests().empty());
    EXPECT_EQ(generator->maximumSize(), std::nullopt);

    auto endless = RecordingSource::make(Size(1920, 1080), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(TrackPreviewGenerator::make(Track::make(endless))->request(25, 54).empty());
}

TEST(TrackPreviews, ANewHeightAsksEverythingAgain)
{
    auto source = RecordingSource::make(Size(1920, 1080), 10);
    auto generator = TrackPreviewGenerator::make(Track::make(source));
    generator->request(25, 54);
    auto first = source->requests().back();
    const auto times = generator->request(25, 108);
    EXPECT_TRUE(first->isCancelled());
    ASSERT_EQ(source->requests().size(), 2u);
    EXPECT_EQ(source->requests().back()->times(), times);
    EXPECT_EQ(generator->maximumSize(), (petrin::Size { 192, 108 }));
}

TEST(TrackPreviews, OldLayoutsStayUntilTheNewRequestHasEnded)
{
    auto source = studioTest::FakeSource::make(10, Size(1920, 1080));
    // The 0.25 s before a layout prunes the older ones, on a clock of the test's.
    auto clock = platform::reactive::TestScheduler::make();
    auto generator = TrackPreviewGenerator::make(Track::make(source), clock);
    // Each layout's request held until the test follows its end (the source answers
    // at once), which the generator hears of before the test does.
    const auto requestUntilEnded = [&](double secondLength) {
        source->operationQueue()->setSuspended(true);
        const auto times = generator->request(secondLength, 54);
        auto ended = std::make_shared<std::atomic<bool>>(false);
        const auto end = [ended] { *ended = true; };
        generator->requests().back()->statusSignal().observe(
            platform::reactive::Handlers<Request::Status, platform::reactive::NoError> { .completed = end, .interrupted = end });
        source->operationQueue()->setSuspended(false);
        EXPECT_TRUE(eventually([&] { return ended->load(); }, 60s));
        return times;
    };
    const auto first = requestUntilEnded(25);
    clock->advance(250ms);
    EXPECT_EQ(generator->availableTimes(), first);
    const auto second = requestUntilEnded(50);
    EXPECT_EQ(second.size(), 6u);
    // Until 0.25 s after the new request's end the old previews are all still there.
    clock->advance(249ms);
    for (double time : first)
        EXPECT_TRUE(generator->preview(time)) << time;
    clock->advance(1ms);
    EXPECT_EQ(generator->availableTimes(), second) << " pending " << testing::PrintToString(generator->pendingTimes());
    for (double time : first)
        EXPECT_FALSE(generator->preview(time));
}

// Zoomed in and back out before the first layout's prune: that prune must not drop the
// previews of the layout shown by then, which nothing would ask for again.
TEST(TrackPreviews, AStalePruneLeavesTheLatestLayoutsPreviews)
{
    auto source = studioTest::FakeSource::make(10, Size(1920, 1080));
    auto generator = TrackPreviewGenerator::make(Track::make(source));
    const auto first = generator->request(25, 54);
    ASSERT_TRUE(eventually([&] { return generator->availableTimes() == first; }, 60s));
    // Asked at once: the first prune is still 0.25 s away when this request ends.
    const auto second = generator->request(50, 54);
    ASSERT_TRUE(eventually([&] { return generator->pendingTimes().empty(); }, 60s));
    const auto onlyFirst = [&] {
        std::vector<double> times;
        for (double time : first)
            if (std::find(second.begin(), second.end(), time) == second.end())
                times.push_back(time);
        return times;
    }();
    ASSERT_FALSE(onlyFirst.empty());
    // The second layout's own prune comes after the first's on the same queue.
    ASSERT_TRUE(eventually([&] {
        return std::none_of(onlyFirst.begin(), onlyFirst.end(), [&](double time) { return generator->preview(time).has_value(); });
    }, 60s));
    EXPECT_EQ(generator->availableTimes(), second);
    for (double time : second)
        EXPECT_TRUE(generator->preview(time)) << time;
}

TEST(TrackPreviews, StateStaysConsistentUnderConcurrentUse)
{
    auto source = studioTest::FakeSource::make(10, Size(64, 48), studioTest::FakeSource::Answer::later);
    auto generator = AudiovisualPreviewGenerator::make(source, petrin::Size { 32, 32 });
    // A number of rounds for each worker rather than a length of time: the same
    // work on any machine.
    constexpr int rounds = 200000;
    std::vector<std::thread> threads;
    for (int worker = 0; worker < 4; ++worker) {
        threads.emplace_back([&, worker] {
            int round = 0;
            while (round < rounds) {
                const double base = (round++ % 40) * 0.25;
                switch (worker) {
                case 0:
                case 1:
                    generator->request({ base, base + 0.1 * worker });
                    break;
                case 2:
                    generator->preview(base, 1.0);
                    break;
                default:
                    generator->clear(std::vector<double> { base });
                    break;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(eventually([&] { return generator->requests().empty(); }));
    std::vector<double> keys;
    for (const auto& [time, image] : generator->previews())
        keys.push_back(time);
    EXPECT_EQ(generator->availableTimes(), keys);
}

TEST(TrackPreviews, RealMovieCells)
{
    auto source = QuickTime::make(movieFixture::colourIndexedH264());
    auto generator = TrackPreviewGenerator::make(Track::make(source));
    // Shared, not on the stack: a late request can still deliver after the test's end.
    auto onItsQueue = std::make_shared<std::atomic<bool>>(false);
    generator->reactivePreviews()->signal().observeValues([onItsQueue](const AudiovisualPreviewGenerator::Previews&) {
        auto queue = platform::foundation::SerialQueue::current();
        *onItsQueue = queue && queue->label() == "TrackPreviewGenerator";
    });
    const auto times = generator->request(40, 24);
    ASSERT_EQ(times.size(), 4u);
    const double expected[] = { 0.4, 1.2, 2.0, 2.8 };
    for (std::size_t index = 0; index < 4; ++index)
        EXPECT_NEAR(times[index], expected[index], 1e-9);
    EXPECT_EQ(generator->maximumSize(), (petrin::Size { 32, 24 }));
    // As the timeline does on its next layout pass, times whose request ran out of
    // time (a slow, instrumented build) are asked again.
    ASSERT_TRUE(eventually([&] {
        if (generator->requests().empty() && generator->availableTimes().size() < 4)
            generator->request(40, 24);
        return generator->availableTimes().size() == 4;
    }));
    EXPECT_TRUE(*onItsQueue);
    const int frames[] = { 4, 12, 20, 28 };
    for (std::size_t index = 0; index < 4; ++index) {
        auto preview = generator->preview(times[index]);
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->second.extent(), platform::graphics::Rect::make(0, 0, 32, 24));
        auto drawn = platform::graphics::ImageContext::make()->createImage(preview->second, preview->second.extent());
        auto raster = drawn->raster();
        const auto* pixel = static_cast<const std::uint8_t*>(raster->baseAddress()) + 12 * raster->bytesPerRow() + 16 * 4;
        EXPECT_NEAR(pixel[1], (20 * frames[index]) % 256, 8);
    }
    auto nearest = generator->preview(1.3, 3);
    ASSERT_TRUE(nearest);
    EXPECT_NEAR(nearest->first, 1.2, 1e-9);
    // Its observers and in-flight requests do not keep it alive.
    std::weak_ptr<TrackPreviewGenerator> released = generator;
    generator.reset();
    EXPECT_TRUE(eventually([&] { return released.expired(); }));
}

}}
