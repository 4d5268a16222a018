#include "Platform/UI/Window.hpp"
#include "Platform/UI/WindowCollectionBehavior.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Support/XProperties.hpp"

#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::ui {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
namespace behavior = collectionBehavior;

constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

class WindowCollectionBehavior : public support::WindowManagerTest {
protected:
    std::shared_ptr<Window> shownWindow(unsigned maskBeforeShow = 0)
    {
        auto window = Window::make(QRect(120, 120, 240, 160), styleMask::titled);
        if (maskBeforeShow)
            window->setCollectionBehavior(maskBeforeShow);
        window->makeKeyAndOrderFront(nullptr);
        EXPECT_TRUE(support::pumpUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 60s));
        return window;
    }

    static xcb_window_t id(Window& window) { return static_cast<xcb_window_t>(window.winId()); }

    static bool has(const std::vector<std::string>& states, const std::string& name)
    {
        return std::find(states.begin(), states.end(), name) != states.end();
    }

    // Waits until the window manager shows every state of `names` on `window`.
    static bool waitForStates(Window& window, std::vector<std::string> names)
    {
        return support::pumpUntil([&] {
            auto states = support::netWmStates(id(window));
            return std::all_of(names.begin(), names.end(), [&](const std::string& name) { return has(states, name); });
        }, 60s);
    }
};

TEST_F(WindowCollectionBehavior, JoiningAllSpacesAsksForStickyOnEveryDesktop)
{
    // Before the window is mapped, the states and the desktop are properties the
    // window manager reads as it maps the window.
    auto unmapped = Window::make(QRect(120, 120, 240, 160), styleMask::titled);
    unmapped->winId();
    unmapped->setCollectionBehavior(behavior::canJoinAllSpaces);
    EXPECT_TRUE(has(support::netWmStates(id(*unmapped)), "_NET_WM_STATE_STICKY"));
    EXPECT_EQ(support::netWmDesktop(id(*unmapped)), allDesktops);

    // Mapped, set before or after: on every desktop, and sticky where the manager
    // knows that state.
    const bool sticky = support::windowManagerSupports("_NET_WM_STATE_STICKY");
    for (bool beforeShow : { false, true }) {
        SCOPED_TRACE(beforeShow ? "set before the first map" : "set on a mapped window");
        auto window = shownWindow(beforeShow ? behavior::canJoinAllSpaces : 0);
        if (!beforeShow)
            window->setCollectionBehavior(behavior::canJoinAllSpaces);
        EXPECT_EQ(window->collectionBehavior(), behavior::canJoinAllSpaces);
        EXPECT_TRUE(support::pumpUntil([&] { return support::netWmDesktop(id(*window)) == allDesktops; }, 60s));
        EXPECT_EQ(support::netWmDesktop(id(*window)), allDesktops);
        if (sticky) {
            EXPECT_TRUE(waitForStates(*window, { "_NET_WM_STATE_STICKY" })) << "states hold no STICKY";
        }
        EXPECT_FALSE(has(support::netWmStates(id(*window)), "_NET_WM_STATE_SKIP_TASKBAR"));
        window->close();
    }
}

TEST_F(WindowCollectionBehavior, TransientAndIgnoringCycleSkipTheTaskbarAndThePager)
{
    for (bool beforeShow : { true, false }) {
        SCOPED_TRACE(beforeShow ? "set before the first map" : "set on a mapped window");
        constexpr unsigned mask = behavior::transient | behavior::ignoresCycle;
        auto window = shownWindow(beforeShow ? mask : 0);
        if (!beforeShow)
            window->setCollectionBehavior(mask);
        EXPECT_TRUE(waitForStates(*window, { "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER" }));
        EXPECT_FALSE(has(support::netWmStates(id(*window)), "_NET_WM_STATE_STICKY"));
        EXPECT_NE(support::netWmDesktop(id(*window)), allDesktops);
        window->close();
    }
}

TEST_F(WindowCollectionBehavior, TheStatesComeBackAtEveryShow)
{
    auto window = shownWindow(behavior::canJoinAllSpaces | behavior::ignoresCycle);
    ASSERT_TRUE(waitForStates(*window, { "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER" }));
    ASSERT_TRUE(support::pumpUntil([&] { return support::netWmDesktop(id(*window)) == allDesktops; }, 60s));
    window->orderOut(nullptr);
    // Withdrawn, the window loses its states (the manager removes them).
    ASSERT_TRUE(support::pumpUntil([&] { return !has(support::netWmStates(id(*window)), "_NET_WM_STATE_SKIP_PAGER"); }, 60s));
    window->makeKeyAndOrderFront(nullptr);
    EXPECT_TRUE(waitForStates(*window, { "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER" }));
    EXPECT_TRUE(support::pumpUntil([&] { return support::netWmDesktop(id(*window)) == allDesktops; }, 60s));
}

TEST_F(WindowCollectionBehavior, MovingToTheActiveSpaceAndFullScreenAuxiliaryChangeNothing)
{
    auto window = shownWindow();
    // What the window manager set for a plain window, settled by a round trip.
    ASSERT_TRUE(support::pumpUntil([&] { return support::netWmDesktop(id(*window)).has_value(); }, 60s));
    auto statesBefore = support::netWmStates(id(*window));
    auto desktopBefore = support::netWmDesktop(id(*window));
    window->setCollectionBehavior(behavior::moveToActiveSpace | behavior::fullScreenAuxiliary);
    // A later request that does change something proves the earlier ones were handled.
    window->setCollectionBehavior(behavior::ignoresCycle);
    ASSERT_TRUE(waitForStates(*window, { "_NET_WM_STATE_SKIP_PAGER" }));
    auto states = support::netWmStates(id(*window));
    std::vector<std::string> added;
    for (const auto& state : states) {
        if (!has(statesBefore, state))
            added.push_back(state);
    }
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, (std::vector<std::string> { "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_SKIP_TASKBAR" }));
    EXPECT_EQ(support::netWmDesktop(id(*window)), desktopBefore);
}

}}
}
