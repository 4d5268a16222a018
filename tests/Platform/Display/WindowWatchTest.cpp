#include "Platform/Display/WindowList.hpp"
#include "Platform/Display/WindowWatch.hpp"
#include "Platform/Display/helper/WindowHelperClient.hpp"
#include "Support/EventLoop.hpp"
#include "Support/Xvfb.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::display;
using namespace std::chrono_literals;

class WindowWatchTest : public ::testing::Test {
protected:
    void SetUp() override { support::Xvfb::ensure(true); }

    // Waits for the notifications of what happened so far, then forgets them.
    static void settle(WindowWatch& watch, WindowWatch& other, support::WindowHelper& helper, WindowId otherId)
    {
        helper.command("move " + std::to_string(otherId) + " 700 500");
        ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return other.takeChange(); }, 60s));
        (void)watch.takeChange();
    }
};

TEST_F(WindowWatchTest, OnlyChangesOfItsOwnWindowAreNotified)
{
    support::WindowHelper helper;
    auto watched = helper.window("Watched", 100, 100, 200, 150, "00ff00ff", 24, "override");
    auto neighbour = helper.window("Neighbour", 400, 100, 100, 100, "ff0000ff", 24, "override");
    auto watch = WindowWatch::make(watched);
    auto other = WindowWatch::make(neighbour);
    ASSERT_TRUE(watch && other);
    EXPECT_EQ(watch->window(), watched);
    EXPECT_TRUE(watch->takeChange()) << "a first look is always due";
    settle(*watch, *other, helper, neighbour);

    // The neighbour moving again, after anything of the watched window had arrived.
    helper.command("move " + std::to_string(neighbour) + " 720 520");
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return other->takeChange(); }, 60s));
    EXPECT_FALSE(watch->takeChange()) << "a still window raises nothing";

    helper.command("move " + std::to_string(watched) + " 150 130");
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return watch->takeChange(); }, 60s)) << "move";
    EXPECT_FALSE(watch->takeChange()) << "a change is told once";

    helper.command("destroy " + std::to_string(watched));
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return watch->takeChange(); }, 60s)) << "destroy";
}

// A managed window is moved by its manager, inside the frame it drew.
TEST_F(WindowWatchTest, AManagedWindowMovedByItsManagerIsNotified)
{
    support::WindowHelper helper;
    auto client = helper.window("Managed", 100, 100, 200, 150, "00ff00ff", 24, "normal");
    // A manager still starting under load can take a while to frame it.
    ASSERT_TRUE(support::EventLoop::pumpUntil(
        [&] {
            auto described = WindowList::descriptionsOf({client});
            return !described.empty() && described.front().isOnScreen;
        },
        30s));
    auto watch = WindowWatch::make(client);
    ASSERT_TRUE(watch);
    auto before = WindowList::boundsOf(client);
    ASSERT_TRUE(before);
    (void)watch->takeChange();

    ASSERT_EQ(support::runProgram({"xdotool", "windowmove", std::to_string(client), "300", "250"}), 0);
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return watch->takeChange(); }, 60s));
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] {
        auto after = WindowList::boundsOf(client);
        return after && !(*after == *before);
    }, 60s));
}

TEST_F(WindowWatchTest, BoundsAloneAreTheDescriptionsBounds)
{
    support::WindowHelper helper;
    auto id = helper.window("Bounds", 120, 80, 210, 160, "00ff00ff", 24, "override");
    auto described = WindowList::descriptionsOf({id});
    ASSERT_EQ(described.size(), 1u);
    auto bounds = WindowList::boundsOf(id);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(*bounds, described.front().bounds);
    helper.command("destroy " + std::to_string(id));
    EXPECT_FALSE(WindowList::boundsOf(id)) << "a closed window has none";
}

}}
