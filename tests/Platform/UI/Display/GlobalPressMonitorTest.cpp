#include "Platform/Display/EventMonitor.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Support/XvfbInput.hpp"

#include <QGuiApplication>
#include <QLineEdit>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::display::Event;
using platform::display::EventMonitor;
using platform::display::EventType;
namespace EventMasks = platform::display::EventMasks;

// Global monitors while the application is active, under openbox.
class GlobalPressMonitor : public support::WindowManagerTest { };

TEST_F(GlobalPressMonitor, WhileTheApplicationIsActiveOnlyPressesOutsideItsWindowsAreReported)
{
    support::XvfbInput input;
    std::vector<Event> seen;
    auto token = EventMonitor::addGlobalMonitor(EventMasks::leftMouseDown | EventMasks::rightMouseDown | EventMasks::keyDown,
                                                [&](const Event& event) { seen.push_back(event); });
    QLineEdit field;
    field.setGeometry(300, 300, 200, 40);
    field.show();
    field.activateWindow();
    ASSERT_TRUE(support::pumpUntil([&] { return field.windowHandle() && field.windowHandle()->isExposed() && QGuiApplication::focusWindow(); }, 60s));
    // On its own window: a press and a key of the application, never reported.
    QPoint inside = field.mapToGlobal(field.rect().center());
    auto read = EventMonitor::globalEventsRead();
    input.movePointer(static_cast<std::int16_t>(inside.x()), static_cast<std::int16_t>(inside.y()));
    input.buttonPress(1);
    input.buttonRelease(1);
    input.chord({ 38 });
    // The release and the key's release are read after the press and the key.
    ASSERT_TRUE(support::pumpUntil([&] { return EventMonitor::globalEventsRead() >= read + 4 && field.text() == "a"; }, 60s));
    EXPECT_TRUE(seen.empty()) << seen.size();
    // On the bare desktop: no focus moves, and the press is reported.
    input.movePointer(40, 50);
    input.buttonPress(3);
    input.buttonRelease(3);
    ASSERT_TRUE(support::pumpUntil([&] { return !seen.empty(); }, 60s));
    EXPECT_TRUE(QGuiApplication::focusWindow());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, EventType::rightMouseDown);
    EXPECT_EQ(seen[0].screenLocation, (platform::display::ScreenPoint { 40, 50 }));
    EventMonitor::removeMonitor(token);
}

}
