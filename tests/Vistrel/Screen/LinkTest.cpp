#include "Vistrel/FakeScreens.hpp"

#include "Vistrel/Screen/Screen.Link.hpp"
#include "Vistrel/Screen/Screen.Observer.hpp"

#include "Media/ErrorText.hpp"
#include "Platform/Media/CVError.hpp"
#include "Platform/Reactive/Signal.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace vistrel;
using platform::display::DisplayTimeStamp;
using platform::display::screenIdForName;
using vistrel::test::FakeScreens;
using vistrel::test::Monitor;
using vistrel::test::rect;

class LinkTest : public FakeScreens {
protected:
    void installRate(std::optional<double> rate) { install({{"main", rect(0, 0, 1440, 900), 1.0, rate, true}}); }
    std::int64_t mainId() const { return screenIdForName("main"); }
};

TEST_F(LinkTest, DivisorSearchPicksTheClosestEvenFraction)
{
    struct Case {
        std::optional<double> nominal;
        double preferred;
        double actual;
        std::int64_t drop;
    };
    const Case cases[] = {
        {60, 24, 20, 2}, {60, 25, 20, 2}, {60, 45, 30, 1}, {60, 50, 60, 0}, {60, 120, 60, 0}, {60, 240, 60, 0},
        {120, 24, 24, 4}, {0, 24, 20, 2}, {std::nullopt, 30, 30, 1}, {std::nan(""), 60, 60, 0},
    };
    for (const auto& c : cases) {
        installRate(c.nominal);
        auto link = ScreenLink::make(mainId(), c.preferred, [](const DisplayTimeStamp&) {});
        EXPECT_DOUBLE_EQ(link->actualNotificationRate(), c.actual) << c.preferred;
        EXPECT_EQ(link->notificationDropCount(), c.drop) << c.preferred;
        EXPECT_EQ(link->droppedNotificationCount(), 0);
    }
    installRate(60);
    auto every = ScreenLink::make(mainId(), std::nullopt, [](const DisplayTimeStamp&) {});
    EXPECT_EQ(every->actualNotificationRate(), every->nominalRefreshRate());
    EXPECT_EQ(every->notificationDropCount(), std::nullopt);
    EXPECT_EQ(every->droppedNotificationCount(), std::nullopt);
    EXPECT_EQ(every->state(), ScreenLink::State::idle);
}

TEST_F(LinkTest, NewDropCountsClampTheRemainingSkips)
{
    installRate(60);
    auto link = ScreenLink::make(mainId(), 12, [](const DisplayTimeStamp&) {});
    EXPECT_EQ(link->notificationDropCount(), 4);
    link->setDroppedNotificationCount(3);
    link->setPreferredNotificationRate(30);
    EXPECT_EQ(link->notificationDropCount(), 1);
    EXPECT_EQ(link->droppedNotificationCount(), 1) << "lowered: clamped";
    link->setPreferredNotificationRate(12);
    EXPECT_EQ(link->droppedNotificationCount(), 1) << "raised: kept";
    link->setPreferredNotificationRate(std::nullopt);
    EXPECT_EQ(link->droppedNotificationCount(), std::nullopt);
}

TEST_F(LinkTest, ARefreshRateChangeMovesTheDivisorWithoutANewClock)
{
    installRate(60);
    auto observer = ScreenConfigurationObserver::make();
    observer->start();
    auto link = ScreenLink::make(mainId(), 24, [](const DisplayTimeStamp&) {});
    EXPECT_EQ(link->notificationDropCount(), 2);
    // Same frame, another rate: the observer sees no change of the screens, so the
    // link follows the rate on the next real change; here the frame changes too.
    source->setMonitors({{"main", rect(0, 0, 1920, 1080), 1.0, 120.0, true}});
    EXPECT_EQ(link->notificationDropCount(), 4);
    EXPECT_DOUBLE_EQ(link->actualNotificationRate(), 24);
}

TEST_F(LinkTest, UnknownDisplaysCannotHaveALink)
{
    installRate(60);
    try {
        ScreenLink::make(42, std::nullopt, [](const DisplayTimeStamp&) {});
        FAIL() << "made a link for no display";
    } catch (const platform::media::CVError& error) {
        EXPECT_EQ(error.kind(), platform::media::CVError::Kind::invalidDisplay);
    }
}

TEST_F(LinkTest, AThrowingHandlerInterruptsAfterSendingTheError)
{
    installRate(60);
    std::atomic<int> calls {0};
    // Declared before the link, so they outlive its clock thread.
    std::mutex mutex;
    std::vector<std::string> events;
    auto link = ScreenLink::make(mainId(), std::nullopt, [&](const DisplayTimeStamp&) {
        ++calls;
        throw std::runtime_error("tick failed");
    });
    auto record = [&](std::string event) {
        std::lock_guard guard(mutex);
        events.push_back(std::move(event));
    };
    link->reactiveError().observeValues([&](const std::exception_ptr& error) { record("error " + media::describeError(error)); });
    link->reactiveState()->signal().observeValues([&](ScreenLink::State state) { record(std::string("state ") + name(state)); });

    // The state is stored before the clock thread sends its signals: waiting for the
    // last of them also keeps the records alive until the thread is done with them.
    auto expectATickToInterrupt = [&] {
        ASSERT_TRUE(support::EventLoop::pumpUntil(
            [&] {
                std::lock_guard guard(mutex);
                return events.size() >= 3;
            }, std::chrono::seconds(60)));
        EXPECT_EQ(link->state(), ScreenLink::State::interrupted);
        std::lock_guard guard(mutex);
        EXPECT_EQ(events, (std::vector<std::string> {"state running", "error tick failed", "state interrupted"}));
        events.clear();
    };

    link->stop();
    EXPECT_TRUE(events.empty()) << "stop while idle sends nothing";
    link->start();
    link->start();
    expectATickToInterrupt();
    EXPECT_EQ(calls.load(), 1);

    link->stop();
    EXPECT_EQ(link->state(), ScreenLink::State::interrupted);
    {
        std::lock_guard guard(mutex);
        EXPECT_EQ(events, (std::vector<std::string> {"error badState(newState: idle, oldState: interrupted)"}));
        events.clear();
    }
    link->start();
    EXPECT_EQ(link->state(), ScreenLink::State::running);
    expectATickToInterrupt();
    link.reset();
}

TEST_F(LinkTest, ReleasingOrStoppingFromInsideATickNeitherHangsNorCrashes)
{
    installRate(60);
    std::shared_ptr<ScreenLink> link;
    std::atomic<bool> released {false};
    link = ScreenLink::make(mainId(), std::nullopt, [&](const DisplayTimeStamp&) {
        if (!released.exchange(true))
            link.reset();
    });
    auto keep = link;
    keep->start();
    keep.reset();
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return released.load(); }, std::chrono::seconds(60)));

    std::shared_ptr<ScreenLink> stopping;
    std::atomic<int> ticks {0};
    stopping = ScreenLink::make(mainId(), std::nullopt, [&](const DisplayTimeStamp&) {
        if (++ticks == 1)
            stopping->stop();
    });
    stopping->start();
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return stopping->state() == ScreenLink::State::idle; }, std::chrono::seconds(60)));
    EXPECT_EQ(ticks.load(), 1);
    stopping.reset();
}

TEST_F(LinkTest, TicksAtThePreferredRate)
{
    installRate(60);
    const std::int64_t period = std::int64_t(1e9 / 60);
    // At 60 Hz, 24 delivers every third tick, none every tick. A tick the clock
    // misses under load is skipped, which lengthens one interval by whole periods;
    // how many ticks a second arrive on a busy machine is the benchmark's figure.
    struct Run {
        std::optional<double> preferred;
        std::int64_t ticksApart;
    };
    for (const auto& run : {Run {24, 3}, Run {std::nullopt, 1}}) {
        std::mutex mutex;
        std::vector<std::int64_t> times;
        std::atomic<bool> done {false};
        auto link = ScreenLink::make(mainId(), run.preferred, [&](const DisplayTimeStamp& stamp) {
            std::lock_guard guard(mutex);
            if (times.size() >= 40)
                done = true;
            else
                times.push_back(stamp.hostTime);
        });
        link->start();
        ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return done.load(); }, std::chrono::minutes(2)));
        link->stop();
        std::lock_guard guard(mutex);
        std::map<std::int64_t, int> intervals;
        for (std::size_t i = 1; i < times.size(); ++i) {
            std::int64_t apart = times[i] - times[i - 1];
            std::int64_t periods = (apart + period / 2) / period;
            EXPECT_LE(std::abs(apart - periods * period), 1'000'000) << "deadlines lie whole periods apart";
            EXPECT_GE(periods, run.ticksApart);
            ++intervals[periods];
        }
        auto mostCommon = std::max_element(intervals.begin(), intervals.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
        ASSERT_NE(mostCommon, intervals.end());
        EXPECT_EQ(mostCommon->first, run.ticksApart);
    }
}

TEST_F(LinkTest, UnusableRatesAreRefusedWithAnError)
{
    installRate(60);
    const double refused[] = {0.0, -1.0, std::nan(""), 1e-9, 1e9, 0.5, 1000.5, HUGE_VAL, -HUGE_VAL};
    auto ignore = [](const DisplayTimeStamp&) {};
    for (double rate : refused) {
        try {
            ScreenLink::make(mainId(), rate, ignore);
            ADD_FAILURE() << rate << " made a link";
        } catch (const ScreenLink::Error& error) {
            EXPECT_EQ(error.kind(), ScreenLink::Error::Kind::badNotificationRate) << rate;
            EXPECT_EQ(error.description().rfind("badNotificationRate(rate: ", 0), 0u) << error.description();
        }
        auto link = ScreenLink::make(mainId(), 30, ignore);
        EXPECT_THROW(link->setPreferredNotificationRate(rate), ScreenLink::Error) << rate;
        EXPECT_EQ(link->preferredNotificationRate(), 30.0) << "a refused rate leaves the link as it was";
        EXPECT_EQ(link->notificationDropCount(), 1);
    }
    struct Accepted {
        double rate;
        double actual;
        std::int64_t drop;
    };
    const Accepted accepted[] = {{1, 1, 59}, {30, 30, 1}, {60, 60, 0}, {144, 60, 0}, {1000, 60, 0}};
    for (const auto& c : accepted) {
        auto link = ScreenLink::make(mainId(), c.rate, ignore);
        EXPECT_DOUBLE_EQ(link->actualNotificationRate(), c.actual) << c.rate;
        EXPECT_EQ(link->notificationDropCount(), c.drop) << c.rate;
        auto other = ScreenLink::make(mainId(), std::nullopt, ignore);
        other->setPreferredNotificationRate(c.rate);
        EXPECT_DOUBLE_EQ(other->actualNotificationRate(), c.actual) << c.rate;
    }
}

}}
