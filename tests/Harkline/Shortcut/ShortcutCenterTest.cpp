#include "Harkline/Shortcut/ShortcutCenter.hpp"

#include "Harkline/Observer/Hotkey/HotkeyObserver.hpp"

#include "Harkline/Shortcut/Shortcut.hpp"
#include "Harkline/Shortcut/ShortcutRecorder.hpp"
#include "NotificationLog.hpp"

#include <gtest/gtest.h>

namespace { namespace TAVRO_TEST_FILE {

using harkline::KeyboardHotkey;
using harkline::KeyboardKey;
using harkline::KeyboardModifier;
using harkline::Shortcut;
using harkline::ShortcutCenter;
using platform::display::FakeHotkeyService;
using testing_support::NotificationLog;

const KeyboardHotkey commandShiftFive(KeyboardKey::five, KeyboardModifier::commandKey | KeyboardModifier::shiftKey);
const KeyboardHotkey commandShiftSix(KeyboardKey::six, KeyboardModifier::commandKey | KeyboardModifier::shiftKey);
const auto& didRegister = ShortcutCenter::didRegisterShortcutNotification;
const auto& didUnregister = ShortcutCenter::didUnregisterShortcutNotification;
const auto& cannotRegister = ShortcutCenter::cannotRegisterShortcutNotification;
const auto& willInvoke = ShortcutCenter::willInvokeShortcutNotification;
const auto& didInvoke = ShortcutCenter::didInvokeShortcutNotification;
const auto& willChange = Shortcut::hotkeyWillChangeNotification;
const auto& didChange = Shortcut::hotkeyDidChangeNotification;

class StubRecorder : public harkline::ShortcutRecorder {
public:
    std::shared_ptr<Shortcut> shortcut() const override { return m_shortcut; }
    void setShortcut(std::shared_ptr<Shortcut> shortcut) override { m_shortcut = std::move(shortcut); }
    bool isRecording() const override { return m_recording; }
    void setRecording(bool recording) override { m_recording = recording; }

private:
    std::shared_ptr<Shortcut> m_shortcut;
    bool m_recording = false;
};

class ShortcutCenterTest : public ::testing::Test {
protected:
    void SetUp() override { ShortcutCenter::setDefaultInstance(ShortcutCenter::make(service)); }
    void TearDown() override { ShortcutCenter::setDefaultInstance(nullptr); }

    bool press(KeyboardHotkey hotkey) { return service->press(hotkey.key.rawValue, hotkey.modifier.rawValue); }
    static std::shared_ptr<ShortcutCenter> center() { return ShortcutCenter::defaultInstance(); }

    std::shared_ptr<FakeHotkeyService> service = FakeHotkeyService::make();
    NotificationLog log;
};

TEST_F(ShortcutCenterTest, ValidEnabledShortcutRegistersAtCreation)
{
    auto shortcut = Shortcut::make(commandShiftFive);
    EXPECT_TRUE(shortcut->isEnabled());
    EXPECT_TRUE(shortcut->isValid());
    EXPECT_TRUE(shortcut->isRegistered());
    EXPECT_TRUE(service->isRegistered(23, 768));
    ASSERT_EQ(log.names(), std::vector { didRegister });
    EXPECT_EQ(log.entries[0].object, center());
    EXPECT_EQ(log.entries[0].shortcut, shortcut);
    EXPECT_EQ(log.entries[0].hotkey, commandShiftFive);
}

TEST_F(ShortcutCenterTest, ASecondShortcutWithTheSameCombinationIsRefused)
{
    auto first = Shortcut::make(commandShiftFive);
    log.clear();
    auto second = Shortcut::make(commandShiftFive);
    ASSERT_EQ(log.names(), std::vector { cannotRegister });
    EXPECT_EQ(log.entries[0].shortcut, second);
    EXPECT_FALSE(second->isRegistered());

    first->setHotkey(commandShiftSix);
    EXPECT_FALSE(second->isRegistered());
    second->setEnabled(true);
    EXPECT_TRUE(second->isRegistered());
    EXPECT_EQ(center()->shortcuts(), (std::vector { first, second }));
}

TEST_F(ShortcutCenterTest, OnlyCombinationsWithCommandControlOrOptionAreValid)
{
    struct Row {
        KeyboardModifier modifier;
        bool valid;
    };
    const Row rows[] = {
        { KeyboardModifier::none, false },
        { KeyboardModifier::shiftKey, false },
        { KeyboardModifier::capsLockKey | KeyboardModifier::shiftKey, false },
        { KeyboardModifier::commandKey, true },
        { KeyboardModifier::controlKey, true },
        { KeyboardModifier::optionKey | KeyboardModifier::shiftKey, true },
    };
    for (const auto& row : rows) {
        auto shortcut = Shortcut::make(KeyboardHotkey(KeyboardKey::five, row.modifier));
        EXPECT_EQ(shortcut->isValid(), row.valid) << row.modifier.rawValue;
        EXPECT_EQ(shortcut->isRegistered(), row.valid) << row.modifier.rawValue;
        shortcut->setHotkey(std::nullopt);
    }
    auto registered = Shortcut::make(commandShiftFive);
    log.clear();
    registered->setHotkey(KeyboardHotkey(KeyboardKey::five, KeyboardModifier::shiftKey));
    EXPECT_FALSE(registered->isRegistered());
    EXPECT_EQ(log.names(), (std::vector { willChange, didChange, didUnregister }));
}

TEST_F(ShortcutCenterTest, ChangingTheHotkeyPostsInOrder)
{
    auto shortcut = Shortcut::make(commandShiftFive);
    log.clear();
    shortcut->setHotkey(commandShiftSix);
    ASSERT_EQ(log.names(), (std::vector { willChange, didChange, didUnregister, didRegister }));
    EXPECT_EQ(log.entries[0].object, shortcut);
    EXPECT_EQ(log.entries[0].hotkey, commandShiftSix);
    EXPECT_EQ(log.entries[1].hotkey, commandShiftSix);
    EXPECT_EQ(log.entries[2].hotkey, commandShiftFive);
    EXPECT_EQ(log.entries[3].hotkey, commandShiftSix);
    EXPECT_FALSE(service->isRegistered(23, 768));
    EXPECT_TRUE(service->isRegistered(22, 768));

    log.clear();
    shortcut->setHotkey(std::nullopt);
    ASSERT_EQ(log.names(), (std::vector { willChange, didChange, didUnregister }));
    EXPECT_TRUE(log.entries[0].hasHotkey);
    EXPECT_FALSE(log.entries[0].hotkey);
}

TEST_F(ShortcutCenterTest, UnchangedValuesPostNothing)
{
    auto shortcut = Shortcut::make(commandShiftFive);
    log.clear();
    shortcut->setHotkey(KeyboardHotkey(50331671));
    shortcut->setEnabled(true);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_TRUE(shortcut->isRegistered());

    shortcut->setEnabled(false);
    EXPECT_EQ(log.names(), std::vector { didUnregister });
    log.clear();
    shortcut->setEnabled(true);
    EXPECT_EQ(log.names(), std::vector { didRegister });
}

TEST_F(ShortcutCenterTest, APressRunsTheObservationsBetweenWillAndDidInvoke)
{
    auto shortcut = Shortcut::make(commandShiftFive);
    std::vector<std::string> order;
    shortcut->observe([&](const std::shared_ptr<Shortcut>& pressed) {
        EXPECT_EQ(pressed, shortcut);
        order.push_back("first after " + log.entries.back().name);
    });
    auto removed = shortcut->observe([&](const std::shared_ptr<Shortcut>&) { order.push_back("removed"); });
    shortcut->observe([&](const std::shared_ptr<Shortcut>&) { order.push_back("second"); });
    shortcut->unobserve(removed);
    shortcut->unobserve(std::make_shared<int>(1));
    log.clear();
    EXPECT_TRUE(press(commandShiftFive));
    EXPECT_EQ(order, (std::vector<std::string> { "first after " + willInvoke, "second" }));
    ASSERT_EQ(log.names(), (std::vector { willInvoke, didInvoke }));
    EXPECT_EQ(log.entries[1].shortcut, shortcut);
    EXPECT_EQ(log.entries[1].hotkey, commandShiftFive);
}

TEST_F(ShortcutCenterTest, ARecorderSuspendsEveryHotkey)
{
    auto shortcut = Shortcut::make(commandShiftFive);
    int runs = 0;
    shortcut->observe([&](const std::shared_ptr<Shortcut>&) { ++runs; });
    auto recorder = std::make_shared<StubRecorder>();
    center()->setRecorder(recorder);
    EXPECT_FALSE(service->isRegistered(23, 768));
    EXPECT_FALSE(press(commandShiftFive));
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(shortcut->isRegistered());

    // Registered while suspended: counted, grabbed only on resumption.
    auto later = Shortcut::make(commandShiftSix);
    EXPECT_TRUE(later->isRegistered());
    EXPECT_FALSE(service->isRegistered(22, 768));

    center()->setRecorder(nullptr);
    EXPECT_TRUE(press(commandShiftFive));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(service->isRegistered(22, 768));
}

TEST_F(ShortcutCenterTest, AShortcutTakenWhileSuspendedIsDroppedWhenResuming)
{
    auto kept = Shortcut::make(commandShiftSix);
    auto shortcut = Shortcut::make(commandShiftFive);
    auto recorder = std::make_shared<StubRecorder>();
    center()->setRecorder(recorder);
    service->takeByAnotherProgram(23, 768);
    log.clear();
    center()->setRecorder(nullptr);
    ASSERT_EQ(log.names(), std::vector { cannotRegister });
    EXPECT_EQ(log.entries[0].shortcut, shortcut);
    EXPECT_EQ(log.entries[0].hotkey, commandShiftFive);
    EXPECT_FALSE(shortcut->isRegistered());
    EXPECT_EQ(center()->shortcuts(), std::vector { kept });
    EXPECT_EQ(center()->hotkeyObserver()->definitions().size(), 1u);

    // Free again: setting the hotkey anew registers it.
    service->releaseByAnotherProgram(23, 768);
    shortcut->setEnabled(true);
    EXPECT_TRUE(shortcut->isRegistered());
}

TEST_F(ShortcutCenterTest, ACombinationOfAnotherProgramIsNotRegistered)
{
    service->takeByAnotherProgram(23, 768);
    auto shortcut = Shortcut::make(commandShiftFive);
    EXPECT_EQ(log.names(), std::vector { cannotRegister });
    EXPECT_FALSE(shortcut->isRegistered());
    EXPECT_EQ(shortcut->hotkey(), commandShiftFive);
    EXPECT_TRUE(center()->hotkeyObserver()->definitions().empty());
}

TEST_F(ShortcutCenterTest, SettingTheSameRecorderAgainChangesNothing)
{
    auto shortcut = Shortcut::make(commandShiftFive);
    auto recorder = std::make_shared<StubRecorder>();
    auto other = std::make_shared<StubRecorder>();
    center()->setRecorder(recorder);
    center()->setRecorder(other);
    EXPECT_FALSE(center()->hotkeyObserver()->isActive());
    EXPECT_EQ(center()->recorder(), other);
    center()->setRecorder(nullptr);
    EXPECT_TRUE(center()->hotkeyObserver()->isActive());
}

TEST_F(ShortcutCenterTest, DescriptionNamesHotkeyAndObservations)
{
    auto shortcut = Shortcut::make();
    shortcut->observe([](const std::shared_ptr<Shortcut>&) {});
    auto text = shortcut->description();
    EXPECT_EQ(text.rfind("<harkline::Shortcut: 0x", 0), 0u) << text;
    EXPECT_NE(text.find(", hotkey: nil, observations: 1>"), std::string::npos) << text;
    EXPECT_FALSE(shortcut->isRegistered());
    EXPECT_TRUE(log.entries.empty());
}

}}
