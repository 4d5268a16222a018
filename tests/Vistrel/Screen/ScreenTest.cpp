#include "Vistrel/FakeScreens.hpp"

#include "Vistrel/Extension/Extension.AppKit.hpp"
#include "Vistrel/Screen/Screen.hpp"

#include "Platform/Display/Screen.hpp"

namespace { namespace TAVRO_TEST_FILE {

using namespace vistrel;
using vistrel::test::FakeScreens;
using vistrel::test::rect;

class ScreenTest : public FakeScreens { };

TEST_F(ScreenTest, ConvertsBetweenGlobalAndLocal)
{
    installTwo();
    auto right = Screen::with(platform::display::screenIdForName("right"));
    ASSERT_TRUE(right);
    auto global = petrin::Rect::make(1540, 100, 200, 100);
    EXPECT_EQ(Screen::convertToLocal(right, global), petrin::Rect::make(100, 100, 200, 100));
    EXPECT_EQ(Screen::convertToLocal(right, global, true), petrin::Rect::make(100, 700, 200, 100));
    EXPECT_EQ(Screen::convertToGlobal(right, petrin::Rect::make(100, 100, 200, 100)), global);
    EXPECT_EQ(Screen::convertToGlobal(right, petrin::Rect::make(100, 700, 200, 100), true), global);
    EXPECT_EQ(Screen::bounds(right), petrin::Rect::make(0, 0, 1440, 900));
}

TEST_F(ScreenTest, LooksUpByIdAndPoint)
{
    installTwo();
    EXPECT_EQ(Screen::with(42), nullptr);
    EXPECT_EQ(Screen::id(Screen::containing(petrin::Point {1440, 0})), platform::display::screenIdForName("right"));
    EXPECT_EQ(Screen::id(Screen::containing(petrin::Point {1439.5, 899.5})), platform::display::screenIdForName("main"));
    EXPECT_EQ(Screen::containing(petrin::Point {2880, 0}), nullptr) << "maximum edges are outside";
    EXPECT_EQ(Screen::id(nullptr), 0);
}

TEST_F(ScreenTest, LargestOverlapWithTiesToThePointer)
{
    installTwo();
    auto main = Screen::with(platform::display::screenIdForName("main"));
    auto right = Screen::with(platform::display::screenIdForName("right"));
    auto half = petrin::Rect::make(1340, 100, 200, 100);
    source->setPointerLocation(platform::graphics::Point {100, 100});
    EXPECT_EQ(Screen::containing(half), main);
    source->setPointerLocation(platform::graphics::Point {2000, 100});
    EXPECT_EQ(Screen::containing(half), right);
    EXPECT_EQ(Screen::containing(petrin::Rect::make(1400, 100, 200, 100)), right) << "the larger overlap wins";
    EXPECT_EQ(Screen::containing(petrin::Rect::make(1440, 900, 100, 100)), nullptr) << "a touching edge is no overlap";
}

TEST_F(ScreenTest, ClosestNeedsAScreenLargeEnough)
{
    installTwo();
    EXPECT_EQ(Screen::id(Screen::closest(petrin::Rect::make(2000, 1000, 300, 300))),
        platform::display::screenIdForName("right"));
    EXPECT_EQ(Screen::closest(petrin::Rect::make(0, 0, 1500, 300)), nullptr);
}

TEST_F(ScreenTest, RefreshRateRoundsHalfAway)
{
    install({{"a", rect(0, 0, 100, 100), 1.0, 59.94, true}, {"b", rect(100, 0, 100, 100), 1.0, 0.0, false},
        {"c", rect(200, 0, 100, 100), 1.0, std::nullopt, false}});
    EXPECT_EQ(Screen::refreshRate(Screen::with(platform::display::screenIdForName("a"))), 60.0);
    EXPECT_EQ(Screen::refreshRate(Screen::with(platform::display::screenIdForName("b"))), 0.0);
    EXPECT_EQ(Screen::refreshRate(Screen::with(platform::display::screenIdForName("c"))), std::nullopt);
    EXPECT_FALSE(Workspace::isSystemPreferencesOpen());
    EXPECT_FALSE(Workspace::activateAuthWarnings());
}

}}
