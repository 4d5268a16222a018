#include "Vistrel/Recording/Recording.Session.Manager.hpp"
#include "Vistrel/Recording/MovieFixtures.hpp"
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
namespace { namespace TAVRO_TEST_FILE {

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

    expectMovieOfCapturedFrames(delegate->path, *delegate, lastBeforeStop);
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
    expectMovieOfCapturedFrames(delegate->path, *delegate, fired[0].atFrame);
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

        expectMovieOfCapturedFrames(delegate->path, *delegate, lastBeforeEnd);
    }
}

}}
}
