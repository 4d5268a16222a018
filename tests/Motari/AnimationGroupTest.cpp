#include "Motari/Animation/AnimationGroup.hpp"

#include "Support/WidgetApplication.hpp"

#include "Support/OutputCapture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using motari::Animation;
using motari::AnimationGroup;
using State = Animation::State;

std::vector<std::shared_ptr<Animation>> members(int count)
{
    std::vector<std::shared_ptr<Animation>> list;
    for (int i = 0; i < count; ++i)
        list.push_back(Animation::make());
    return list;
}

class AnimationGroupTest : public support::WidgetTest {
protected:
    void TearDown() override
    {
        for (auto const& animation : started)
            animation->cancel();
    }
    std::vector<std::shared_ptr<Animation>> started;
};

TEST_F(AnimationGroupTest, Measures)
{
    struct Case {
        const char* name;
        int count;
        std::optional<AnimationGroup::Synchronisation> synchronization;
        double expected;
    };
    Case const cases[] = {
        {"empty", 0, AnimationGroup::Crossfade {0.15, 0.1125}, 0},
        {"crossfade", 3, AnimationGroup::Crossfade {0.15, 0.1125}, 0.45 - 0.1125 * 2},
        {"overlap beyond duration", 3, AnimationGroup::Crossfade {0.1, 0.3}, 0.1},
        {"negative overlap", 2, AnimationGroup::Crossfade {0.1, -0.05}, 0.25},
        {"forced without duration", 2, AnimationGroup::Forced {}, 0.25},
    };
    for (Case const& c : cases) {
        auto const group = AnimationGroup::make(members(c.count));
        if (c.synchronization)
            group->synchronize(*c.synchronization);
        EXPECT_NEAR(group->measure(), c.expected, 1e-12) << c.name;
        EXPECT_NEAR(group->duration(), c.expected, 1e-12) << c.name;
    }
}

TEST_F(AnimationGroupTest, UnsynchronisedMembersKeepTheirTiming)
{
    auto const first = Animation::make();
    first->delay(0.2).duration(0.3);
    auto const second = Animation::make();
    second->duration(0.25);
    auto const group = AnimationGroup::make({first, second});
    group->duration(1);
    EXPECT_DOUBLE_EQ(group->measure(), 0.5);
    EXPECT_DOUBLE_EQ(group->duration(), 0.5) << "the configured duration counts only when forced";
}

TEST_F(AnimationGroupTest, CrossfadeLocksStaggeredDelays)
{
    struct Case {
        double duration;
        double overlap;
        std::vector<double> delays;
    };
    Case const cases[] = {
        {0.15, 0.1125, {0, 0.0375, 0.075}},
        {0.1, 0.3, {0, -0.2, -0.4}},
        {0.1, -0.05, {0, 0.15}},
    };
    for (Case const& c : cases) {
        auto const list = members(static_cast<int>(c.delays.size()));
        auto const group = AnimationGroup::make(list);
        group->crossfade(c.duration, c.overlap).start();
        started.push_back(group);
        for (std::size_t i = 0; i < list.size(); ++i) {
            started.push_back(list[i]);
            EXPECT_NEAR(*list[i]->timing().locked().delay, c.delays[i], 1e-12);
            EXPECT_EQ(list[i]->timing().locked().duration, c.duration);
            EXPECT_EQ(list[i]->state(), c.delays[i] == 0 ? State::running : State::scheduled);
        }
    }
}

TEST_F(AnimationGroupTest, ForcedRunsEveryMemberAtOnceForTheGroupDuration)
{
    auto const list = members(2);
    list[1]->timing().lockDuration(0.9);
    auto const group = AnimationGroup::make(list);
    group->duration(0.4).synchronize(AnimationGroup::Forced {});
    EXPECT_DOUBLE_EQ(group->measure(), 0.4);
    group->start();
    started = {group, list[0], list[1]};
    EXPECT_EQ(list[0]->timing().locked().delay, 0);
    EXPECT_EQ(list[0]->timing().locked().duration, 0.4);
    EXPECT_EQ(list[1]->timing().locked().duration, 0.9) << "a duration locked before wins";
    EXPECT_EQ(list[0]->state(), State::running);
}

TEST_F(AnimationGroupTest, FinishesWhenEveryMemberFinished)
{
    auto const list = members(2);
    auto const group = AnimationGroup::make(list);
    int stops = 0;
    group->didStop([&stops] { ++stops; }).start();
    started = {group, list[0], list[1]};
    list[0]->setState(State::finished);
    EXPECT_EQ(group->state(), State::running);
    list[1]->setState(State::finished);
    EXPECT_EQ(group->state(), State::finished);
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(list[0]->observers().empty()) << "the group's observers are gone";
}

TEST_F(AnimationGroupTest, ACancelledMemberCancelsTheGroupAndTheOthersRunOn)
{
    auto const list = members(2);
    auto const group = AnimationGroup::make(list);
    group->start();
    started = {group, list[0], list[1]};
    list[0]->cancel();
    EXPECT_EQ(group->state(), State::cancelled);
    EXPECT_EQ(list[1]->state(), State::running);
    EXPECT_TRUE(list[1]->observers().empty()) << "no longer observed";
}

TEST_F(AnimationGroupTest, CancellingTheGroupLeavesMembersRunning)
{
    auto const list = members(1);
    auto const group = AnimationGroup::make(list);
    group->start();
    started = {list[0]};
    group->cancel();
    EXPECT_EQ(list[0]->state(), State::running);
}

TEST_F(AnimationGroupTest, AnEmptyGroupRunsUntilCancelled)
{
    auto const group = AnimationGroup::make();
    group->start();
    EXPECT_EQ(group->state(), State::running);
    EXPECT_FALSE(support::EventLoop::pumpUntil([&] { return group->state() != State::running; }, 30ms));
    group->cancel();
    EXPECT_EQ(group->state(), State::cancelled);
}

TEST_F(AnimationGroupTest, MembersChangeOnlyWhileReady)
{
    auto const first = Animation::make();
    auto const group = AnimationGroup::make({first, first});
    EXPECT_EQ(group->animations().size(), 1u) << "no member twice";
    group->remove(Animation::make());
    EXPECT_EQ(group->animations().size(), 1u);
    group->start();
    started = {group, first};
    support::OutputCapture capture;
    group->add(Animation::make()).remove(first).unsynchronize();
    EXPECT_EQ(capture.finish(),
        "Animation cannot be modified after it has been started.\n"
        "Animation cannot be modified after it has been started.\n"
        "Animation cannot be modified after it has been started.\n");
    EXPECT_EQ(group->animations(), (std::vector<std::shared_ptr<Animation>> {first}));
}

TEST_F(AnimationGroupTest, BlockForTheLastMember)
{
    auto const group = AnimationGroup::make();
    int calls = 0;
    *group + std::function<void(AnimationGroup&)>([&calls](AnimationGroup&) { ++calls; });
    EXPECT_EQ(calls, 0) << "no members";
    group->add(AnimationGroup::make());
    *group + std::function<void(AnimationGroup&)>([&calls](AnimationGroup&) { ++calls; });
    EXPECT_EQ(calls, 1);
    group->add(Animation::make());
    group->withLast<AnimationGroup>([&calls](AnimationGroup&) { ++calls; });
    EXPECT_EQ(calls, 1) << "the last member is no group";
}

}}
