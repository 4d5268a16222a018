#include "Vistrel/FakeScreens.hpp"

#include "Vistrel/Captor/Captor.Screen.hpp"
#include "Vistrel/Screen/Screen.Link.hpp"
#include "Vistrel/Screen/Screen.Observer.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Vistrel.hpp"

#include "Internal/Extension/Thread.hpp"
#include "Media/ErrorText.hpp"
#include "Media/Recorder/Recorder.hpp"
#include "Media/Writer/Writer.Asset.hpp"
#include "Platform/Display/DisplayClockDriving.hpp"
#include "Platform/Foundation/OperationQueue.hpp"
#include "Platform/Foundation/SerialQueue.hpp"
#include "Platform/Media/AssetWriter.hpp"
#include "Platform/Media/PixelBufferPool.hpp"
#include "Platform/Media/PixelFormat.hpp"
#include "Platform/Media/SampleBuffer.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

namespace { namespace TAVRO_TEST_FILE {

using namespace vistrel;
using platform::graphics::CIImage;
using vistrel::test::FakeScreens;
using vistrel::test::Monitor;
using vistrel::test::rect;

constexpr std::int64_t tickNs = 33'333'333;

// A source of solid frames; nothing of the X server.
class SolidSource final : public ScreenCaptorSource {
public:
    std::shared_ptr<InteractionManager> interactionManager() const override { return nullptr; }
    void setInteractionManager(std::shared_ptr<InteractionManager>) override { }
    using ScreenCaptorSource::area;
    std::optional<Image> area(std::optional<petrin::Rect>, std::optional<WindowId>, std::optional<std::uint32_t>,
        std::optional<std::uint32_t>) override
    {
        return CIImage::withColor({1, 0, 0, 1});
    }
    std::optional<Image> area(std::optional<petrin::Rect>, const std::vector<WindowId>&, std::optional<std::uint32_t>) override
    {
        return CIImage::withColor({1, 0, 0, 1});
    }
    std::optional<Image> cursor(std::optional<petrin::Rect>) override { return std::nullopt; }
};

class Lines final : public Logger {
public:
    void logInfo(const LogMessage& m) override { add(m()); }
    void logEvent(const LogMessage& m) override { add(m()); }
    void logError(const LogMessage& m) override { add(m()); }
    void add(std::string line)
    {
        std::lock_guard guard(mutex);
        lines.push_back(std::move(line));
    }
    bool has(const std::string& line)
    {
        std::lock_guard guard(mutex);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

class CaptorTest : public FakeScreens {
protected:
    void SetUp() override
    {
        FakeScreens::SetUp();
        install({{"main", rect(0, 0, 1440, 900), 2.0, 60.0, true}, {"side", rect(1440, 0, 1440, 900), 2.0, 60.0, false}});
        Vistrel::setLogger(lines);
    }
    void TearDown() override
    {
        Vistrel::setLogger(nullptr);
        FakeScreens::TearDown();
    }

    std::shared_ptr<ScreenCaptor> makeCaptor(std::optional<ScreenSelection> selection,
        std::optional<std::int64_t> renderLanes = std::nullopt, std::optional<std::int64_t> consumerFrames = std::nullopt)
    {
        ScreenCaptor::Configuration configuration;
        configuration.renderLanes = renderLanes;
        configuration.consumerFrames = consumerFrames;
        // The test runs the ticks itself.
        configuration.clockDriving = platform::display::DisplayClockDriving::byHand;
        configuration.capture = ScreenCaptor::Capture::cursor();
        configuration.frameRate = 30;
        configuration.pixelBufferAttributes = platform::media::Dictionary {
            {platform::media::kCVPixelBufferPixelFormatTypeKey, platform::media::kCVPixelFormatType_32ARGB},
            {platform::media::kCVPixelBufferWidthKey, 100}};
        auto captor = ScreenCaptor::make(std::make_shared<SolidSource>(), std::move(selection), configuration);
        subscription = captor->reactiveDidCapture().observeValues([this](const media::SampleBufferPtr& sample) {
            std::lock_guard guard(mutex);
            times.push_back(sample->presentationTimeStamp());
        });
        return captor;
    }
    ScreenSelection area(const char* screen = "main")
    {
        return ScreenSelection::withFrame(petrin::Rect::make(10, 10, 400, 300),
            Screen::with(platform::display::screenIdForName(screen)));
    }
    // Started, its warm-up over: the pool is in and ticks take frames.
    static void startWarm(ScreenCaptor& captor)
    {
        captor.start();
        captor.renderQueue()->waitUntilAllOperationsAreFinished();
    }
    void waitForQueues(ScreenCaptor& captor)
    {
        captor.renderQueue()->waitUntilAllOperationsAreFinished();
        std::atomic<bool> drained {false};
        captor.accessQueue()->async([&] { drained = true; });
        ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return drained.load(); }, std::chrono::seconds(60)));
    }
    std::vector<platform::media::MediaTime> delivered()
    {
        std::lock_guard guard(mutex);
        return times;
    }

    std::shared_ptr<Lines> lines = std::make_shared<Lines>();
    std::mutex mutex;
    std::vector<platform::media::MediaTime> times;
    platform::reactive::DisposablePtr subscription;
};

TEST_F(CaptorTest, ThreeWarmUpTicksThenFramesFromTimeZeroInTickOrder)
{
    auto captor = makeCaptor(area());
    startWarm(*captor);
    ASSERT_EQ(captor->state(), media::Captor::State::capturing);
    for (int i = 1; i <= 3; ++i)
        captor->tick(i * tickNs);
    waitForQueues(*captor);
    EXPECT_TRUE(delivered().empty());

    // Tick 4 and 5 render together; whichever ends first, they go out as 4, 5.
    captor->renderQueue()->setSuspended(true);
    captor->tick(4 * tickNs);
    captor->tick(5 * tickNs);
    captor->renderQueue()->setSuspended(false);
    waitForQueues(*captor);
    EXPECT_TRUE(delivered().empty()) << "stored samples wait for the next delivery block";
    captor->tick(6 * tickNs);
    waitForQueues(*captor);
    captor->tick(7 * tickNs);
    waitForQueues(*captor);
    auto times = delivered();
    ASSERT_GE(times.size(), 3u);
    EXPECT_EQ(times[0].value, 0);
    EXPECT_EQ(times[0].timescale, 1'000'000'000);
    EXPECT_EQ(times[1].value, tickNs);
    EXPECT_EQ(times[2].value, 2 * tickNs);
    captor->stop();
    EXPECT_EQ(captor->state(), media::Captor::State::idle);
}

TEST_F(CaptorTest, AFullRenderQueueDropsTheTickWithoutCountingIt)
{
    auto captor = makeCaptor(area());
    captor->renderQueue()->setMaxConcurrentOperationCount(2);
    startWarm(*captor);
    for (int i = 1; i <= 4; ++i)
        captor->tick(i * tickNs);
    waitForQueues(*captor);
    captor->renderQueue()->setSuspended(true);
    captor->tick(5 * tickNs);
    captor->tick(6 * tickNs);
    captor->tick(7 * tickNs);
    EXPECT_TRUE(lines->has("Skipping 0.100s ScreenCaptor iteration due to over-queuing…"));
    captor->renderQueue()->setSuspended(false);
    waitForQueues(*captor);
    captor->tick(8 * tickNs);
    waitForQueues(*captor);
    // Tick 8's own frame goes out too when its render ends before its delivery
    // block is queued (a busy machine): either way tick 7 is missing.
    auto times = delivered();
    ASSERT_GE(times.size(), 3u);
    ASSERT_LE(times.size(), 4u);
    EXPECT_EQ(times[0].value, 0) << "ticks 4, 5 and 6; 7 was dropped";
    EXPECT_EQ(times[1].value, tickNs);
    EXPECT_EQ(times[2].value, 2 * tickNs);
    if (times.size() == 4) {
        EXPECT_EQ(times[3].value, 4 * tickNs) << "tick 8";
    }
}

// A consumer that would refuse a frame gets none: the tick takes no picture and
// renders nothing, counting the frames already on their way against the room the
// consumer tells. What is left out is logged once a second at most, not a line a
// frame.
TEST_F(CaptorTest, TicksTheConsumerHasNoRoomForAreLeftOutAndLoggedOnceASecond)
{
    auto captor = makeCaptor(area(), 2);
    std::atomic<std::int64_t> room {1};
    captor->setConsumerRoom([&room]() -> std::optional<std::int64_t> { return room.load(); });
    startWarm(*captor);
    for (int i = 1; i <= 3; ++i)
        captor->tick(i * tickNs);
    waitForQueues(*captor);
    auto pool = captor->pixelBufferPool();
    ASSERT_TRUE(pool);

    // Room for one: the frame rendering fills it.
    captor->renderQueue()->setSuspended(true);
    captor->tick(4 * tickNs);
    captor->tick(5 * tickNs);
    captor->renderQueue()->setSuspended(false);
    waitForQueues(*captor);

    // No room for 3.5 s of ticks: nothing is made, and tick 4's frame, stored
    // after tick 5 looked, goes out with the next tick all the same.
    room = 0;
    const auto buffers = pool->bufferCount();
    const std::int64_t ticks = 105;
    for (std::int64_t i = 0; i < ticks; ++i)
        captor->tick((6 + i) * tickNs);
    waitForQueues(*captor);
    EXPECT_EQ(delivered().size(), 1u);
    EXPECT_EQ(pool->bufferCount(), buffers) << "no picture taken";

    std::vector<std::pair<int, double>> reports;
    {
        std::lock_guard guard(lines->mutex);
        for (const auto& line : lines->lines) {
            int count = 0;
            double upTo = 0;
            if (std::sscanf(line.c_str(), "Skipped %d ScreenCaptor iteration(s) up to %lfs as the consumer had no room", &count, &upTo) == 2)
                reports.emplace_back(count, upTo);
        }
    }
    ASSERT_GE(reports.size(), 3u);
    ASSERT_LE(reports.size(), 4u);
    EXPECT_TRUE(lines->has("Skipped 1 ScreenCaptor iteration(s) up to 0.033s as the consumer had no room…"))
        << "tick 5, while tick 4's frame was on its way";
    int reported = 0;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        reported += reports[i].first;
        if (i > 0) {
            EXPECT_GE(reports[i].second - reports[i - 1].second, 1.0 - 1e-9);
        }
    }
    EXPECT_LE(reported, 1 + ticks);
    EXPECT_GE(reported, 1 + ticks - 31) << "all but the last second's";

    // Room again: the next tick's frame goes out (with the tick after it), stamped
    // with its own time.
    room = 4;
    captor->tick((6 + ticks) * tickNs);
    waitForQueues(*captor);
    captor->tick((7 + ticks) * tickNs);
    waitForQueues(*captor);
    auto times = delivered();
    ASSERT_GE(times.size(), 2u);
    ASSERT_LE(times.size(), 3u);
    EXPECT_NEAR(double(times[1].value), double((2 + ticks) * tickNs), 1.0);
    captor->stop();
}

// An access queue that runs behind (a loaded machine) leaves rendered frames
// waiting for it; the render queue frees up meanwhile, so ticks could go on taking
// pictures without end. They stop at what a steady recording holds, and the
// waiting frames all go out once the queue runs again.
TEST_F(CaptorTest, FramesWaitingForTheAccessQueueStopNewOnesAtTheSteadyCount)
{
    auto captor = makeCaptor(area());
    startWarm(*captor);
    const auto steady = captor->configuration().steadyFrameCount();
    for (int i = 1; i <= 3; ++i)
        captor->tick(i * tickNs);
    waitForQueues(*captor);

    std::mutex heldMutex;
    std::condition_variable heldChanged;
    bool held = true;
    captor->accessQueue()->async([&] {
        std::unique_lock lock(heldMutex);
        heldChanged.wait(lock, [&] { return !held; });
    });
    const std::int64_t ticks = steady + 4;
    for (std::int64_t i = 0; i < ticks; ++i) {
        captor->tick((4 + i) * tickNs);
        // Every render ends before the next tick: only the access queue runs behind.
        captor->renderQueue()->waitUntilAllOperationsAreFinished();
    }
    auto pool = captor->pixelBufferPool();
    ASSERT_TRUE(pool);
    EXPECT_LE(pool->bufferCount(), std::size_t(std::max<std::int64_t>(steady, pool->minimumBufferCount())));
    EXPECT_TRUE(lines->has("Skipping " + [&] {
        char text[16];
        std::snprintf(text, sizeof text, "%.3f", double(steady) * tickNs / 1e9);
        return std::string(text);
    }() + "s ScreenCaptor iteration due to over-queuing…"));
    {
        std::lock_guard guard(heldMutex);
        held = false;
    }
    heldChanged.notify_all();
    waitForQueues(*captor);
    captor->tick((4 + ticks) * tickNs);
    waitForQueues(*captor);
    // The steady count of frames went out in order, then the tick after the release.
    auto times = delivered();
    ASSERT_GE(times.size(), std::size_t(steady));
    for (std::int64_t i = 0; i < steady; ++i)
        EXPECT_EQ(times[std::size_t(i)].value, i * tickNs);
    captor->stop();
}

TEST_F(CaptorTest, AFailedRenderIsSkippedSoLaterFramesGoOutAfterARestart)
{
    auto captor = makeCaptor(area());
    captor->renderQueue()->setMaxConcurrentOperationCount(4);
    std::atomic<int> renders {0};
    captor->setFrameRenderer([&](const platform::graphics::ImageContext& context, const CIImage& image,
                                 platform::media::PixelBuffer& buffer) {
        if (++renders == 3)
            throw ScreenCaptorError(ScreenCaptorError::Kind::cannotRenderFrame);
        renderFrame(context, image, buffer);
    });
    startWarm(*captor);
    for (int i = 1; i <= 5; ++i) {
        captor->tick(i * tickNs);
        waitForQueues(*captor);
    }
    // Tick 6's box joins the queue (bringing 5 out) before its render fails.
    captor->renderQueue()->setSuspended(true);
    captor->tick(6 * tickNs);
    std::atomic<bool> queued {false};
    captor->accessQueue()->async([&] { queued = true; });
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return queued.load(); }, std::chrono::seconds(60)));
    captor->renderQueue()->setSuspended(false);
    waitForQueues(*captor);
    ASSERT_EQ(renders.load(), 3) << "ticks 4, 5 and 6 rendered";
    EXPECT_EQ(captor->state(), media::Captor::State::interrupted) << "tick 6 failed";

    // The link reporting running again brings the captor back.
    auto link = captor->screenLink();
    ASSERT_TRUE(link);
    link->stop();
    link->start();
    ASSERT_EQ(captor->state(), media::Captor::State::capturing);
    for (int i = 7; i <= 9; ++i) {
        captor->tick(i * tickNs);
        waitForQueues(*captor);
    }
    std::vector<std::int64_t> values;
    for (auto& time : delivered())
        values.push_back(time.value);
    // A box goes out when it is rendered and a delivery block runs: its own (when
    // the render ended first) or the next tick's. So 9 may be out too.
    ASSERT_GE(values.size(), 4u);
    values.resize(4);
    EXPECT_EQ(values, (std::vector<std::int64_t> {0, tickNs, 3 * tickNs, 4 * tickNs}));
}

TEST_F(CaptorTest, NoSelectionInterrupts)
{
    auto captor = makeCaptor(std::nullopt);
    std::exception_ptr error;
    auto errors = captor->reactiveError().observeValues([&](const std::exception_ptr& e) {
        if (!error)
            error = e;
    });
    startWarm(*captor);
    EXPECT_EQ(captor->state(), media::Captor::State::interrupted);
    auto* typed = media::errorAs<ScreenCaptorError>(error);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->kind(), ScreenCaptorError::Kind::noSelection);
}

TEST_F(CaptorTest, PoolsAreSizedInPixelsWhateverTheConfigurationSays)
{
    auto captor = makeCaptor(area());
    startWarm(*captor);
    auto pool = captor->pixelBufferPool();
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->width(), 800);
    EXPECT_EQ(pool->height(), 600);
    EXPECT_EQ(pool->pixelFormat(), platform::media::kCVPixelFormatType_32ARGB);
}

// A buffer made while capturing costs a picture's page faults inside a frame's
// render: what a steady recording holds at once (the render operations, the
// delivery, one frame in a movie writer's queue and one per encoding lane) is made
// at the start, before the first tick, and kept.
TEST_F(CaptorTest, APoolHoldsWhatASteadyRecordingHasInFlightFromTheStart)
{
    auto captor = makeCaptor(area());
    startWarm(*captor);
    auto pool = captor->pixelBufferPool();
    ASSERT_TRUE(pool);
    const auto renders = std::size_t(captor->renderQueue()->maxConcurrentOperationCount());
    const auto inFlight = std::min<std::size_t>(std::max<std::size_t>(2 * renders + 2, 4), 192 * 1024 * 1024 / (800 * 600 * 4));
    EXPECT_EQ(pool->minimumBufferCount(), inFlight);
    EXPECT_EQ(pool->bufferCount(), inFlight);
    EXPECT_EQ(pool->freeBufferCount(), inFlight);
    EXPECT_LT(pool->bufferCount(), 2 * renders + 2 + platform::media::AssetWriterInput::queueCapacity)
        << "not a whole writer queue's worth";
}

// The render queue's width and the frames the pool keeps warm come from the
// configuration; what it leaves out is one render lane per processor and a consumer
// holding one frame more than that.
TEST_F(CaptorTest, TheConfigurationSizesTheRenderLanesAndThePool)
{
    const auto processors = std::max<std::int64_t>(1, internal::processorCount());
    struct Case {
        std::optional<std::int64_t> renderLanes;
        std::optional<std::int64_t> consumerFrames;
        std::int64_t lanes;
        std::size_t pooled;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, processors, std::size_t(2 * processors + 2)},
        {3, std::nullopt, 3, 3 + 1 + 4},
        {2, 6, 2, 2 + 1 + 6},
        {std::nullopt, 1, processors, std::size_t(processors + 1 + 1)},
        // Never fewer than one lane; the pool keeps at least four.
        {0, 0, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "lanes " << c.renderLanes.value_or(-1) << ", consumer " << c.consumerFrames.value_or(-1));
        auto captor = makeCaptor(area(), c.renderLanes, c.consumerFrames);
        EXPECT_EQ(captor->configuration().renderLaneCount(), c.lanes);
        EXPECT_EQ(captor->renderQueue()->maxConcurrentOperationCount(), c.lanes);
        startWarm(*captor);
        auto pool = captor->pixelBufferPool();
        ASSERT_TRUE(pool);
        EXPECT_EQ(pool->minimumBufferCount(), std::min<std::size_t>(std::max<std::size_t>(c.pooled, 4), 192 * 1024 * 1024 / (800 * 600 * 4)));
        captor->stop();
    }
}

// A writer that stops taking frames holds a queue of them; the pool makes what that
// burst needs and, once the writer lets them go, frees them again.
TEST_F(CaptorTest, APoolGrowsForAStalledWriterAndShrinksBackOnceItDrains)
{
    auto captor = makeCaptor(area());
    // The stalled writer: it keeps the frames it is given, a queue's worth more than
    // the pool holds when steady, until it drains.
    std::mutex heldMutex;
    std::vector<media::SampleBufferPtr> held;
    bool stalled = true;
    std::size_t depth = 0;
    auto writer = captor->reactiveDidCapture().observeValues([&](const media::SampleBufferPtr& sample) {
        std::lock_guard guard(heldMutex);
        if (stalled && held.size() < depth)
            held.push_back(sample);
    });
    startWarm(*captor);
    auto pool = captor->pixelBufferPool();
    ASSERT_TRUE(pool);
    const auto steady = pool->minimumBufferCount();
    {
        std::lock_guard guard(heldMutex);
        depth = steady + platform::media::AssetWriterInput::queueCapacity;
    }
    std::int64_t tick = 0;
    for (; tick < 3 + std::int64_t(depth) + 4; ++tick) {
        captor->tick(tick * tickNs);
        waitForQueues(*captor);
    }
    EXPECT_GE(pool->bufferCount(), depth) << "the burst made its buffers";
    {
        std::lock_guard guard(heldMutex);
        stalled = false;
        held.clear();
    }
    // Recording goes on: each tick's take frees what has waited past its age.
    bool shrunk = false;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!shrunk && std::chrono::steady_clock::now() < bound) {
        captor->tick(tick++ * tickNs);
        waitForQueues(*captor);
        shrunk = pool->bufferCount() <= steady;
        if (!shrunk)
            support::EventLoop::pumpUntil([] { return false; }, std::chrono::milliseconds(16));
    }
    EXPECT_TRUE(shrunk) << pool->bufferCount() << " buffers, " << steady << " when steady";
    captor->stop();
}

// A recording whose writer stalls for 3 s (its encoding paused) fills the writer's
// queue and makes the pool grow; 2 s after the writer runs again the pool is back
// at its steady size. Both spans are the program's: the ticks' times, which the
// pool's clock follows.
TEST_F(CaptorTest, AfterAStalledWritersBurstThePoolIsSteadyAgainWithinTwoSeconds)
{
    support::TemporaryDirectory folder;
    // One render lane: the steady pool (four) is well below the writer's queue.
    auto captor = makeCaptor(area(), 1);
    auto writer = media::AssetWriter::make(folder.file("stalled.mov"),
        {media::Configuration::Size::make(800, 600), std::nullopt, media::AssetWriter::CodecType::appleProRes422(), std::nullopt});
    auto recorder = media::Recorder::make(captor, writer);
    auto input = writer->platformInput();
    recorder->start();
    captor->renderQueue()->waitUntilAllOperationsAreFinished();
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] {
        return recorder->state() == media::Recorder::State::recording && input->isReadyForMoreMediaData();
    }, std::chrono::seconds(60)));
    auto pool = captor->pixelBufferPool();
    ASSERT_TRUE(pool);
    const auto steady = pool->minimumBufferCount();
    // Shared with the pool's clock: the pool may outlive this test, as its recording
    // ends on the writer's thread.
    auto clock = std::make_shared<std::atomic<std::int64_t>>(0);
    auto& programTime = *clock;
    pool->setClock([clock] { return clock->load(); });
    std::int64_t tick = 1;
    auto advance = [&] {
        programTime = tick * tickNs;
        captor->tick(tick * tickNs);
        ++tick;
        waitForQueues(*captor);
    };
    // Everything the writer holds is back in the pool: none queued, none converting.
    // The last tick's frame waits for the next tick's delivery, so one is out still.
    auto writerIdle = [&] {
        return support::EventLoop::pumpUntil([&] {
            return input->queuedSampleCount() == 0 && pool->bufferCount() - pool->freeBufferCount() <= 1;
        }, std::chrono::seconds(60));
    };

    input->setEncodingPaused(true);
    while (tick * tickNs < 3'000'000'000)
        advance();
    EXPECT_EQ(input->queuedSampleCount(), input->queueLimit()) << "the stalled writer's queue filled";
    EXPECT_GT(pool->bufferCount(), steady) << "the burst made buffers of its own";

    input->setEncodingPaused(false);
    ASSERT_TRUE(writerIdle());
    const auto released = programTime.load();
    const auto deliveredBefore = delivered().size();
    while (programTime.load() - released < 2'000'000'000) {
        advance();
        ASSERT_TRUE(writerIdle());
    }
    EXPECT_LE(pool->bufferCount(), steady) << pool->bufferCount() << " buffers 2 s after the burst";
    EXPECT_GT(delivered().size(), deliveredBefore) << "frames went out after the burst";

    std::atomic<bool> finished {false};
    auto subscription = recorder->reactiveState()->signal().observeValues([&](const media::Recorder::State& state) {
        finished = finished || state == media::Recorder::State::finished;
    });
    recorder->stop();
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] {
        return finished.load() || recorder->state() == media::Recorder::State::finished;
    }, std::chrono::seconds(60)));
    subscription->dispose();
}

TEST_F(CaptorTest, LinksFollowTheDisplayAndItsRoundedRate)
{
    install({{"main", rect(0, 0, 1440, 900), 2.0, 59.94, true}, {"side", rect(1440, 0, 1440, 900), 2.0, 60.0, false}});
    auto captor = makeCaptor(area());
    startWarm(*captor);
    auto first = captor->screenLink();
    source->setMonitors({{"main", rect(0, 0, 1440, 900), 2.0, 60.0, true}, {"side", rect(1440, 0, 1440, 900), 2.0, 60.0, false}}, false);
    captor->setSelection(area());
    EXPECT_EQ(captor->screenLink(), first) << "59.94 and 60 both round to 60";
    captor->setSelection(area("side"));
    EXPECT_NE(captor->screenLink(), first);
    EXPECT_EQ(captor->state(), media::Captor::State::capturing);
}

TEST_F(CaptorTest, LaterSelectionsTakeTheFirstOnesConfiguration)
{
    auto shadowed = area().configure(ScreenSelection::Configuration::shadow());
    auto captor = makeCaptor(shadowed);
    captor->setSelection(area());
    EXPECT_EQ(captor->selection()->configuration(), ScreenSelection::Configuration::shadow());
    captor->setSelection(std::nullopt);
    captor->setSelection(area());
    EXPECT_EQ(captor->selection()->configuration(), std::nullopt) << "after none, a new first selection";
}

TEST_F(CaptorTest, ScreenChangesRebuildTheLinkOnlyWhileCapturing)
{
    auto observer = ScreenConfigurationObserver::make();
    observer->start();
    auto captor = makeCaptor(area());
    captor->setSelection(area());
    source->setMonitors({{"main", rect(0, 0, 1280, 800), 2.0, 60.0, true}, {"side", rect(1280, 0, 1440, 900), 2.0, 60.0, false}});
    EXPECT_EQ(captor->screenLink(), nullptr) << "idle: nothing changes";

    startWarm(*captor);
    for (int i = 1; i <= 4; ++i)
        captor->tick(i * tickNs);
    auto first = captor->screenLink();
    source->setMonitors({{"main", rect(0, 0, 1440, 900), 2.0, 60.0, true}, {"side", rect(1440, 0, 1440, 900), 2.0, 60.0, false}});
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return captor->screenLink() != first; }, std::chrono::seconds(60)));
    EXPECT_EQ(captor->state(), media::Captor::State::capturing);
    waitForQueues(*captor);
    auto before = delivered().size();
    captor->tick(5 * tickNs);
    waitForQueues(*captor);
    captor->tick(6 * tickNs);
    waitForQueues(*captor);
    EXPECT_GT(delivered().size(), before) << "no warm-up after a rebuild";
}

}}
