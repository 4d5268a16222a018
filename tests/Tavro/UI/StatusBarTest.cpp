#include "Tavro/UI/StatusBar.hpp"

#include "Platform/Display/Modifiers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using tavro::statusbar::ButtonAction;
using tavro::statusbar::Clock;
using platform::display::EventType;
namespace ModifierFlag = platform::display::ModifierFlag;

Clock::duration seconds(double value)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(value));
}

TEST(StatusBarTitle, ElapsedOrRemainingTimeInTenthsBelowAnHourAndInSecondsPastIt)
{
    const Clock::time_point now = Clock::time_point {} + 100000s;
    struct Case {
        const char* name;
        std::optional<double> startedAgo; // none: not recording yet
        std::optional<double> limit;
        const char* expected;
    };
    const std::vector<Case> cases {
        { "an hour and more", 3725.3, std::nullopt, "01:02:05" },
        { "tenths truncated", 12.34, std::nullopt, "00:12.3" },
        { "tenths not rounded up", 12.39, std::nullopt, "00:12.3" },
        { "exactly one hour", 3600, std::nullopt, "01:00:00" },
        { "just below the hour", 3599.95, std::nullopt, "59:59.9" },
        { "past a day the hours go on", 90000, std::nullopt, "25:00:00" },
        { "not yet recording", std::nullopt, std::nullopt, "00:00.0" },
        { "a limit before the start", std::nullopt, 10, "00:10.0" },
        { "a limit running", 2.5, 10, "00:07.5" },
        { "a limit passed", 12, 10, "00:00.0" },
        { "a limit of hours", 0, 7200, "02:00:00" },
        { "ten minutes", 0, 600, "10:00.0" },
        { "a limit no clock counts down is none", 5, 1e10, "00:05.0" },
        { "a huge limit is none", 5, 1e300, "00:05.0" },
        { "a negative limit is none", 5, -5, "00:05.0" },
        { "a limit that is not a number is none", 5, std::numeric_limits<double>::quiet_NaN(), "00:05.0" },
        { "an infinite limit is none", 5, std::numeric_limits<double>::infinity(), "00:05.0" },
        { "a negative infinite limit is none", 5, -std::numeric_limits<double>::infinity(), "00:05.0" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::optional<Clock::time_point> start;
        if (test.startedAgo)
            start = now - seconds(*test.startedAgo);
        EXPECT_EQ(tavro::statusbar::title(start, now, test.limit).toStdString(), test.expected);
    }
}

TEST(StatusBarTitle, WithoutASessionTheTitleIsEmpty)
{
    EXPECT_EQ(tavro::statusbar::title(nullptr), QString());
}

TEST(StatusBarAnchor, TheStripLiesUnderATopItemAndAboveABottomOneShiftedInsideTheScreen)
{
    const QRect screen(0, 0, 1920, 1080);
    struct Case {
        const char* name;
        QRect item;
        QRect strip;
        platform::ui::RectEdge edge;
    };
    const std::vector<Case> cases {
        { "top panel", QRect(1800, 0, 24, 24), QRect(1800, 24, 24, 5), platform::ui::RectEdge::minY },
        { "bottom panel", QRect(1800, 1056, 24, 24), QRect(1800, 1051, 24, 5), platform::ui::RectEdge::maxY },
        { "past the left edge", QRect(-10, 0, 24, 24), QRect(0, 24, 24, 5), platform::ui::RectEdge::minY },
        { "past the right edge", QRect(1910, 0, 24, 24), QRect(1896, 24, 24, 5), platform::ui::RectEdge::minY },
        { "wider than the screen stays", QRect(-10, 0, 2000, 24), QRect(-10, 24, 2000, 5), platform::ui::RectEdge::minY },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(tavro::statusbar::anchorStrip(test.item, screen), test.strip);
        EXPECT_EQ(tavro::statusbar::anchorEdge(test.item, screen), test.edge);
    }
    // On a second screen to the right, the strip is kept inside that one.
    EXPECT_EQ(tavro::statusbar::anchorStrip(QRect(3830, 0, 24, 24), QRect(1920, 0, 1920, 1080)), QRect(3816, 24, 24, 5));
}

TEST(StatusBarClick, ThePressDecidesBetweenMenuStopShowAndToggle)
{
    struct Case {
        const char* name;
        EventType type;
        platform::display::ModifierFlags modifiers;
        bool recording;
        bool shown;
        bool sameScreen;
        ButtonAction expected;
    };
    const auto alt = ModifierFlag::option;
    const std::vector<Case> cases {
        { "plain left while recording", EventType::leftMouseDown, 0, true, false, true, ButtonAction::stop },
        { "plain left while recording, popover shown", EventType::leftMouseDown, 0, true, true, true, ButtonAction::stop },
        { "Alt-left", EventType::leftMouseDown, alt, false, false, true, ButtonAction::menu },
        { "Alt-left while recording", EventType::leftMouseDown, alt, true, false, true, ButtonAction::menu },
        { "Alt-left with Caps Lock", EventType::leftMouseDown, alt | ModifierFlag::capsLock, false, true, true, ButtonAction::menu },
        { "Alt+Shift-left", EventType::leftMouseDown, alt | ModifierFlag::shift, false, false, true, ButtonAction::show },
        { "right", EventType::rightMouseDown, 0, false, false, true, ButtonAction::menu },
        { "right while recording", EventType::rightMouseDown, 0, true, false, true, ButtonAction::menu },
        { "not shown", EventType::leftMouseDown, 0, false, false, true, ButtonAction::show },
        { "shown on another screen", EventType::leftMouseDown, 0, false, true, false, ButtonAction::show },
        { "shown on the same screen", EventType::leftMouseDown, 0, false, true, true, ButtonAction::toggle },
        { "Ctrl-left shown", EventType::leftMouseDown, ModifierFlag::command, false, true, true, ButtonAction::toggle },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(tavro::statusbar::buttonAction(test.type, test.modifiers, test.recording, test.shown, test.sameScreen), test.expected);
    }
}

TEST(StatusBarClick, OnlyAPressOnTheItemItselfWithoutCtrlKeepsThePopoverOpen)
{
    constexpr std::uint32_t item = 0x1200007;
    auto press = [](std::uint32_t window, platform::display::ModifierFlags modifiers) {
        platform::display::Event event;
        event.type = EventType::leftMouseDown;
        event.windowId = window;
        event.modifierFlags = modifiers;
        return std::optional<platform::display::Event>(event);
    };
    EXPECT_FALSE(tavro::statusbar::popoverShouldClose(press(item, 0), item));
    EXPECT_FALSE(tavro::statusbar::popoverShouldClose(press(item, ModifierFlag::capsLock), item));
    EXPECT_FALSE(tavro::statusbar::popoverShouldClose(press(item, ModifierFlag::command | ModifierFlag::shift), item));
    EXPECT_TRUE(tavro::statusbar::popoverShouldClose(press(item, ModifierFlag::command), item));
    EXPECT_TRUE(tavro::statusbar::popoverShouldClose(press(item, ModifierFlag::command | ModifierFlag::capsLock), item));
    EXPECT_TRUE(tavro::statusbar::popoverShouldClose(press(0x1300001, 0), item));
    EXPECT_TRUE(tavro::statusbar::popoverShouldClose(std::nullopt, item));
    // An item without a window of ours (StatusNotifierItem): no press is on it.
    EXPECT_TRUE(tavro::statusbar::popoverShouldClose(press(0, 0), 0));
}

}}
