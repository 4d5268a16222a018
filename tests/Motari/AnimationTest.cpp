#include "Motari/Animation/Animation.hpp"

#include "Support/WidgetApplication.hpp"

#include "Support/OutputCapture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using motari::Animation;
using State = Animation::State;
using Event = Animation::Event;

// Records its hooks and every event in one list.
class Recording : public Animation {
public:
    static std::shared_ptr<Recording> make()
    {
        auto animation = std::shared_ptr<Recording>(new Recording());
        animation->observe(Event::willStart | Event::willStop | Event::didStart | Event::didStop,
            [raw = animation.get()](Event event, Animation&) { raw->log.push_back("event " + name(event)); });
        return animation;
    }

    static std::string name(Event event)
    {
        if (event == Event::willStart)
            return "willStart";
        if (event == Event::willStop)
            return "willStop";
        if (event == Event::didStart)
            return "didStart";
        return "didStop";
    }

    std::vector<std::string> log;
    int schedules = 0;

protected:
    void update(State from, State to) override
    {
        log.push_back("update " + std::to_string(static_cast<int>(from)) + "->" + std::to_string(static_cast<int>(to)));
    }
    void willStart() override { log.push_back("hook willStart"); }
    void willStop() override { log.push_back("hook willStop"); }
    void didStart() override { log.push_back("hook didStart"); }
    void didStop() override { log.push_back("hook didStop"); }
    void schedule() override
    {
        ++schedules;
        Animation::schedule();
    }
};

class AnimationTest : public support::WidgetTest { };

TEST_F(AnimationTest, ANewAnimation)
{
    auto const animation = Animation::make();
    EXPECT_EQ(animation->state(), State::ready);
    EXPECT_EQ(animation->delay(), 0);
    EXPECT_EQ(animation->duration(), 0.25);
    EXPECT_TRUE(animation->isAutoretained());
    EXPECT_FALSE(animation->easing());
    EXPECT_EQ(Animation::defaultInstance().easing, motari::TimingFunction::easeOut());
    EXPECT_TRUE(std::regex_match(animation->description(), std::regex("<Animation: 0x[0-9a-f]+>")))
        << animation->description();
}

TEST_F(AnimationTest, StateChangesRunHooksAndEventsInOrder)
{
    struct Case {
        const char* name;
        std::function<void(Recording&)> act;
        State end;
        std::vector<std::string> log;
    };
    std::vector<Case> const cases = {
        {"start without delay", [](Recording& a) { a.start(); }, State::running,
            {"hook willStart", "event willStart", "update 0->2", "hook didStart", "event didStart"}},
        {"start with a delay", [](Recording& a) { a.start(0.5); }, State::scheduled, {"update 0->1"}},
        {"start then cancel",
            [](Recording& a) {
                a.start();
                a.log.clear();
                a.cancel();
            },
            State::cancelled, {"hook willStop", "event willStop", "update 2->3", "hook didStop", "event didStop"}},
        {"cancel while scheduled",
            [](Recording& a) {
                a.start(10);
                a.log.clear();
                a.cancel();
            },
            State::cancelled, {"hook willStop", "event willStop", "update 1->3", "hook didStop", "event didStop"}},
        {"cancel while ready", [](Recording& a) { a.cancel(); }, State::ready, {}},
        {"finish directly",
            [](Recording& a) {
                a.start();
                a.log.clear();
                a.setState(State::finished);
            },
            State::finished, {"hook willStop", "event willStop", "update 2->4", "hook didStop", "event didStop"}},
        {"same state twice",
            [](Recording& a) {
                a.start();
                a.log.clear();
                a.setState(State::running);
            },
            State::running, {}},
        {"start after a stop",
            [](Recording& a) {
                a.start();
                a.cancel();
                a.log.clear();
                a.start();
                a.cancel();
            },
            State::cancelled, {}},
    };
    for (Case const& c : cases) {
        auto const animation = Recording::make();
        c.act(*animation);
        EXPECT_EQ(animation->state(), c.end) << c.name;
        EXPECT_EQ(animation->log, c.log) << c.name;
        animation->cancel();
    }
}

TEST_F(AnimationTest, StartingWithoutDelayCreatesNoTimer)
{
    auto const animation = Recording::make();
    animation->start();
    EXPECT_EQ(animation->schedules, 0);
    animation->cancel();
}

TEST_F(AnimationTest, ADelayedStartRunsOnTheTimer)
{
    auto const animation = Recording::make();
    auto const started = std::chrono::steady_clock::now();
    animation->delay(0.05).start();
    EXPECT_EQ(animation->state(), State::scheduled);
    EXPECT_EQ(animation->schedules, 1);
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return animation->state() == State::running; }, 60s));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 45ms);
    EXPECT_EQ(animation->timing().locked().delay, 0.05);
    animation->cancel();
}

TEST_F(AnimationTest, AStartDelayReplacesTheConfiguredOne)
{
    auto const animation = Animation::make();
    animation->delay(0.5).start(0.3);
    EXPECT_EQ(animation->timing().delay, 0.3);
    EXPECT_EQ(animation->delay(), 0.3);
    animation->cancel();
}

TEST_F(AnimationTest, NegativeAndNaNDelaysScheduleATimerThatFiresAtOnce)
{
    for (double const delay : {-1.0, std::nan("")}) {
        auto const animation = Animation::make();
        animation->start(delay);
        EXPECT_EQ(animation->state(), State::scheduled) << delay;
        EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return animation->state() == State::running; }, 60s)) << delay;
        animation->cancel();
    }
}

TEST_F(AnimationTest, ACancelledScheduledAnimationNeverStarts)
{
    auto const animation = Recording::make();
    animation->start(0.01);
    animation->cancel();
    animation->log.clear();
    EXPECT_FALSE(support::EventLoop::pumpUntil([&] { return !animation->log.empty(); }, 60ms));
    EXPECT_EQ(animation->state(), State::cancelled);
}

TEST_F(AnimationTest, ConfiguringAfterTheStartIsIgnoredAndLogged)
{
    auto const animation = Animation::make();
    animation->duration(0.5).start();
    support::OutputCapture capture;
    animation->duration(1).delay(2);
    std::string const log = capture.finish();
    EXPECT_EQ(animation->duration(), 0.5);
    EXPECT_EQ(animation->delay(), 0);
    EXPECT_EQ(log,
        "Animation cannot be modified after it has been started.\n"
        "Animation cannot be modified after it has been started.\n");
    animation->cancel();
}

TEST_F(AnimationTest, LockedTimingWins)
{
    auto const animation = Animation::make();
    EXPECT_EQ(animation->timing().lockDuration(2), 2);
    animation->duration(1);
    EXPECT_EQ(animation->timing().duration, 1);
    EXPECT_EQ(animation->duration(), 2);
    EXPECT_EQ(animation->timing().lockDuration(3), 2);
    EXPECT_EQ(animation->timing().lockDelay(0.1), 0.1);
    EXPECT_EQ(animation->delay(), 0.1);
}

TEST_F(AnimationTest, ObserversSeeOnlyTheirEvents)
{
    auto const animation = Animation::make();
    std::vector<Event> both;
    int willStartCalls = 0;
    animation->on(Event::didStart | Event::didStop, [&both](Event event) { both.push_back(event); });
    auto const willStart = animation->observe(Event::willStart, [&willStartCalls] { ++willStartCalls; });
    animation->start(1);
    animation->cancel();
    EXPECT_EQ(both, (std::vector<Event> {Event::didStop}));
    EXPECT_EQ(willStartCalls, 0) << "a cancel of a scheduled animation never starts it";

    auto const second = Animation::make();
    second->on(Event::didStart | Event::didStop, [&both](Event event) { both.push_back(event); });
    both.clear();
    second->start();
    second->cancel();
    EXPECT_EQ(both, (std::vector<Event> {Event::didStart, Event::didStop}));
}

TEST_F(AnimationTest, ObserversAddedOrRemovedDuringANotificationCountFromTheNext)
{
    auto const animation = Animation::make();
    int added = 0;
    std::shared_ptr<Animation::Observer> removable;
    int removedCalls = 0;
    animation->observe(Event::didStart | Event::didStop, [&](Event, Animation& a) {
        a.observe(Event::didStart | Event::didStop, [&added] { ++added; });
        a.unobserve(removable);
    });
    removable = animation->observe(Event::didStart, [&removedCalls] { ++removedCalls; });
    animation->start();
    EXPECT_EQ(added, 0);
    EXPECT_EQ(removedCalls, 1) << "still called in the notification that removed it";
    animation->cancel();
    EXPECT_EQ(added, 1);
    animation->unobserve(removable); // not registered any more: nothing
}

TEST_F(AnimationTest, EventSets)
{
    Event const both = Event::willStart | Event::didStop;
    EXPECT_EQ(both.rawValue, 9);
    EXPECT_TRUE(both.contains(Event::didStop));
    EXPECT_FALSE(both.contains(Event::didStart));
    EXPECT_FALSE(Event::didStop.contains(both));
    EXPECT_EQ(both - Event::willStart, Event::didStop);
    EXPECT_EQ(both & Event::didStop, Event::didStop);
}

TEST_F(AnimationTest, AStartedAnimationKeepsItselfAliveUntilItStops)
{
    std::weak_ptr<Animation> weak;
    int stops = 0;
    {
        auto animation = Animation::make();
        animation->didStop([&stops] { ++stops; }).start(0.01);
        weak = animation;
    }
    ASSERT_FALSE(weak.expired());
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return weak.lock()->state() == State::running; }, 60s));
    weak.lock()->cancel();
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(weak.expired());

    {
        auto animation = Animation::make();
        animation->setAutoretained(false);
        animation->start();
        weak = animation;
    }
    EXPECT_TRUE(weak.expired());
}

TEST_F(AnimationTest, ChangedDefaultsAffectLaterReadings)
{
    auto const animation = Animation::make();
    Animation::Default const saved = Animation::defaultInstance();
    Animation::defaultInstance().duration = 1.5;
    EXPECT_EQ(animation->duration(), 1.5);
    Animation::defaultInstance() = saved;
    EXPECT_EQ(animation->duration(), 0.25);
}

TEST(TimingFunction, PresetsFollowTheirCurves)
{
    using motari::TimingFunction;
    for (TimingFunction const f : {TimingFunction::linear(), TimingFunction::easeIn(), TimingFunction::easeOut(),
             TimingFunction::easeInEaseOut(), TimingFunction::defaultInstance()}) {
        EXPECT_EQ(f.value(0), 0);
        EXPECT_EQ(f.value(1), 1);
        EXPECT_EQ(f.value(-1), 0);
        EXPECT_EQ(f.value(2), 1);
        double previous = 0;
        for (int i = 1; i <= 100; ++i) {
            double const v = f.value(i / 100.0);
            EXPECT_GE(v, previous - 1e-12);
            previous = v;
        }
    }
    EXPECT_NEAR(TimingFunction::linear().value(0.3), 0.3, 1e-9);
    EXPECT_NEAR(TimingFunction::easeInEaseOut().value(0.5), 0.5, 1e-9);
    EXPECT_LT(TimingFunction::easeIn().value(0.5), 0.5);
    EXPECT_GT(TimingFunction::easeOut().value(0.5), 0.5);
    // Ease-out (0, 0, 0.58, 1) at curve parameter 0.5: x = 0.3425, y = 0.5.
    EXPECT_NEAR(TimingFunction::easeOut().value(0.3425), 0.5, 1e-6);
}

}}
