#include "Platform/Display/Coordinates.hpp"
#include "Platform/Display/Screen.hpp"
#include "Support/EventLoop.hpp"
#include "Support/Xvfb.hpp"
#include "Support/XvfbInput.hpp"

#include <gtest/gtest.h>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::display;
using platform::graphics::Point;
using platform::graphics::Rect;

class ScreenSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::Xvfb::ensure();
        ScreenSource::setCurrent(nullptr);
    }
};

TEST_F(ScreenSourceTest, XvfbHasOnePrimaryScreenWithoutARefreshRate)
{
    auto source = ScreenSource::current();
    auto screens = source->screens();
    ASSERT_EQ(screens.size(), 1u);
    auto screen = screens.front();
    EXPECT_TRUE(screen->isPrimary());
    EXPECT_EQ(source->mainScreen(), screen);
    EXPECT_EQ(screen->frame(), Rect::make(0, 0, 1280, 800));
    EXPECT_EQ(screen->refreshRate(), 0.0);
    EXPECT_EQ(screen->backingScaleFactor(), 1.0);
    EXPECT_NE(screen->id(), 0u);
    EXPECT_EQ(screen->id(), screenIdForName(screen->name()));
    EXPECT_EQ(Coordinates::mainScreenHeight(), 800);
}

TEST_F(ScreenSourceTest, PointerLocationIsGlobal)
{
    support::XvfbInput input;
    input.movePointer(100, 100);
    EXPECT_EQ(Coordinates::pointerLocation(), (Point {100, 700}));
    EXPECT_EQ(Coordinates::globalToRoot(Point {100, 700}), (Point {100, 100}));
    EXPECT_EQ(Coordinates::rootToGlobal(Rect::make(100, 100, 200, 100)), Rect::make(100, 600, 200, 100));
    EXPECT_EQ(Coordinates::globalToRoot(Rect::make(100, 600, 200, 100)), Rect::make(100, 100, 200, 100));
}

TEST(ScreenIdentity, NamesHashToStableNonZeroIds)
{
    EXPECT_EQ(screenIdForName(""), 2166136261u);
    EXPECT_EQ(screenIdForName("a"), 0xe40c292cu);
    EXPECT_NE(screenIdForName("DP-1"), screenIdForName("DP-2"));
}

TEST(FakeScreens, FramesChangeInPlace)
{
    auto source = FakeScreenSource::make({{"a", Rect::make(0, 0, 100, 100), 1.0, 60.0, true}});
    auto screen = source->mainScreen();
    source->setMonitors({{"a", Rect::make(0, 0, 200, 100), 1.0, 60.0, true}}, false);
    EXPECT_EQ(source->mainScreen(), screen);
    EXPECT_EQ(screen->frame(), Rect::make(0, 0, 200, 100));
}

TEST(FakeScreens, TheSharedListIsReplacedOnlyByAChangeOfTheScreens)
{
    auto source = FakeScreenSource::make({{"a", Rect::make(0, 0, 100, 100), 1.0, 60.0, true}});
    auto list = source->screenList();
    EXPECT_EQ(source->screenList(), list) << "reading it again shares the same list";
    EXPECT_EQ(source->screens(), *list);
    source->setMonitors({{"a", Rect::make(0, 0, 100, 100), 1.0, 60.0, true},
                            {"b", Rect::make(100, 0, 100, 100), 1.0, 60.0, false}},
        false);
    auto grown = source->screenList();
    ASSERT_EQ(grown->size(), 2u);
    EXPECT_EQ(grown->front(), list->front());
    // Whoever still holds the old list keeps it whole.
    EXPECT_EQ(list->size(), 1u);
}

}}
