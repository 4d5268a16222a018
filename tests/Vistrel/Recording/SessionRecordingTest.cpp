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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace vistrel::test {
namespace {

// The presentation times of the frames a captor hands over, on the captor's own
// clock (seconds from its first frame). The movie is checked against these, not
// against how long the test waited.
class CapturedTimes {
public:
    void add(double time)
    {
        std::lock_guard guard(m_mutex);
        m_times.push_back(time);
    }
    std::vector<double> times() const
    {
        std::lock_guard guard(m_mutex);
        return m_times;
    }
    // The latest frame so far; -1 before the first.
    double last() const
    {
        std::lock_guard guard(m_mutex);
        return m_times.empty() ? -1 : m_times.back();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<double> m_times;
};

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
        captured = std::make_shared<CapturedTimes>();
        captureObservation = captor->reactiveDidCapture().observeValues([times = captured](const media::SampleBufferPtr& sample) {
            times->add(sample->presentationTimeStamp().seconds());
        });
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

    // When the captor handed over its first frame, on the session's clock.
    std::optional<std::chrono::steady_clock::time_point> firstFrame()
    {
        std::lock_guard guard(mutex);
        return firstFrameTime;
    }

    std::shared_ptr<ScreenSelector> selector;
    std::shared_ptr<ScreenCaptor> captor;
    std::shared_ptr<CapturedTimes> captured;
    platform::reactive::DisposablePtr captureObservation;
    std::string path;

private:
    std::mutex mutex;
    std::optional<std::chrono::steady_clock::time_point> firstFrameTime;
    platform::reactive::DisposablePtr firstFrameSeen;
};

// The session's timers paced by the captor's own clock: a delay ends once the captor
// has handed over frames that far past the latest one when the timer was set, so a
// limit of a second is a second of frames however slowly a loaded machine captures.
// The time it reads is the session's usual steady clock. Main thread only.
class FramePacedScheduler final : public ScreenRecordingSessionScheduler {
public:
    // A timer that ran: when it was set and for how long, and the captor's clock
    // (seconds from its first frame) when it was set and when it ran.
    struct Fired {
        Clock::time_point setAt;
        double delay = 0;
        double fromFrame = 0;
        double atFrame = 0;
    };

    explicit FramePacedScheduler(std::shared_ptr<MovieDelegate> delegate) : m_delegate(std::move(delegate)) { }

    Clock::time_point now() override { return Clock::now(); }
    std::function<void()> schedule(double delay, std::function<void()> handler) override
    {
        // A limit is set once the capture has begun; a timer before its first frame
        // would have no frames to count.
        const double from = capturedSoFar();
        EXPECT_GE(from, 0) << "a timer set before the captor's first frame";
        const auto id = ++m_nextId;
        m_timers[id] = {{now(), delay, std::max(from, 0.0), 0}, std::move(handler)};
        return [this, id] { m_timers.erase(id); };
    }

    // Runs the timers whose span of frames the captor has handed over.
    void fireDue()
    {
        const double captured = capturedSoFar();
        for (auto timer = m_timers.begin(); timer != m_timers.end();) {
            if (captured < timer->second.fired.fromFrame + timer->second.fired.delay) {
                ++timer;
                continue;
            }
            auto fired = timer->second.fired;
            fired.atFrame = captured;
            auto handler = std::move(timer->second.handler);
            m_timers.erase(timer);
            m_fired.push_back(fired);
            // The handler may set or cancel timers.
            handler();
            timer = m_timers.begin();
        }
    }

    const std::vector<Fired>& fired() const { return m_fired; }

private:
    double capturedSoFar() const { return m_delegate->captured ? m_delegate->captured->last() : -1; }

    struct Pending {
        Fired fired;
        std::function<void()> handler;
    };
    std::shared_ptr<MovieDelegate> m_delegate;
    std::uint64_t m_nextId = 0;
    std::map<std::uint64_t, Pending> m_timers;
    std::vector<Fired> m_fired;
};

// Pumps until the captor's frames span `span` seconds of its own clock; a guard
// of minutes against a capture that never gets there.
bool pumpUntilCaptured(const MovieDelegate& delegate, double span)
{
    return support::EventLoop::pumpUntil([&] { return delegate.captured->last() >= span; }, std::chrono::minutes(2));
}

// Checks that the movie's frames are frames the captor handed over, in their
// order, and that it reaches the last frame captured before the recording was
// ended: a writer running behind may drop a few frames at the end, never more.
void expectMovieOfCapturedFrames(const std::string& path, const CapturedTimes& captured, double lastBeforeEnd)
{
    auto probe = support::probeMovie(path);
    ASSERT_TRUE(probe.contains("frames")) << "the movie is kept";
    const auto times = captured.times();
    // Frames 1/30 s apart; the movie's time scale rounds each by far less.
    constexpr double rounding = 0.005;
    constexpr double framesDroppedAtTheEnd = 0.2;
    double previous = -1;
    for (const auto& frame : probe["frames"]) {
        const double time = std::stod(frame["pts_time"].get<std::string>());
        EXPECT_GT(time, previous);
        previous = time;
        const bool wasCaptured = std::any_of(times.begin(), times.end(), [&](double t) { return std::abs(t - time) <= rounding; });
        EXPECT_TRUE(wasCaptured) << "a movie frame at " << time << " s the captor never handed over";
    }
    EXPECT_GE(previous, lastBeforeEnd - framesDroppedAtTheEnd) << probe["frames"].size() << " frames";
    const double duration = std::stod(probe["format"]["duration"].get<std::string>());
    EXPECT_GE(duration, previous);
}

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

    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return session->isRecording(); }, minutes(1)));
    // A selection moved while recording reaches the captor.
    selector->select(petrin::Rect::make(110, 800 - 400, 400, 300));
    EXPECT_EQ(delegate->captor->selection(), selector->selection());
    ASSERT_TRUE(pumpUntilCaptured(*delegate, 2.0));
    const double lastBeforeStop = delegate->captured->last();
    session->stop();
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return ScreenRecordingSession::isTerminated(session->state()); }, minutes(2)));
    EXPECT_EQ(session->state(), ScreenRecordingSession::State::finished);
    EXPECT_TRUE(manager->sessions().empty());
    EXPECT_FALSE(selector->isVisible());

    expectMovieOfCapturedFrames(delegate->path, *delegate->captured, lastBeforeStop);
}

TEST_F(SessionRecordingTest, TheLengthLimitCountsFromTheFirstFrame)
{
    using namespace std::chrono;
    support::WindowHelper helper;
    helper.window("Green", 100, 100, 320, 240, "00ff00ff", 24, "override");
    support::TemporaryDirectory folder;
    auto delegate = movieDelegate(ScreenSelection::Mode::area);
    delegate->path = folder.file("limited.mov");
    auto scheduler = std::make_shared<FramePacedScheduler>(delegate);

    auto session = ScreenRecordingSession::make(delegate, nullptr, nullptr, 1.0, scheduler);
    session->select();
    delegate->selector->select(petrin::Rect::make(100, 800 - 340, 320, 240));
    session->record();
    ASSERT_TRUE(session->isRecording());
    const auto pressed = session->recordingTime();
    ASSERT_TRUE(pressed);
    ASSERT_TRUE(support::EventLoop::pumpUntil(
        [&] {
            scheduler->fireDue();
            return ScreenRecordingSession::isTerminated(session->state());
        },
        minutes(2)));
    EXPECT_EQ(session->state(), ScreenRecordingSession::State::finished) << media::describeError(session->error());

    // The warm-up before the first frame is not part of the recording's second.
    const auto firstFrame = delegate->firstFrame();
    ASSERT_TRUE(firstFrame);
    const auto recorded = session->recordingTime();
    ASSERT_TRUE(recorded);
    EXPECT_GE(*recorded, *firstFrame);
    EXPECT_GE(*recorded, *pressed);
    // The limit alone ended the recording, a second after its time: set after the
    // recording's time, for no more than the second, and ending no earlier than it
    // (a microsecond for the rounding of the delay in seconds).
    const auto& fired = scheduler->fired();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_LE(fired[0].delay, 1.0);
    const auto limitEnd = fired[0].setAt + duration_cast<steady_clock::duration>(duration<double>(fired[0].delay));
    EXPECT_GE(limitEnd, *recorded + seconds(1) - microseconds(1));

    // The movie holds the captor's frames up to the limit's end, a second of them
    // on its own clock, less those still on their way to the writer at the stop.
    expectMovieOfCapturedFrames(delegate->path, *delegate->captured, fired[0].atFrame);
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
    // Twenty rounds: an ending that races the window's going (a recorder finishing
    // on its own while the session fails, or the other way round) shows in a few.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool destroy = round % 2 == 1;
        const auto id = WindowId(helper.window("Recorded", 120, 120, 320, 240, "0000ffff"));
        std::optional<ScreenWindow> found;
        ASSERT_TRUE(support::EventLoop::pumpUntil(
            [&] {
                found = ScreenWindowUtility::window(id);
                return found && found->isOnScreen == true;
            },
            minutes(1)));

        delegate->path = folder.file("window" + std::to_string(round) + ".mov");
        auto session = ScreenRecordingSession::make(delegate, nullptr, nullptr, std::nullopt);
        session->select();
        selector->setSelection(ScreenSelection::withWindow(*found, Screen::main()));
        session->record();
        ASSERT_TRUE(session->isRecording());
        ASSERT_TRUE(pumpUntilCaptured(*delegate, 2.0));
        const double lastBeforeEnd = delegate->captured->last();
        helper.command((destroy ? "destroy " : "unmap ") + std::to_string(id));
        ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return ScreenRecordingSession::isTerminated(session->state()); }, minutes(2)));
        EXPECT_EQ(session->state(), ScreenRecordingSession::State::finished) << media::describeError(session->error());
        EXPECT_EQ(session->recorder()->state(), media::Recorder::State::finished);

        expectMovieOfCapturedFrames(delegate->path, *delegate->captured, lastBeforeEnd);
    }
}

}
}
