#include "Harkline/Observer/Event/EventObserver.hpp"

#include "Harkline/Keyboard/KeyboardHotkey.hpp"
#include "Support/EventLoop.hpp"
#include "Support/Xvfb.hpp"
#include "Support/XvfbInput.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace { namespace TAVRO_TEST_FILE {

using harkline::EventObserver;
using harkline::KeyboardHotkey;
using harkline::KeyboardKey;
using harkline::KeyboardModifier;
using platform::display::Event;
using platform::display::EventMonitor;
using namespace platform::display::EventMasks;
using AppKitDefinition = EventObserver::AppKitDefinition;
using CarbonDefinition = EventObserver::CarbonDefinition;

std::shared_ptr<AppKitDefinition> passingDefinition(platform::display::EventMask mask)
{
    return AppKitDefinition::make(mask, [](const Event&) {}, true);
}

TEST(EventObserverTest, NewObserversHaveNoDefinitions)
{
    auto inactive = EventObserver::make();
    EXPECT_FALSE(inactive->isActive());
    EXPECT_TRUE(inactive->isInactive());
    EXPECT_TRUE(inactive->appKitDefinitions().empty());
    EXPECT_TRUE(inactive->carbonDefinitions().empty());
    auto active = EventObserver::make(true);
    EXPECT_TRUE(active->isActive());
    EXPECT_TRUE(active->appKitDefinitions().empty());
}

TEST(EventObserverTest, ActivationInstallsAndRemovesMonitors)
{
    auto observer = EventObserver::make();
    auto definition = passingDefinition(keyDown);
    observer->add(definition);
    EXPECT_FALSE(definition->isActive());
    EXPECT_FALSE(definition->monitor());
    EXPECT_EQ(EventMonitor::localMonitorCount(), 0u);

    observer->setActive(true);
    EXPECT_TRUE(observer->isActive());
    EXPECT_TRUE(definition->isActive());
    ASSERT_TRUE(definition->monitor());
    EXPECT_TRUE(definition->monitor()->local);
    EXPECT_EQ(EventMonitor::localMonitorCount(), 1u);
    auto token = definition->monitor()->local;

    // Switching to the state it is in touches no definition.
    observer->activate(true);
    EXPECT_EQ(definition->monitor()->local, token);

    observer->deactivate();
    EXPECT_FALSE(definition->isActive());
    EXPECT_FALSE(definition->monitor());
    EXPECT_EQ(EventMonitor::localMonitorCount(), 0u);
    EXPECT_EQ(EventMonitor::globalMonitorCount(), 0u);
    EXPECT_EQ(observer->appKitDefinitions().size(), 1u);
}

TEST(EventObserverTest, DefinitionsAddedToAnActiveObserverActivateAtOnce)
{
    auto observer = EventObserver::make(true);
    auto local = AppKitDefinition::makeLocal(keyDown, [](const Event& event) { return std::optional(event); });
    auto global = AppKitDefinition::makeGlobal(keyDown, [] {});
    observer->add(std::vector { local, global });
    EXPECT_TRUE(local->isActive());
    EXPECT_TRUE(local->monitor()->local);
    EXPECT_FALSE(local->monitor()->global);
    EXPECT_TRUE(global->monitor()->global);
    EXPECT_FALSE(global->monitor()->local);
}

TEST(EventObserverTest, RemoveTakesTheFirstOccurrenceOnly)
{
    auto observer = EventObserver::make(true);
    auto definition = passingDefinition(keyDown);
    auto stranger = passingDefinition(keyDown);
    observer->add(definition).add(definition);
    ASSERT_EQ(observer->appKitDefinitions().size(), 2u);

    observer->remove(stranger);
    EXPECT_EQ(observer->appKitDefinitions().size(), 2u);

    observer->remove(definition);
    EXPECT_EQ(observer->appKitDefinitions().size(), 1u);
    EXPECT_EQ(observer->appKitDefinitions().front(), definition);
    EXPECT_FALSE(definition->isActive());
}

TEST(EventObserverTest, RemoveMaskRemovesExactMatchesOnly)
{
    struct Row {
        platform::display::EventMask removed;
        std::size_t left;
    };
    const Row rows[] = {
        { keyDown, 2 },
        { keyDown | keyUp, 2 },
        { keyUp, 2 },
        { flagsChanged, 3 },
        { leftMouseDown, 3 },
    };
    for (const auto& row : rows) {
        auto observer = EventObserver::make(true);
        auto keyDownOnly = passingDefinition(keyDown);
        auto keyDownAndUp = passingDefinition(keyDown | keyUp);
        auto keyUpOnly = passingDefinition(keyUp);
        observer->add(std::vector { keyDownOnly, keyDownAndUp, keyUpOnly });
        observer->removeMask(row.removed);
        EXPECT_EQ(observer->appKitDefinitions().size(), row.left) << row.removed;
        for (const auto& definition : observer->appKitDefinitions())
            EXPECT_NE(definition->mask(), row.removed);
    }
}

TEST(EventObserverTest, ReleasingAnActiveObserverRemovesItsMonitors)
{
    auto observer = EventObserver::make(true);
    observer->add(keyDown, [](const Event&) {});
    observer->addLocal(keyUp, [] {}, false);
    EXPECT_EQ(EventMonitor::localMonitorCount(), 2u);
    observer.reset();
    EXPECT_EQ(EventMonitor::localMonitorCount(), 0u);
    EXPECT_EQ(EventMonitor::globalMonitorCount(), 0u);
}

TEST(EventObserverTest, TapsAreRefusedAndLeaveTheObserverUnchanged)
{
    EXPECT_FALSE(CarbonDefinition::make(keyDown, std::nullopt, std::nullopt, std::nullopt,
        EventObserver::TapHandler([](const Event& event) { return std::optional(event); })));
    auto observer = EventObserver::make(true);
    observer->addTap(keyDown, std::nullopt, std::nullopt, std::nullopt, [] {});
    observer->addTap(keyDown, EventObserver::TapLocation::hid, std::nullopt, std::nullopt, [](const Event&) {});
    EXPECT_TRUE(observer->carbonDefinitions().empty());
    observer->removeTapMask(keyDown);
    EXPECT_TRUE(observer->isActive());
}

// ---- Local monitors against real Qt key events ----------------------------------

class LocalMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_field = std::make_unique<QLineEdit>();
        m_field->show();
        m_field->activateWindow();
        m_field->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_field.get()));
    }
    std::unique_ptr<QLineEdit> m_field;
};

TEST_F(LocalMonitorTest, ForwardFalseSwallowsTheKey)
{
    int seen = 0;
    auto observer = EventObserver::make(true);
    observer->addLocal(keyDown, [&] { ++seen; }, false);
    QTest::keyClick(m_field.get(), Qt::Key_A);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(m_field->text(), "");
}

TEST_F(LocalMonitorTest, ForwardingHandlersLetTheKeyThrough)
{
    std::vector<Event> seen;
    auto observer = EventObserver::make(true);
    observer->add(keyDown, [&](const Event& event) { seen.push_back(event); });
    QTest::keyClick(m_field.get(), Qt::Key_B, Qt::ShiftModifier);
    EXPECT_EQ(m_field->text().toLower(), "b");
    // The Shift press is a flags change and not in the mask.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].keyCode, KeyboardKey::b.rawValue);
    EXPECT_EQ(KeyboardModifier::fromEvent(seen[0]), KeyboardModifier::shiftKey);
}

TEST_F(LocalMonitorTest, ReturningNothingSwallowsAndTheFirstHandlerDecides)
{
    int later = 0;
    auto observer = EventObserver::make(true);
    observer->addLocal(keyDown, [](const Event&) -> std::optional<Event> { return std::nullopt; });
    observer->addLocal(keyDown, [&] { ++later; }, true);
    QTest::keyClick(m_field.get(), Qt::Key_C);
    EXPECT_EQ(m_field->text(), "");
    EXPECT_EQ(later, 0);
    observer->deactivate();
    QTest::keyClick(m_field.get(), Qt::Key_C);
    EXPECT_EQ(m_field->text(), "c");
}

TEST_F(LocalMonitorTest, AKeyPassingThroughWindowAndWidgetIsSeenOnce)
{
    std::vector<Event> seen;
    auto observer = EventObserver::make(true);
    observer->add(keyDown | keyUp | flagsChanged, [&](const Event& event) { seen.push_back(event); });
    // Through the window, as the window system delivers keys.
    QTest::keyClick(m_field->windowHandle(), Qt::Key_D, Qt::ControlModifier);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].type, platform::display::EventType::flagsChanged);
    EXPECT_EQ(seen[1].type, platform::display::EventType::keyDown);
    EXPECT_EQ(*KeyboardHotkey::fromEvent(seen[1]), KeyboardHotkey(KeyboardKey::d, KeyboardModifier::commandKey));
    EXPECT_EQ(seen[2].type, platform::display::EventType::keyUp);
    EXPECT_EQ(seen[3].type, platform::display::EventType::flagsChanged);
    EXPECT_EQ(seen[3].modifierFlags, 0u);
}

TEST_F(LocalMonitorTest, ADoubleClickIsSeenAsItsTwoPressesAndTheFollowerGoesWhereThePressWent)
{
    using platform::display::EventType;
    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "forwarding" : "swallowing");
        m_field->setText("word");
        m_field->deselect();
        std::vector<EventType> seen;
        auto observer = EventObserver::make(true);
        observer->addLocal(leftMouseDown | leftMouseUp, [&](const Event& event) { seen.push_back(event.type); }, forward);
        // Qt follows the second press with a double-click event of the same time.
        QTest::mouseDClick(m_field->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(seen, (std::vector { EventType::leftMouseDown, EventType::leftMouseUp, EventType::leftMouseDown, EventType::leftMouseUp }));
        // A double click selects the word only when the presses reach the field.
        EXPECT_EQ(m_field->hasSelectedText(), forward);
    }
}

TEST_F(LocalMonitorTest, AMonitorRemovedByAHandlerGoesOnceTheHandlerReturns)
{
    // Escape closing the selector ends the very monitor that saw it, and often the
    // last one: the application's filter goes with it while it still runs.
    struct Case {
        const char* name;
        bool removeItself;
        bool removeTheOther;
        bool addAnother;
    };
    for (auto [name, removeItself, removeTheOther, addAnother] : {
             Case { "the only monitor removes itself", true, false, false },
             Case { "a monitor removes the one after it", false, true, false },
             Case { "the last monitor goes and a new one comes", true, false, true },
         }) {
        SCOPED_TRACE(name);
        m_field->clear();
        int firstSeen = 0;
        int otherSeen = 0;
        int addedSeen = 0;
        EventMonitor::Token first;
        EventMonitor::Token other;
        EventMonitor::Token added;
        first = EventMonitor::addLocalMonitor(keyDown, [&](const Event&) -> std::optional<Event> {
            ++firstSeen;
            if (removeItself)
                EventMonitor::removeMonitor(first);
            if (removeTheOther)
                EventMonitor::removeMonitor(other);
            if (addAnother)
                added = EventMonitor::addLocalMonitor(keyDown, [&](const Event& event) {
                    ++addedSeen;
                    return std::optional(event);
                });
            // The removed monitor's answer still counts for this key.
            return std::nullopt;
        });
        if (removeTheOther)
            other = EventMonitor::addLocalMonitor(keyDown, [&](const Event& event) {
                ++otherSeen;
                return std::optional(event);
            });
        QTest::keyClick(m_field.get(), Qt::Key_E);
        EXPECT_EQ(firstSeen, 1);
        EXPECT_EQ(otherSeen, 0);
        EXPECT_EQ(addedSeen, 0);
        EXPECT_EQ(m_field->text(), "");
        if (!removeItself)
            EventMonitor::removeMonitor(first);
        QTest::keyClick(m_field.get(), Qt::Key_F);
        EXPECT_EQ(firstSeen, 1);
        EXPECT_EQ(otherSeen, 0);
        EXPECT_EQ(addedSeen, addAnother ? 1 : 0);
        EXPECT_EQ(m_field->text(), "f");
        EventMonitor::removeMonitor(added);
        EXPECT_EQ(EventMonitor::localMonitorCount(), 0u);
    }
}

// ---- Global monitors against XTest input on a private X server -------------------

class GlobalMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::Xvfb::ensure();
        // Global monitors see the desktop only while this application is not the
        // active one; windows of earlier tests in this process must be gone.
        ASSERT_TRUE(support::EventLoop::pumpUntil(
            [] { return QGuiApplication::focusWindow() == nullptr; }, std::chrono::seconds(60)));
    }
};

TEST_F(GlobalMonitorTest, NothingIsDeliveredWhileThisApplicationIsActive)
{
    support::XvfbInput input;
    std::vector<Event> seen;
    auto observer = EventObserver::make(true);
    observer->addGlobal(keyDown, [&](const Event& event) { seen.push_back(event); });
    {
        QLineEdit field;
        field.show();
        QApplication::setActiveWindow(&field);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
        ASSERT_TRUE(QGuiApplication::focusWindow());
        auto read = EventMonitor::globalEventsRead();
        input.chord({ 38 }); // a: read, and dropped while the window is active
        ASSERT_TRUE(support::EventLoop::pumpUntil(
            [&] { return EventMonitor::globalEventsRead() >= read + 2; }, std::chrono::seconds(60)));
    }
    ASSERT_TRUE(support::EventLoop::pumpUntil(
        [] { return QGuiApplication::focusWindow() == nullptr; }, std::chrono::seconds(60)));
    input.chord({ 56 }); // b
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return !seen.empty(); }, std::chrono::seconds(60)));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].keyCode, KeyboardKey::b.rawValue);
}

TEST_F(GlobalMonitorTest, ActiveKeyDefinitionSeesKeysPressedAnywhere)
{
    support::XvfbInput input;
    std::vector<Event> seen;
    auto observer = EventObserver::make();
    observer->addGlobal(keyDown | keyUp | flagsChanged, [&](const Event& event) { seen.push_back(event); });
    EXPECT_FALSE(EventMonitor::isReceivingGlobalKeys());

    // Inactive: nothing is selected from the server, so no press can reach it.
    EXPECT_EQ(EventMonitor::globalMonitorCount(), 0u);
    input.chord({ 37, 14 }); // Ctrl+5
    support::EventLoop::processPending();
    EXPECT_TRUE(seen.empty());

    observer->activate();
    EXPECT_TRUE(EventMonitor::isReceivingGlobalKeys());
    input.chord({ 37, 50, 14 }); // Ctrl+Shift+5
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return seen.size() >= 6; }, std::chrono::seconds(60)));
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].type, platform::display::EventType::flagsChanged);
    EXPECT_EQ(seen[0].keyCode, KeyboardKey::command.rawValue);
    EXPECT_EQ(seen[2].type, platform::display::EventType::keyDown);
    EXPECT_EQ(seen[2].keyCode, KeyboardKey::five.rawValue);
    EXPECT_EQ(KeyboardModifier::fromEvent(seen[2]), KeyboardModifier::commandKey | KeyboardModifier::shiftKey);
    EXPECT_EQ(seen[3].type, platform::display::EventType::keyUp);
    EXPECT_EQ(seen[5].modifierFlags, 0u);

    observer->deactivate();
    EXPECT_FALSE(EventMonitor::isReceivingGlobalKeys());
    EXPECT_EQ(EventMonitor::globalMonitorCount(), 0u);
    seen.clear();
    input.chord({ 37, 14 });
    support::EventLoop::processPending();
    EXPECT_TRUE(seen.empty());
}

TEST_F(GlobalMonitorTest, RawKeysAreSelectedOnlyForKeyDefinitions)
{
    support::XvfbInput input;
    int clicks = 0;
    auto mouse = EventObserver::make(true);
    mouse->addGlobal(leftMouseDown, [&] { ++clicks; });
    EXPECT_FALSE(EventMonitor::isReceivingGlobalKeys());
    input.movePointer(100, 120);
    input.buttonPress(1);
    input.buttonRelease(1);
    EXPECT_TRUE(support::EventLoop::pumpUntil([&] { return clicks == 1; }, std::chrono::seconds(60)));

    auto keys = EventObserver::make(true);
    keys->addGlobal(keyDown, [] {});
    EXPECT_TRUE(EventMonitor::isReceivingGlobalKeys());
    keys.reset();
    EXPECT_FALSE(EventMonitor::isReceivingGlobalKeys());
}

TEST_F(GlobalMonitorTest, MouseEventsCarryThePointerPosition)
{
    support::XvfbInput input;
    std::vector<Event> seen;
    auto observer = EventObserver::make(true);
    observer->addGlobal(leftMouseDown | leftMouseUp | rightMouseDown, [&](const Event& event) { seen.push_back(event); });
    input.movePointer(200, 150);
    input.buttonPress(3);
    input.buttonRelease(3);
    input.buttonPress(1);
    input.buttonRelease(1);
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return seen.size() >= 3; }, std::chrono::seconds(60)));
    EXPECT_EQ(seen[0].type, platform::display::EventType::rightMouseDown);
    EXPECT_EQ(seen[0].buttonNumber, 1);
    EXPECT_EQ(seen[0].screenLocation, (platform::display::ScreenPoint { 200, 150 }));
    EXPECT_EQ(seen[1].type, platform::display::EventType::leftMouseDown);
    EXPECT_EQ(seen[2].type, platform::display::EventType::leftMouseUp);
}

}}
