#include "Vistrel/FakeScreens.hpp"

#include "Vistrel/Screen/Screen.hpp"
#include "Vistrel/Utility/Utility.Screen.hpp"

#include "Platform/Display/Screen.hpp"

namespace { namespace TAVRO_TEST_FILE {

using namespace vistrel;
using vistrel::test::FakeScreens;
using vistrel::test::rect;

class ScreenUtilityTest : public FakeScreens { };

TEST_F(ScreenUtilityTest, NormalizeReflectsAboutTheMainScreenHeight)
{
    installTwo();
    auto r = petrin::Rect::make(10, 20, 100, 50);
    EXPECT_EQ(ScreenUtility::normalize(r), petrin::Rect::make(10, 830, 100, 50));
    EXPECT_EQ(ScreenUtility::normalize(ScreenUtility::normalize(r)), r);
    EXPECT_EQ(ScreenUtility::normalize(petrin::Point {10, 20}), (petrin::Point {10, 880}));
}

TEST_F(ScreenUtilityTest, DisplayLookups)
{
    installTwo();
    auto main = platform::display::screenIdForName("main");
    auto right = platform::display::screenIdForName("right");
    struct Case {
        const char* what;
        petrin::Rect rect;
        std::optional<DisplayId> expected;
    };
    const Case cases[] = {
        {"inside the second", petrin::Rect::make(1500, 10, 100, 100), right},
        {"over both: the first hit, which holds neither", petrin::Rect::make(1400, 10, 100, 100), main},
        {"zero width on the shared edge: the inclusive walk", petrin::Rect::make(1440, 10, 0, 100), main},
        {"zero width on the far edge", petrin::Rect::make(2880, 10, 0, 100), right},
        {"outside every display", petrin::Rect::make(5000, 10, 10, 10), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenUtility::display(c.rect), c.expected) << c.what;

    EXPECT_EQ(ScreenUtility::display(petrin::Point {1440, 0}), right);
    EXPECT_EQ(ScreenUtility::display(petrin::Point {2880, 900}), right) << "the far corner only by the inclusive walk";
    EXPECT_EQ(ScreenUtility::display(petrin::Point {2881, 0}), std::nullopt);
    EXPECT_EQ(ScreenUtility::screen(petrin::Point {1500, 100}), Screen::with(right));
    EXPECT_EQ(ScreenUtility::screen(petrin::Point {-10, 100}), nullptr);
    EXPECT_EQ(ScreenUtility::factor(right), 1.0);
}

TEST_F(ScreenUtilityTest, FactorFollowsTheScreenScale)
{
    installTwo(2.0);
    EXPECT_EQ(ScreenUtility::factor(platform::display::screenIdForName("main")), 2.0);
    EXPECT_EQ(ScreenUtility::factor(12345), 1.0);
}

}}
