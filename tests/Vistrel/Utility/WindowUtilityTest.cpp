#include "Vistrel/Utility/Utility.Window.hpp"

#include "Platform/Display/OwnWindows.hpp"
#include "Platform/Display/Screen.hpp"
#include "Platform/Display/WindowList.hpp"
#include "Platform/Display/helper/WindowHelperClient.hpp"
#include "Support/EventLoop.hpp"
#include "Support/Xvfb.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace { namespace TAVRO_TEST_FILE {

using namespace vistrel;
using platform::display::OwnWindows;
namespace WindowLevel = platform::display::WindowLevel;
using platform::display::WindowList;

class WindowUtilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::Xvfb::ensure(true);
        platform::display::ScreenSource::setCurrent(nullptr);
    }

    static bool listed(WindowId id)
    {
        return support::EventLoop::pumpUntil(
            [&] {
                auto order = WindowList::stackingOrder();
                auto described = WindowList::descriptionsOf({id});
                return std::find(order.begin(), order.end(), id) != order.end() && !described.empty()
                    && described.front().isOnScreen == true;
            },
            // A window manager that is still starting under load can take a while.
            std::chrono::seconds(30));
    }

    // A root point in global coordinates (the Xvfb screen is 800 high).
    static petrin::Point global(double x, double y) { return {x, 800 - y}; }

    static std::optional<std::string> nameAt(double x, double y)
    {
        auto found = ScreenWindowUtility::topmostWindow(global(x, y));
        return found ? found->name : std::nullopt;
    }
};

TEST_F(WindowUtilityTest, TopmostWindowTakesTheFrontPainter)
{
    support::WindowHelper helper;
    // Unmanaged: a window manager still starting under load may never take windows
    // mapped meanwhile.
    auto back = helper.window("Back", 100, 100, 300, 200, "ff0000ff", 24, "override");
    auto front = helper.window("Front", 250, 150, 300, 200, "ff0000ff", 24, "override");
    auto third = helper.window("Third", 700, 500, 100, 100, "ff0000ff", 24, "override");
    ASSERT_TRUE(listed(back) && listed(front) && listed(third));

    auto listedNames = ScreenWindowUtility::windows(std::nullopt, helper.pid());
    std::vector<std::string> names;
    for (const auto& w : listedNames)
        names.push_back(w.name.value_or("?"));
    EXPECT_EQ(names, (std::vector<std::string> {"Third", "Front", "Back"}));
    EXPECT_TRUE(ScreenWindowUtility::windows(std::nullopt, helper.pid(), std::int64_t(WindowLevel::dock)).empty());
    EXPECT_EQ(ScreenWindowUtility::windows(std::nullopt, helper.pid(), std::int64_t(WindowLevel::popUpMenu)).size(), 3u);

    EXPECT_EQ(nameAt(300, 200), "Front") << "at the overlap";
    EXPECT_EQ(nameAt(150, 150), "Back") << "where only the back one lies";
    EXPECT_EQ(nameAt(1000, 700), std::nullopt);

    auto description = WindowList::descriptionsOf({third}).front();
    auto right = description.bounds.origin.x + description.bounds.size.width;
    auto bottom = description.bounds.origin.y + description.bounds.size.height;
    EXPECT_EQ(nameAt(right - 1, bottom - 1), "Third");
    EXPECT_EQ(nameAt(right, bottom - 1), std::nullopt) << "the right edge is outside";
    EXPECT_EQ(nameAt(right - 1, bottom), std::nullopt) << "the bottom edge is outside";

    // A window of ours above both is passed over.
    auto ours = helper.window("Ours", 200, 120, 400, 300, "ff0000ff", 24, "override");
    ASSERT_TRUE(listed(ours));
    OwnWindows::add(ours);
    EXPECT_EQ(nameAt(300, 200), "Front");
    EXPECT_EQ(ScreenWindowUtility::topmostWindow(std::vector<WindowId> {back, ours}), ours);
    EXPECT_EQ(ScreenWindowUtility::topmostWindow(std::vector<WindowId> {back, front}), std::nullopt);
    OwnWindows::remove(ours);
    EXPECT_EQ(nameAt(300, 200), "Ours");
}

TEST_F(WindowUtilityTest, TransparentDockAndDesktopWindowsArePassedOver)
{
    support::WindowHelper helper;
    // Unmanaged, so that no window manager's start-up state decides whether it shows.
    auto desktop = helper.window("Desk", 0, 0, 1280, 800, "202020ff", 24, "desktop-override");
    auto back = helper.window("Back", 100, 100, 300, 200, "ff0000ff", 24, "override");
    auto clear = helper.window("Clear", 150, 150, 200, 100, "00000000", 32, "override");
    auto dock = helper.window("Dock", 500, 500, 100, 50, "000000ff", 24, "dock-override");
    ASSERT_TRUE(listed(desktop)) << "desktop";
    ASSERT_TRUE(listed(back)) << "back";
    ASSERT_TRUE(listed(clear)) << "clear";
    ASSERT_TRUE(listed(dock)) << "dock";
    EXPECT_EQ(nameAt(200, 200), "Back") << "alpha 0 at the point";
    helper.command("fill " + std::to_string(clear) + " 40 40 20 20 ff0000ff");
    EXPECT_EQ(nameAt(200, 200), "Clear") << "made opaque there";
    EXPECT_EQ(nameAt(550, 520), std::nullopt) << "a dock over the desktop";
    EXPECT_EQ(nameAt(900, 700), std::nullopt) << "the desktop alone";

    auto found = ScreenWindowUtility::desktopWindow();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, desktop);
}

TEST_F(WindowUtilityTest, ClosedWindowsAndTheCursorWindowAreNone)
{
    support::WindowHelper helper;
    auto a = helper.window("A", 100, 100, 50, 50);
    ASSERT_TRUE(ScreenWindowUtility::window(a));
    helper.command("destroy " + std::to_string(a));
    EXPECT_EQ(ScreenWindowUtility::window(a), std::nullopt);
    EXPECT_EQ(ScreenWindowUtility::cursorWindow(false), std::nullopt);
    EXPECT_EQ(ScreenWindowUtility::cursor(), std::nullopt);
}

}}
