#include "Platform/Display/WindowLevel.hpp"
#include "Platform/Display/WindowList.hpp"
#include "Platform/Display/helper/WindowHelperClient.hpp"
#include "Support/EventLoop.hpp"
#include "Support/XProperties.hpp"
#include "Support/Xvfb.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace { namespace TAVRO_TEST_FILE {

using namespace platform::display;

class WindowListTest : public ::testing::Test {
protected:
    void SetUp() override { support::Xvfb::ensure(true); }

    // Waits until the window manager lists the window.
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

    std::vector<std::string> namesOf(pid_t pid, std::uint32_t options = WindowListOption::onScreenOnly)
    {
        std::vector<std::string> names;
        for (const auto& d : WindowList::descriptions(options))
            if (d.ownerPid == pid)
                names.push_back(d.name.value_or("?"));
        return names;
    }
};

TEST_F(WindowListTest, ListsFrontToBackWithTheOwner)
{
    support::WindowHelper helper;
    // Unmanaged: a window manager still starting under load may never take windows
    // mapped meanwhile; the stacking among its frames is the same either way.
    auto a = helper.window("A", 100, 100, 300, 200, "ff0000ff", 24, "override");
    auto b = helper.window("B", 200, 150, 300, 200, "ff0000ff", 24, "override");
    auto c = helper.window("C", 600, 400, 100, 100, "ff0000ff", 24, "override");
    ASSERT_TRUE(listed(a) && listed(b) && listed(c));
    EXPECT_EQ(namesOf(helper.pid()), (std::vector<std::string> {"C", "B", "A"}));

    auto described = WindowList::descriptionsOf({b});
    ASSERT_EQ(described.size(), 1u);
    const auto& d = described.front();
    EXPECT_EQ(d.ownerPid, helper.pid());
    EXPECT_EQ(d.ownerName, "TavroWindowHelp") << "the kernel keeps 15 characters of a process name";
    EXPECT_EQ(d.layer, WindowLevel::popUpMenu) << "unmanaged windows float like menus";
    EXPECT_EQ(d.isOnScreen, true);
    EXPECT_EQ(d.alpha, 1.0);
    EXPECT_EQ(d.sharing, 1u);
    EXPECT_EQ(d.memoryUsage, 300 * 200 * 3);
    EXPECT_EQ(d.bounds, platform::graphics::Rect::make(200, 150, 300, 200));

    auto relative = WindowList::descriptions(WindowListOption::onScreenBelowWindow, b);
    ASSERT_FALSE(relative.empty());
    EXPECT_EQ(relative.front().id, a) << "below B comes A";
    auto only = WindowList::descriptions(WindowListOption::includingWindow, c);
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only.front().id, c);
}

// The windows at a point are picked from their bounds alone: they must be the ones
// whose descriptions contain the point (edges as in a description: minimum in,
// maximum out), in the same order, whether the window lies on the root or in a
// frame of the window manager.
TEST_F(WindowListTest, WindowsAtAPointAreThoseWhoseDescriptionsContainIt)
{
    support::WindowHelper helper;
    auto a = helper.window("A", 100, 100, 300, 200, "ff0000ff", 24, "override");
    auto b = helper.window("B", 200, 150, 300, 200, "ff0000ff", 24, "override");
    auto managed = helper.window("Managed", 600, 300, 200, 100);
    ASSERT_TRUE(listed(a) && listed(b));
    listed(managed);

    struct Case {
        const char* what;
        platform::graphics::Point point;
    } cases[] = {
        {"A alone", {150, 120}},
        {"A and B", {250, 200}},
        {"A's last pixel", {399, 299}},
        {"A's right edge, inside B", {400, 200}},
        {"B's bottom edge", {250, 350}},
        {"above the managed window's own area", {650, 290}},
        {"the managed window", {700, 350}},
        {"nothing of the helper's", {1200, 10}},
    };
    for (auto options : {WindowListOption::all, WindowListOption::onScreenOnly | WindowListOption::excludeDesktopElements}) {
        auto all = WindowList::descriptions(options);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            std::vector<WindowId> expected;
            for (const auto& d : all) {
                if (c.point.x >= d.bounds.minX() && c.point.x < d.bounds.maxX() && c.point.y >= d.bounds.minY()
                    && c.point.y < d.bounds.maxY())
                    expected.push_back(d.id);
            }
            std::vector<WindowId> described;
            for (const auto& d : WindowList::descriptionsOf(WindowList::windowsAt(c.point, options), options))
                described.push_back(d.id);
            EXPECT_EQ(described, expected);
        }
    }
    auto both = WindowList::windowsAt({250, 200}, WindowListOption::all);
    auto front = std::find(both.begin(), both.end(), b), back = std::find(both.begin(), both.end(), a);
    EXPECT_TRUE(front != both.end() && back != both.end() && front < back) << "front to back";
    auto edge = WindowList::windowsAt({400, 200}, WindowListOption::all);
    EXPECT_EQ(std::find(edge.begin(), edge.end(), a), edge.end());
}

TEST_F(WindowListTest, VanishedWindowsAreLeftOut)
{
    support::WindowHelper helper;
    auto a = helper.window("A", 100, 100, 50, 50);
    helper.command("destroy " + std::to_string(a));
    EXPECT_TRUE(WindowList::descriptionsOf({a}).empty());
    EXPECT_EQ(WindowList::alphaAt(a, 110, 110), std::nullopt);
}

TEST_F(WindowListTest, AWindowItsProgramUnmapsIsWithdrawnAMinimizedOneIsNot)
{
    support::WindowHelper helper;
    auto withdrawn = [](WindowId id) {
        auto described = WindowList::descriptionsOf({id});
        return described.empty() ? std::nullopt : described.front().isWithdrawn;
    };
    // A managed window: the manager keeps WM_STATE iconic while it is minimized.
    auto managed = helper.window("Managed", 100, 100, 200, 150);
    ASSERT_TRUE(listed(managed));
    // Taken by the manager (its reparenting unmaps the window for a moment), then
    // minimized by it: both end with the manager's WM_STATE.
    constexpr std::uint32_t normalState = 1, iconicState = 3;
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return support::wmState(managed) == normalState && listed(managed); }, std::chrono::seconds(30)));
    EXPECT_EQ(withdrawn(managed), false);
    helper.command("iconify " + std::to_string(managed));
    ASSERT_TRUE(support::EventLoop::pumpUntil(
        [&] {
            auto described = WindowList::descriptionsOf({managed});
            return !described.empty() && described.front().isOnScreen == false && support::wmState(managed) == iconicState;
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(withdrawn(managed), false) << "minimized";
    auto closed = helper.window("Closed", 300, 100, 200, 150);
    ASSERT_TRUE(listed(closed));
    helper.command("unmap " + std::to_string(closed));
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return withdrawn(closed) == true; }, std::chrono::seconds(30)));

    // Unmanaged: nothing but its program maps it.
    auto menu = helper.window("Menu", 500, 100, 100, 100, "ff0000ff", 24, "override");
    ASSERT_TRUE(listed(menu));
    EXPECT_EQ(withdrawn(menu), false);
    helper.command("unmap " + std::to_string(menu));
    EXPECT_EQ(withdrawn(menu), true);
}

TEST_F(WindowListTest, ForeignTitlesAreSanitised)
{
    support::WindowHelper helper;
    auto a = helper.window("bad\\xff\\x0aname\\x07", 100, 100, 50, 50);
    auto described = WindowList::descriptionsOf({a});
    ASSERT_EQ(described.size(), 1u);
    EXPECT_EQ(described.front().name, "bad\xEF\xBF\xBDname");
}

TEST_F(WindowListTest, LevelsFollowTheWindowType)
{
    support::WindowHelper helper;
    auto dock = helper.window("Dock", 0, 0, 50, 20, "000000ff", 24, "dock");
    auto desktop = helper.window("Desk", 0, 0, 1280, 800, "000000ff", 24, "desktop");
    auto menu = helper.window("Menu", 300, 300, 50, 20, "000000ff", 24, "override");
    auto described = WindowList::descriptionsOf({dock, desktop, menu});
    ASSERT_EQ(described.size(), 3u);
    EXPECT_EQ(described[0].layer, WindowLevel::dock);
    EXPECT_EQ(described[1].layer, WindowLevel::desktop);
    EXPECT_EQ(described[2].layer, WindowLevel::popUpMenu);
    EXPECT_EQ(windowLevel(WindowLevelKey::cursor), std::numeric_limits<std::int32_t>::max() - 17);
    EXPECT_EQ(windowLevel(WindowLevelKey::assistiveTechHigh), 1500);
}

TEST_F(WindowListTest, AlphaComesFromShapeAndThirtyTwoBitPixels)
{
    support::WindowHelper helper;
    auto clear = helper.window("Clear", 100, 100, 100, 100, "00000000", 32, "override");
    auto opaque = helper.window("Opaque", 300, 100, 100, 100, "336699ff", 24, "override");
    EXPECT_EQ(WindowList::alphaAt(clear, 150, 150), 0.0);
    EXPECT_EQ(WindowList::alphaAt(opaque, 350, 150), 1.0);
    helper.command("fill " + std::to_string(clear) + " 40 40 20 20 ff0000ff");
    EXPECT_EQ(WindowList::alphaAt(clear, 150, 150), 1.0);
    EXPECT_EQ(WindowList::alphaAt(clear, 105, 105), 0.0);
}

TEST(ForeignText, IsDecodedStrippedAndCut)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"line\nbreak\r\ttab", "linebreaktab"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
        {"\xc3", "\xEF\xBF\xBD"},
        {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xc0\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::string(300, 'x'), std::string(256, 'x')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sanitizedForeignText(c.in), c.out) << c.in;
}

}}
