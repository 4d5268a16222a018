#include "Platform/Display/EventMonitor.hpp"
#include "Platform/Foundation/GlobalQueue.hpp"
#include "Support/EventLoop.hpp"
#include "Support/WindowManagerTest.hpp"
#include "Support/XvfbInput.hpp"
#include "InputAtRest.hpp"

#include <QGuiApplication>
#include <QLineEdit>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using platform::display::Event;
using platform::display::EventMonitor;
using platform::display::EventType;
namespace EventMasks = platform::display::EventMasks;

// Global monitors while the application is active, under openbox.
class GlobalPressMonitor : public support::WindowManagerTest {
protected:
    void TearDown() override
    {
        // A right press on the bare desktop opens the window manager's menu, which
        // keeps the pointer and the keyboard until it closes.
        if (IsSkipped())
            return;
        support::XvfbInput input;
        EXPECT_TRUE(platform::ui::testing::letInputRest(input)) << "the window manager's menu stays open";
    }
};

// Removes the monitors when the test ends, however it ends: one left behind by a
// failure would call into the finished test's frame from a later test.
struct RemovedAtEnd {
    std::vector<EventMonitor::Token*> tokens;
    ~RemovedAtEnd()
    {
        for (auto* token : tokens)
            EventMonitor::removeMonitor(*token);
    }
};

TEST_F(GlobalPressMonitor, WhileTheApplicationIsActiveOnlyPressesOutsideItsWindowsAreReported)
{
    support::XvfbInput input;
    std::vector<Event> seen;
    auto token = EventMonitor::addGlobalMonitor(EventMasks::leftMouseDown | EventMasks::rightMouseDown | EventMasks::keyDown,
                                                [&](const Event& event) { seen.push_back(event); });
    RemovedAtEnd const removed { { &token } };
    QLineEdit field;
    field.setGeometry(300, 300, 200, 40);
    field.show();
    field.activateWindow();
    ASSERT_TRUE(support::pumpUntil([&] { return field.windowHandle() && field.windowHandle()->isExposed() && QGuiApplication::focusWindow(); }, 60s));
    // Qt may take the window for focused before the server has moved the focus there;
    // a key typed meanwhile goes elsewhere.
    ASSERT_TRUE(support::pumpUntil([&] { return input.inputFocus() == static_cast<xcb_window_t>(field.winId()); }, 60s));
    // On its own window: a press and a key of the application, never reported.
    QPoint inside = field.mapToGlobal(field.rect().center());
    auto read = EventMonitor::globalEventsRead();
    input.movePointer(static_cast<std::int16_t>(inside.x()), static_cast<std::int16_t>(inside.y()));
    input.buttonPress(1);
    input.buttonRelease(1);
    input.chord({ 38 });
    // The release and the key's release are read after the press and the key.
    ASSERT_TRUE(support::pumpUntil([&] { return field.text() == "a"; }, 60s)) << field.text().toStdString();
    ASSERT_TRUE(support::pumpUntil([&] { return EventMonitor::globalEventsRead() >= read + 4; }, 60s))
        << EventMonitor::globalEventsRead() - read;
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

// The one answer to "is this press ours?" for presses seen on the desktop: one of our
// windows under the pointer at any depth, also one embedded in another client's window
// as a tray icon is in its panel, where the top-level under the pointer is the panel's.
TEST_F(GlobalPressMonitor, ThePointerIsOverOurWindowOverAnyOfOursAlsoOneEmbeddedInAnotherClients)
{
    support::XvfbInput input;
    auto* connection = input.connection();
    // Another client's window, unmanaged, as a panel.
    xcb_window_t panel = xcb_generate_id(connection);
    const std::uint32_t values[] = { 0x303030, 1 };
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, panel, input.root(), 600, 20, 300, 60, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection, panel);
    // Ours, taken into the panel before it is ever mapped, as a tray docks an icon.
    QWidget embedded;
    embedded.resize(24, 24);
    auto icon = static_cast<xcb_window_t>(embedded.winId());
    xcb_reparent_window(connection, icon, panel, 10, 10);
    xcb_map_window(connection, icon);
    input.sync();
    QWidget own;
    own.setGeometry(100, 300, 120, 80);
    own.show();
    ASSERT_TRUE(support::pumpUntil([&] { return own.windowHandle()->isExposed() && input.viewable(icon); }, 60s));
    QPoint ownCentre;
    ASSERT_TRUE(support::pumpUntil([&] {
        ownCentre = own.mapToGlobal(own.rect().center());
        return input.topLevelAt(static_cast<std::int16_t>(ownCentre.x()), static_cast<std::int16_t>(ownCentre.y()))
            == input.topLevelOf(static_cast<xcb_window_t>(own.winId()));
    }, 60s));
    struct Case {
        const char* name;
        QPoint at;
        bool ours;
    };
    const std::vector<Case> cases {
        { "our top-level", ownCentre, true },
        { "our window inside the panel", QPoint(600 + 10 + 12, 20 + 10 + 12), true },
        { "the panel beside it", QPoint(600 + 200, 50), false },
        { "the bare desktop", QPoint(40, 700), false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        input.movePointer(static_cast<std::int16_t>(test.at.x()), static_cast<std::int16_t>(test.at.y()));
        input.sync();
        EXPECT_EQ(EventMonitor::pointerOverOwnWindow(), test.ours);
    }
    // Ours goes back before the panel goes, which would take it along.
    xcb_unmap_window(connection, icon);
    xcb_reparent_window(connection, icon, input.root(), 0, 0);
    xcb_destroy_window(connection, panel);
    input.sync();
}

// Keeps the queue the keymap of global key monitors is fetched on busy while closed,
// so that a fetch asked for meanwhile waits behind it; lets it go when it opens.
class BusyFetchQueue {
public:
    BusyFetchQueue() { close(); }
    ~BusyFetchQueue() { open(); }
    void close()
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->open = false;
        }
        platform::foundation::globalQueue(platform::foundation::QualityOfService::userInitiated)->async([state = m_state] {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&] { return state->open; });
        });
    }
    void open()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->open = true;
        m_state->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Keys typed while the keymap is on its way all arrive where they belong, each judged
// by the focus of the moment it was typed: one typed while none of our windows has the
// focus reaches the global monitor once the keymap is in, though a window of ours has
// taken the focus meanwhile; one typed into our focused window reaches that window and
// the local monitors at once and never the global monitor, though the focus is gone by
// the time the keymap is in.
TEST_F(GlobalPressMonitor, KeysTypedWhileTheKeymapIsFetchedAllArriveWhereTheyBelong)
{
    support::XvfbInput input;
    BusyFetchQueue fetchQueue;
    std::vector<Event> global;
    int localKeys = 0;
    auto local = EventMonitor::addLocalMonitor(EventMasks::keyDown, [&](const Event& event) -> std::optional<Event> {
        ++localKeys;
        return event;
    });
    RemovedAtEnd removed { { &local } };
    auto record = [&](const Event& event) {
        if (event.type == EventType::keyDown)
            global.push_back(event);
    };
    constexpr auto keys = EventMasks::keyDown | EventMasks::keyUp | EventMasks::flagsChanged;
    auto typed = [&](std::uint64_t read, std::uint64_t count) {
        return support::pumpUntil([&] { return EventMonitor::globalEventsRead() >= read + count; }, 60s);
    };
    auto field = std::make_unique<QLineEdit>();
    field->setGeometry(300, 300, 200, 40);
    auto focusField = [&] {
        field->show();
        field->activateWindow();
        return support::pumpUntil([&] { return field->windowHandle() && field->windowHandle()->isExposed()
                   && QGuiApplication::focusWindow() == field->windowHandle(); }, 60s)
            && support::pumpUntil([&] { return input.inputFocus() == static_cast<xcb_window_t>(field->winId()); }, 60s);
    };
    ASSERT_TRUE(support::pumpUntil([] { return QGuiApplication::focusWindow() == nullptr; }, 60s));

    // Typed while no window of ours has the focus; one has it when the keymap comes.
    auto monitor = EventMonitor::addGlobalMonitor(keys, record);
    removed.tokens.push_back(&monitor);
    auto read = EventMonitor::globalEventsRead();
    input.chord({ 50, 38 }); // Shift+a
    input.chord({ 56 }); // b
    ASSERT_TRUE(typed(read, 6));
    EXPECT_TRUE(global.empty()) << "held while the keymap is on its way";
    ASSERT_TRUE(focusField());
    fetchQueue.open();
    ASSERT_TRUE(support::pumpUntil([&] { return global.size() >= 2; }, 60s));
    EXPECT_EQ(global[0].characters, "A") << "the held Shift counted for the key after it";
    EXPECT_EQ(global[1].characters, "b");
    EXPECT_EQ(localKeys, 0);
    EXPECT_EQ(field->text(), "");

    // Typed into our focused window; none of ours has the focus when the keymap comes.
    EventMonitor::removeMonitor(monitor);
    global.clear();
    fetchQueue.close();
    monitor = EventMonitor::addGlobalMonitor(keys, record);
    read = EventMonitor::globalEventsRead();
    input.chord({ 54 }); // c
    input.chord({ 40 }); // d
    ASSERT_TRUE(typed(read, 4));
    ASSERT_TRUE(support::pumpUntil([&] { return field->text() == "cd"; }, 60s)) << field->text().toStdString();
    EXPECT_EQ(localKeys, 2);
    field.reset();
    ASSERT_TRUE(support::pumpUntil([] { return QGuiApplication::focusWindow() == nullptr; }, 60s));
    fetchQueue.open();
    input.chord({ 26 }); // e: after the held keys, so they have had their turn when it comes
    ASSERT_TRUE(support::pumpUntil([&] { return !global.empty(); }, 60s));
    ASSERT_EQ(global.size(), 1u) << "c and d went to the focused window only";
    EXPECT_EQ(global[0].characters, "e");

    EventMonitor::removeMonitor(monitor);
    EventMonitor::removeMonitor(local);
}

TEST_F(GlobalPressMonitor, ModifiersHeldAsKeysStartBeingWatchedEndWithTheirRelease)
{
    support::XvfbInput input;
    ASSERT_TRUE(support::pumpUntil([] { return QGuiApplication::focusWindow() == nullptr; }, 60s));
    constexpr auto keys = EventMasks::keyDown | EventMasks::keyUp | EventMasks::flagsChanged;
    namespace Flag = platform::display::ModifierFlag;
    constexpr auto held = Flag::command | Flag::shift | Flag::option | Flag::control;
    constexpr auto ctrlShift = Flag::command | Flag::shift; // Ctrl is command here
    // Each round as a hotkey opens a selector: Ctrl and Shift still held as keys start
    // being watched, released while they are.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<Event> downs;
        input.press(37);
        input.press(50);
        input.sync();
        auto monitor = EventMonitor::addGlobalMonitor(keys, [&](const Event& event) {
            if (event.type == EventType::keyDown)
                downs.push_back(event);
        });
        RemovedAtEnd const removed { { &monitor } };
        // A key while they are held: the keyboard state is in place.
        input.chord({ 38 }); // a
        ASSERT_TRUE(support::pumpUntil([&] { return downs.size() == 1; }, 60s));
        EXPECT_EQ(downs[0].modifierFlags & held, ctrlShift);
        input.release(50);
        input.release(37);
        input.chord({ 56 }); // b
        ASSERT_TRUE(support::pumpUntil([&] { return downs.size() == 2; }, 60s));
        EXPECT_EQ(downs[1].modifierFlags & held, 0u) << "no modifier outlives its key's release";
        EXPECT_EQ(downs[1].characters, "b");
    }
}

}}
