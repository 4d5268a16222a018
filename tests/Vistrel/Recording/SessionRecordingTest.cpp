#include "Vistrel/Recording/Recording.Session.Manager.hpp"
#include "Vistrel/Recording/SessionFixtures.hpp"

#include "Media/ErrorText.hpp"
#include "Media/Writer/Writer.Asset.hpp"
#include "Platform/Display/Screen.hpp"
#include "Platform/Display/WindowServer.hpp"
#include "Platform/Display/helper/WindowHelperClient.hpp"
#include "Platform/Media/PixelFormat.hpp"
#include "Support/EventLoop.hpp"
#include "Support/Samples.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/Xvfb.hpp"
#include "Vistrel/Captor/Captor.Screen.hpp"
#include "Vistrel/Screen/Screen.hpp"

#include "Vistrel/Utility/Utility.Window.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>

namespace vistrel::test {
namespace {

// Builds what the application builds for a recording: a screen captor of the
// selection joined to a ProRes movie writer.
class MovieDelegate : public ScreenRecordingSessionDelegate {
public:
    std::shared_ptr<ScreenSelector> selectorFor(ScreenRecordingSession&) override { return selector; }
    std::shared_ptr<media::Recorder> recorderFor(ScreenRecordingSession&, const ScreenSelection& selection) override
    {
        ScreenCaptor::Configuration configuration;
        configuration.frameRate = 30;
        configuration.pixelBufferAttributes = platform::media::Dictionary {
            {platform::media::kCVPixelBufferPixelFormatTypeKey, platform::media::kCVPixelFormatType_32ARGB}};
        captor = ScreenCaptor::make(selection, configuration);
        {
            std::lock_guard guard(mutex);
            firstFrameTime.reset();
        }
        firstFrameSeen = captor->reactiveDidCapture().observeValues([this](const media::SampleBufferPtr&) {
            std::lock_guard guard(mutex);
            if (!firstFrameTime)
                firstFrameTime = std::chrono::steady_clock::now();
        });
        auto size = selection.frame().local()->size;
        auto writer = media::AssetWriter::make(path,
            {media::Configuration::Size::make(static_cast<std::int64_t>(size.width), static_cast<std::int64_t>(size.height)), std::nullopt,
                media::AssetWriter::CodecType::appleProRes422(), std::nullopt});
        return media::Recorder::make(captor, writer);
    }

    // When the captor handed over its first frame: the movie's time starts there.
    std::optional<std::chrono::steady_clock::time_point> firstFrame()
    {
        std::lock_guard guard(mutex);
        return firstFrameTime;
    }

    std::shared_ptr<ScreenSelector> selector;
    std::shared_ptr<ScreenCaptor> captor;
    std::string path;

private:
    std::mutex mutex;
    std::optional<std::chrono::steady_clock::time_point> firstFrameTime;
    platform::reactive::DisposablePtr firstFrameSeen;
};

class SessionRecordingTest : public support::WidgetTest {
protected:
    void SetUp() override
    {
        support::Xvfb::ensure();
        platform::display::ScreenSource::setCurrent(nullptr);
        platform::display::WindowServer::setCurrent(platform::display::RecordingWindowServer::make());
    }
    void TearDown() override { platform::display::WindowServer::setCurrent(nullptr); }

    // A delegate handing out a selector in `mode` over test windows.
    static std::shared_ptr<MovieDelegate> movieDelegate(ScreenSelection::Mode mode)
    {
        auto selector = ScreenSelector::make(ScreenSelectorUIManager::make(nullptr, std::make_shared<TestFactory>()));
        selector->setMode(mode);
        auto delegate = std::make_shared<MovieDelegate>();
        delegate->selector = selector;
        return delegate;
    }
};

TEST_F(SessionRecordingTest, ACountdownThenTwoSecondsBecomeAMovieOfTwoSeconds)
{
    using namespace std::chrono;
    support::WindowHelper helper;
    helper.window("Red", 100, 100, 400, 300, "ff0000ff", 24, "override");
    support::TemporaryDirectory folder;

    auto delegate = movieDelegate(ScreenSelection::Mode::area);
    auto selector = delegate->selector;
    delegate->path = folder.file("session.mov");

    auto manager = ScreenRecordingSessionManager::defaultInstance();
    auto session = ScreenRecordingSession::make(delegate, nullptr, nullptr, std::nullopt);
    session->setRecordingCountdown(1);
    manager->add(session);
    session->select();
    selector->select(petrin::Rect::make(100, 800 - 400, 400, 300));
    session->record();
    ASSERT_EQ(session->state(), ScreenRecordingSession::State::counting);

    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return session->isRecording(); }, seconds(5)));
    // The capture warms up off the main thread; the movie begins at its first frame.
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return delegate->firstFrame().has_value(); }, seconds(60)));
    const auto started = steady_clock::now();
    // A selection moved while recording reaches the captor.
    selector->select(petrin::Rect::make(110, 800 - 400, 400, 300));
    EXPECT_EQ(delegate->captor->selection(), selector->selection());
    support::EventLoop::pumpUntil([&] { return steady_clock::now() - started >= seconds(2); }, seconds(3));
    session->stop();
    const auto stopped = steady_clock::now();
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return ScreenRecordingSession::isTerminated(session->state()); }, seconds(20)));
    EXPECT_EQ(session->state(), ScreenRecordingSession::State::finished);
    EXPECT_TRUE(manager->sessions().empty());
    EXPECT_FALSE(selector->isVisible());

    auto probe = support::probeMovie(delegate->path);
    ASSERT_TRUE(probe.contains("format"));
    const double duration = std::stod(probe["format"]["duration"].get<std::string>());
    // The movie holds the frames from the first one to the stop; how long the capture
    // took to warm up before it is the machine's business.
    const auto firstFrame = delegate->firstFrame();
    ASSERT_TRUE(firstFrame);
    const double captured = duration_cast<std::chrono::duration<double>>(stopped - *firstFrame).count();
    EXPECT_GE(captured, 1.0);
    EXPECT_GE(duration, captured - 0.4);
    EXPECT_LE(duration, captured + 0.2);
}

TEST_F(SessionRecordingTest, TheLengthLimitCountsFromTheFirstFrame)
{
    using namespace std::chrono;
    support::WindowHelper helper;
    helper.window("Green", 100, 100, 320, 240, "00ff00ff", 24, "override");
    support::TemporaryDirectory folder;
    auto delegate = movieDelegate(ScreenSelection::Mode::area);
    delegate->path = folder.file("limited.mov");

    auto session = ScreenRecordingSession::make(delegate, nullptr, nullptr, 1.0);
    session->select();
    delegate->selector->select(petrin::Rect::make(100, 800 - 340, 320, 240));
    session->record();
    ASSERT_TRUE(session->isRecording());
    const auto pressed = session->recordingTime();
    ASSERT_TRUE(pressed);
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return ScreenRecordingSession::isTerminated(session->state()); }, minutes(2)));
    EXPECT_EQ(session->state(), ScreenRecordingSession::State::finished) << media::describeError(session->error());

    // The warm-up before the first frame is not part of the recording's second.
    const auto firstFrame = delegate->firstFrame();
    ASSERT_TRUE(firstFrame);
    ASSERT_TRUE(session->recordingTime());
    EXPECT_GE(*session->recordingTime(), *firstFrame);
    EXPECT_GE(*session->recordingTime(), *pressed);
    auto probe = support::probeMovie(delegate->path);
    ASSERT_TRUE(probe.contains("format"));
    EXPECT_GE(std::stod(probe["format"]["duration"].get<std::string>()), 0.95) << "a whole second of frames";
}

TEST_F(SessionRecordingTest, ARecordedWindowClosedEndsTheSessionFinishedWithItsMovie)
{
    using namespace std::chrono;
    support::TemporaryDirectory folder;
    auto delegate = movieDelegate(ScreenSelection::Mode::window);
    auto selector = delegate->selector;

    // A top-level window of another program; its program closing it (an unmap)
    // and destroying it are the two ways it goes.
    support::WindowHelper helper;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool destroy = round % 2 == 1;
        const auto id = WindowId(helper.window("Recorded", 120, 120, 320, 240, "0000ffff"));
        std::optional<ScreenWindow> found;
        ASSERT_TRUE(support::EventLoop::pumpUntil(
            [&] {
                found = ScreenWindowUtility::window(id);
                return found && found->isOnScreen == true;
            },
            seconds(10)));

        delegate->path = folder.file("window" + std::to_string(round) + ".mov");
        auto session = ScreenRecordingSession::make(delegate, nullptr, nullptr, std::nullopt);
        session->select();
        selector->setSelection(ScreenSelection::withWindow(*found, Screen::main()));
        session->record();
        ASSERT_TRUE(session->isRecording());
        ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return delegate->firstFrame().has_value(); }, seconds(60)));
        const auto started = steady_clock::now();
        support::EventLoop::pumpUntil([&] { return steady_clock::now() - started >= seconds(2); }, seconds(3));
        const auto ended = steady_clock::now();
        helper.command((destroy ? "destroy " : "unmap ") + std::to_string(id));
        ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return ScreenRecordingSession::isTerminated(session->state()); }, seconds(30)));
        EXPECT_EQ(session->state(), ScreenRecordingSession::State::finished) << media::describeError(session->error());
        EXPECT_EQ(session->recorder()->state(), media::Recorder::State::finished);

        auto probe = support::probeMovie(delegate->path);
        ASSERT_TRUE(probe.contains("format")) << "the movie is kept";
        const double length = std::stod(probe["format"]["duration"].get<std::string>());
        // The movie holds the frames from the first one up to the window's end, which
        // the capture notices a few ticks after it.
        const auto firstFrame = delegate->firstFrame();
        ASSERT_TRUE(firstFrame);
        EXPECT_GE(length, duration<double>(ended - *firstFrame).count() - 0.4);
        EXPECT_LE(length, duration<double>(ended - *firstFrame).count() + 0.3);
    }
}

}
}
