#include "Vistrel/FakeScreens.hpp"

#include "Vistrel/Screen/Screen.Selection.Aspect.hpp"
#include "Vistrel/Screen/Screen.Selection.hpp"
#include "Vistrel/Screen/Screen.hpp"

#include "Platform/Display/WindowDescription.hpp"

#include <clocale>
#include <cmath>
#include <locale>

namespace { namespace TAVRO_TEST_FILE {

using namespace vistrel;
using vistrel::test::FakeScreens;
using vistrel::test::rect;
using Configuration = ScreenSelection::Configuration;

class SelectionTest : public FakeScreens {
protected:
    ScreenWindow window(petrin::Rect frame, std::optional<std::string> owner = "Editor")
    {
        ScreenWindow w;
        w.id = 7;
        w.frame = frame;
        w.owner = {1234, std::move(owner)};
        return w;
    }
};

TEST_F(SelectionTest, DescribesAnAreaExactly)
{
    install({{"main", rect(0, 0, 1440, 900), 2.0, 60.0, true}});
    auto selection = ScreenSelection::withFrame(petrin::Rect::make(100, 200, 300, 150), Screen::main());
    const std::string expected
        = "ScreenSelection(mode: area, frame: <x:100 y:700 w:300 h:150>, screen: <main, x:0 y:900 w:1440 h:900>, "
          "scale: 2.0, config: none)";
    EXPECT_EQ(selection.description(), expected);

    // Under a decimal-comma locale the text stays the same.
    std::locale previous;
    try {
        std::locale::global(std::locale("de_DE.UTF-8"));
    } catch (const std::runtime_error&) {
    }
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(selection.description(), expected);
    std::locale::global(previous);
    std::setlocale(LC_ALL, "C");
}

TEST_F(SelectionTest, DescribesWindowsIncompleteAreasAndNonMainScreens)
{
    installTwo(1.5);
    auto right = Screen::with(platform::display::screenIdForName("right"));
    auto selection = ScreenSelection::withWindow(window(petrin::Rect::make(1500, 100, 400, 300)), right,
        Configuration::shadow());
    EXPECT_EQ(selection.description(),
        "ScreenSelection(mode: window, owner: `Editor`, frame: <x:1450 y:850 w:500 h:400>, screen: <non-main, "
        "x:1440 y:900 w:1440 h:900>, scale: 1.5, config: shadow)");
    auto unnamed = ScreenSelection::withWindow(window(petrin::Rect::make(0, 0, 10, 10), std::nullopt), Screen::main());
    EXPECT_NE(unnamed.description().find("owner: nil,"), std::string::npos);

    auto incomplete = ScreenSelection::withFrame(petrin::Rect::make(1, 2, 3, 4), Screen::main());
    incomplete.setSize(std::nullopt);
    EXPECT_EQ(incomplete.mode(), ScreenSelection::Mode::area);
    EXPECT_FALSE(incomplete.frame().local());
    EXPECT_FALSE(incomplete.frame().global());
    EXPECT_NE(incomplete.description().find("frame: <nil>"), std::string::npos);
    EXPECT_TRUE(selection.configure(std::nullopt).description().ends_with("config: none)"));
}

TEST_F(SelectionTest, ShadowGrowsAWindowByFiftyPoints)
{
    installTwo();
    auto right = Screen::with(platform::display::screenIdForName("right"));
    auto w = window(petrin::Rect::make(1540, 100, 400, 300));
    for (auto configuration : {std::optional<Configuration>(), std::optional<Configuration>(Configuration {})})
        EXPECT_EQ(ScreenSelection::withWindow(w, right, configuration).frame().local(),
            petrin::Rect::make(100, 100, 400, 300));
    auto shadowed = ScreenSelection::withWindow(w, right, Configuration::shadow());
    EXPECT_EQ(shadowed.frame().local(), petrin::Rect::make(50, 50, 500, 400));
    EXPECT_EQ(shadowed.frame().global(), petrin::Rect::make(1490, 50, 500, 400));

    auto area = ScreenSelection::withGlobal(petrin::Rect::make(1540, 100, 200, 100), right);
    EXPECT_EQ(area.origin(), (petrin::Point {100, 100}));
    EXPECT_EQ(area.frame().global(), petrin::Rect::make(1540, 100, 200, 100));
    EXPECT_EQ(area.configure(Configuration::shadow()).frame().local(), area.frame().local());
}

TEST_F(SelectionTest, SettersKeepAreaAndWindowApart)
{
    installTwo();
    auto selection = ScreenSelection::withFrame(petrin::Rect::make(1, 2, 3, 4), Screen::main());
    auto w = window(petrin::Rect::make(0, 0, 10, 10));
    selection.setWindow(w);
    EXPECT_FALSE(selection.origin());
    EXPECT_FALSE(selection.size());
    EXPECT_EQ(selection.mode(), ScreenSelection::Mode::window);

    selection.setWindow(w);
    selection.setOrigin(std::nullopt);
    EXPECT_TRUE(selection.window()) << "an equal window or an absent origin clears nothing";
    selection.setOrigin(petrin::Point {5, 5});
    EXPECT_FALSE(selection.window());

    auto withWindow = ScreenSelection::withWindow(w, Screen::main());
    withWindow.setSize(petrin::Size {3, 3});
    EXPECT_FALSE(withWindow.window());

    auto area = ScreenSelection::withFrame(petrin::Rect::make(1, 2, 3, 4), Screen::main());
    area.setWindow(std::nullopt);
    EXPECT_EQ(area.origin(), (petrin::Point {1, 2})) << "clearing the window leaves the area";
}

TEST_F(SelectionTest, EqualityIgnoresConfigurationAndComparesScreens)
{
    installTwo();
    auto main = Screen::main();
    auto right = Screen::with(platform::display::screenIdForName("right"));
    auto a = ScreenSelection::withFrame(petrin::Rect::make(1, 2, 3, 4), main);
    EXPECT_EQ(a, a.configure(Configuration::shadow()));
    EXPECT_NE(a, ScreenSelection::withFrame(petrin::Rect::make(1, 2, 3, 4), right));
    auto nan = ScreenSelection::withFrame(petrin::Rect::make(std::nan(""), 2, 3, 4), main);
    EXPECT_NE(nan, nan);

    // Same id, another frame: the screen moved between the two looks.
    auto before = ScreenSelection::withFrame(petrin::Rect::make(1, 2, 3, 4), main);
    auto otherSource = platform::display::FakeScreenSource::make({{"main", rect(0, 0, 800, 600), 1.0, 60.0, true}});
    auto moved = ScreenSelection::withFrame(petrin::Rect::make(1, 2, 3, 4), otherSource->mainScreen());
    EXPECT_EQ(Screen::id(main), Screen::id(otherSource->mainScreen()));
    EXPECT_NE(before, moved);

    EXPECT_EQ(ScreenSelectionAspect::fixed, ScreenSelectionAspect::fixed);
    EXPECT_NE(ScreenSelection::Mode::area, ScreenSelection::Mode::window);
}

TEST_F(SelectionTest, WindowEntriesFromDescriptions)
{
    install({{"main", rect(0, 0, 1440, 900), 1.0, 60.0, true}});
    platform::display::WindowDescription d;
    d.bounds = rect(0, 0, 100, 50);
    d.layer = 0;
    d.ownerPid = 5;
    auto top = ScreenWindow::make(d);
    EXPECT_EQ(top.frame, petrin::Rect::make(0, 850, 100, 50));
    d.bounds = rect(10, 850, 20, 50);
    EXPECT_EQ(ScreenWindow::make(d).frame, petrin::Rect::make(10, 0, 20, 50));
    EXPECT_EQ(top.display(), platform::display::screenIdForName("main"));

    auto named = d;
    named.name = "";
    EXPECT_NE(ScreenWindow::make(d), ScreenWindow::make(named)) << "an absent name is not an empty one";
    auto onScreen = d;
    onScreen.isOnScreen = false;
    EXPECT_NE(ScreenWindow::make(d), ScreenWindow::make(onScreen));
    auto odd = d;
    odd.backing = 77;
    odd.sharing = 9;
    EXPECT_EQ(ScreenWindow::make(odd).backing, 77u);
    EXPECT_EQ(ScreenWindow::make(odd).sharing, 9u);
    auto heavier = d;
    heavier.memoryUsage = 1;
    EXPECT_NE(ScreenWindow::make(d), ScreenWindow::make(heavier));
    d.bounds = rect(5000, 0, 10, 10);
    EXPECT_EQ(ScreenWindow::make(d).display(), std::nullopt);
}

}}
