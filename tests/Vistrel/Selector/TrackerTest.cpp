// Reactive headers before Qt's: Qt defines `signals` as a keyword.
#include "Vistrel/Selector/Selector.hpp"

#include "Vistrel/FakeScreens.hpp"
#include "Vistrel/Recording/SessionFixtures.hpp"

#include "Platform/Display/Screen.hpp"
#include "Platform/Display/WindowServer.hpp"
#include "Platform/Display/helper/WindowHelperClient.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WidgetApplication.hpp"
#include "Support/Xvfb.hpp"
#include "Vistrel/Screen/Screen.Link.hpp"
#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Selector/Selector.Manager.UI.hpp"
#include "Vistrel/Utility/Utility.Window.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace vistrel::test {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using Tracker = ScreenSelector::Tracker;

class TrackerDescription : public FakeScreens { };

TEST_F(TrackerDescription, NamesOwnerScreenScaleAndConfiguration)
{
    install({{"main", rect(0, 0, 1920, 1080), 2.0, 60.0, true}, {"side", rect(1920, 0, 1280, 800.5), 1.5, 60.0, false}});
    auto screens = Screen::screens();
    ScreenWindow window;
    EXPECT_EQ((Tracker::Selection {window, screens[0], std::nullopt}.description()),
        "Selection(owner: nil screen: <main, x:0 y:1080 w:1920 h:1080>, scale: 2.0, config: none)");
    window.owner.name = "Editor";
    EXPECT_EQ((Tracker::Selection {window, screens[1], ScreenSelection::Configuration::shadow()}.description()),
        "Selection(owner: `Editor` screen: <non-main, x:1920 y:800 w:1280 h:800>, scale: 1.5, config: shadow)");
}

// A window of another client followed on the private Xvfb.
class TrackerTest : public support::WidgetTest {
protected:
    void SetUp() override
    {
        support::Xvfb::ensure();
        helper = std::make_unique<support::WindowHelper>();
        platform::display::ScreenSource::setCurrent(nullptr);
        platform::display::WindowServer::setCurrent(platform::display::RecordingWindowServer::make());
        logger = std::make_shared<CollectingLogger>();
        Vistrel::setLogger(logger);
        selector = ScreenSelector::make(ScreenSelectorUIManager::make(nullptr, std::make_shared<TestFactory>()));
        tracker = Tracker::make([this](WindowId id) {
            ++lookups;
            return ScreenWindowUtility::window(id);
        });
        tracker->setSelector(selector);
        // What the selector's wiring does: the tracker gets each selection without configuration.
        forwarding = selector->reactiveSelection()->signal().observeValues([this](const std::optional<ScreenSelection>& selection) {
            ++handedBack;
            tracker->setSelection(selection ? std::optional(selection->configure(std::nullopt)) : std::nullopt);
        });
    }
    void TearDown() override
    {
        forwarding->dispose();
        tracker->setEnabled(false);
        Vistrel::setLogger(nullptr);
        platform::display::WindowServer::setCurrent(nullptr);
    }
    void follow(std::uint32_t id)
    {
        auto window = ScreenWindowUtility::window(id);
        ASSERT_TRUE(window);
        selector->setSelection(ScreenSelection::withWindow(*window, Screen::main()));
        tracker->setEnabled(true);
        handedBack = 0;
    }
    std::optional<petrin::Rect> globalFrame()
    {
        auto selection = selector->selection();
        return selection ? selection->frame().global() : std::nullopt;
    }

    std::unique_ptr<support::WindowHelper> helper;
    std::shared_ptr<CollectingLogger> logger;
    std::shared_ptr<ScreenSelector> selector;
    std::shared_ptr<Tracker> tracker;
    platform::reactive::DisposablePtr forwarding;
    std::atomic<int> lookups {0};
    int handedBack = 0;
};

TEST_F(TrackerTest, AMovedWindowIsFollowed)
{
    auto id = helper->window("Moving", 100, 100, 200, 150, "00ff00ff", 24, "override");
    follow(id);
    auto start = globalFrame();
    ASSERT_TRUE(start);
    ASSERT_TRUE(tracker->screenLink());
    helper->command("move " + std::to_string(id) + " 150 130");
    auto moved = start->translating(50, -30);
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return globalFrame() == moved; }, 60s));
    EXPECT_EQ(tracker->selection()->window()->frame, moved);

    ASSERT_EQ(support::runProgram({"xdotool", "windowsize", std::to_string(id), "300", "100"}), 0);
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return globalFrame() && globalFrame()->size == petrin::Size {300, 100}; }, 60s));
}

// The tracker's own lookup looks only after the server told of a change.
TEST_F(TrackerTest, TheDefaultLookupFollowsMovesResizesAndTheEnd)
{
    tracker = Tracker::make();
    tracker->setSelector(selector);
    auto id = helper->window("Watched", 100, 100, 200, 150, "00ff00ff", 24, "override");
    follow(id);
    auto start = globalFrame();
    ASSERT_TRUE(start);
    helper->command("move " + std::to_string(id) + " 150 130");
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return globalFrame() == start->translating(50, -30); }, 60s));
    ASSERT_EQ(support::runProgram({"xdotool", "windowsize", std::to_string(id), "300", "100"}), 0);
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return globalFrame() && globalFrame()->size == petrin::Size {300, 100}; }, 60s));
    helper->command("destroy " + std::to_string(id));
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return !selector->selection(); }, 60s));
    EXPECT_FALSE(tracker->screenLink());
}

TEST_F(TrackerTest, AStillWindowCausesNoCallToTheSelector)
{
    auto id = helper->window("Still", 100, 100, 200, 150, "00ff00ff", 24, "override");
    follow(id);
    lookups = 0;
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return lookups >= 10; }, 60s));
    support::EventLoop::processPending();
    EXPECT_EQ(handedBack, 0);
}

TEST_F(TrackerTest, AClosedWindowClearsTheSelectionAndStopsTheLink)
{
    auto id = helper->window("Closing", 100, 100, 200, 150, "00ff00ff", 24, "override");
    follow(id);
    helper->command("destroy " + std::to_string(id));
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return !selector->selection(); }, 60s));
    EXPECT_FALSE(tracker->selection());
    EXPECT_FALSE(tracker->screenLink());
}

TEST_F(TrackerTest, OnlyAnotherWindowRecreatesTheLink)
{
    auto first = helper->window("First", 100, 100, 200, 150, "00ff00ff", 24, "override");
    auto second = helper->window("Second", 400, 100, 200, 150, "0000ffff", 24, "override");
    follow(first);
    auto link = tracker->screenLink();
    ASSERT_TRUE(link);
    auto entry = *ScreenWindowUtility::window(first);
    entry.frame = entry.frame.translating(1, 1);
    tracker->setSelection(ScreenSelection::withWindow(entry, Screen::main()));
    EXPECT_EQ(tracker->screenLink(), link);
    const std::string prefix = "info: Update screen link for screen id: " + std::to_string(Screen::id(Screen::main())) + ", selection: ";
    auto updates = [&] {
        return std::count_if(logger->lines.begin(), logger->lines.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    };
    const auto before = updates();
    selector->setSelection(ScreenSelection::withWindow(*ScreenWindowUtility::window(second), Screen::main()));
    EXPECT_NE(tracker->screenLink(), link);
    EXPECT_EQ(updates(), before + 1);
    tracker->setEnabled(false);
    EXPECT_FALSE(tracker->screenLink());
}

TEST_F(TrackerTest, ALateResultForAnotherWindowIsDropped)
{
    auto first = helper->window("First", 100, 100, 200, 150, "00ff00ff", 24, "override");
    auto second = helper->window("Second", 400, 100, 200, 150, "0000ffff", 24, "override");
    follow(first);
    // The first window closes, and before the result reaches the main thread the
    // user picks the second.
    tracker->setEnabled(false);
    helper->command("destroy " + std::to_string(first));
    auto record = tracker->selection();
    selector->setSelection(ScreenSelection::withWindow(*ScreenWindowUtility::window(second), Screen::main()));
    tracker->setSelection(record);
    lookups = 0;
    tracker->synchronizeSelection();
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return lookups >= 1; }, 60s));
    // The queue is serial: once a second check has begun, the first one's result
    // is on the main queue, and pending events run it.
    tracker->synchronizeSelection();
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return lookups >= 2; }, 60s));
    support::EventLoop::processPending();
    ASSERT_TRUE(selector->selection());
    EXPECT_EQ(selector->selection()->window()->id, second);
}

TEST_F(TrackerTest, ASelectorReleasedDuringACheckIsTornDownOnTheMainThread)
{
    // Its teardown switches event observers off, which stops the program off the main thread.
    auto id = helper->window("Released", 100, 100, 200, 150, "00ff00ff", 24, "override");
    follow(id);
    tracker->setEnabled(false);
    std::promise<void> entered;
    std::promise<void> proceed;
    auto mayProceed = proceed.get_future().share();
    std::atomic<int> calls {0};
    auto blocking = Tracker::make([&, mayProceed](WindowId window) {
        if (calls.fetch_add(1) == 0) {
            entered.set_value();
            mayProceed.wait();
        }
        return ScreenWindowUtility::window(window);
    });
    blocking->setSelector(selector);
    blocking->setSelection(selector->selection());
    blocking->synchronizeSelection();
    ASSERT_EQ(entered.get_future().wait_for(2min), std::future_status::ready);

    std::weak_ptr<ScreenSelector> released = selector;
    forwarding->dispose();
    selector.reset();
    ASSERT_TRUE(released.expired());
    // The running check holds the tracker: once it is gone, the check has returned.
    std::weak_ptr<Tracker> checking = blocking;
    blocking.reset();
    proceed.set_value();
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return checking.expired(); }, 60s));
    support::EventLoop::processPending();
}

}}
}
