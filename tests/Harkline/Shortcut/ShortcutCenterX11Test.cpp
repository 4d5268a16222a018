// The preference store first: its reactive headers name parameters "signals",
// which Qt's headers below define as a keyword.
#include "Internal/Extension/Thread.hpp"
#include "Internal/Preference.hpp"
#include "Internal/Preferences.hpp"
#include "Platform/Foundation/UserDefaults.hpp"

#include "Harkline/Shortcut/ShortcutCenter.hpp"

#include "Harkline/Shortcut/Shortcut.hpp"
#include "Harkline/Shortcut/ShortcutRecorder.hpp"
#include "NotificationLog.hpp"
#include "Support/EventLoop.hpp"
#include "Support/Xvfb.hpp"
#include "Support/XvfbInput.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace { namespace TAVRO_TEST_FILE {

using harkline::KeyboardHotkey;
using harkline::KeyboardKey;
using harkline::KeyboardModifier;
using harkline::Shortcut;
using harkline::ShortcutCenter;
using testing_support::NotificationLog;

// X keycodes of the evdev keymap the private server uses.
constexpr std::uint8_t leftControl = 37;
constexpr std::uint8_t leftShift = 50;
constexpr std::uint8_t digitFive = 14;
constexpr std::uint8_t digitSix = 15;
constexpr std::uint8_t numLock = 77;

const KeyboardHotkey commandShiftFive(KeyboardKey::five, KeyboardModifier::commandKey | KeyboardModifier::shiftKey);
const KeyboardHotkey commandShiftSix(KeyboardKey::six, KeyboardModifier::commandKey | KeyboardModifier::shiftKey);

class NullRecorder : public harkline::ShortcutRecorder {
public:
    std::shared_ptr<Shortcut> shortcut() const override { return nullptr; }
    void setShortcut(std::shared_ptr<Shortcut>) override { }
    bool isRecording() const override { return true; }
    void setRecording(bool) override { }
};

// Global hotkeys grabbed on a private X server and pressed through XTest.
class ShortcutCenterX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::Xvfb::ensure();
        ShortcutCenter::setDefaultInstance(ShortcutCenter::make());
        m_input = std::make_unique<support::XvfbInput>();
        // A second shortcut whose press marks the end of everything sent before it.
        m_sentinel = Shortcut::make(commandShiftSix);
        m_sentinel->observe([this](const std::shared_ptr<Shortcut>&) { ++m_sentinelRuns; });
    }
    void TearDown() override { ShortcutCenter::setDefaultInstance(nullptr); }

    void pressCommandShift(std::uint8_t key) { m_input->chord({ leftControl, leftShift, key }); }

    // Presses the sentinel and waits until it ran: every earlier press has been
    // delivered by then.
    void flush()
    {
        int expected = m_sentinelRuns + 1;
        pressCommandShift(digitSix);
        ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return m_sentinelRuns >= expected; }, std::chrono::seconds(60)));
    }

    std::unique_ptr<support::XvfbInput> m_input;
    std::shared_ptr<Shortcut> m_sentinel;
    int m_sentinelRuns = 0;
};

TEST_F(ShortcutCenterX11Test, AGlobalPressRunsTheShortcutOnceBetweenItsNotifications)
{
    NotificationLog log;
    auto shortcut = Shortcut::make(commandShiftFive);
    ASSERT_EQ(log.names(), std::vector { ShortcutCenter::didRegisterShortcutNotification });
    ASSERT_TRUE(shortcut->isRegistered());
    std::vector<std::string> seenWhenRunning;
    shortcut->observe([&](const std::shared_ptr<Shortcut>&) { seenWhenRunning = log.names(); });
    log.clear();

    pressCommandShift(digitFive);
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return !seenWhenRunning.empty(); }, std::chrono::seconds(60)));
    flush();
    EXPECT_EQ(seenWhenRunning, std::vector { ShortcutCenter::willInvokeShortcutNotification });
    auto names = log.names();
    ASSERT_EQ(names.size(), 4u); // will and did for the shortcut, then for the sentinel
    EXPECT_EQ(names[0], ShortcutCenter::willInvokeShortcutNotification);
    EXPECT_EQ(names[1], ShortcutCenter::didInvokeShortcutNotification);
    EXPECT_EQ(log.entries[1].shortcut, shortcut);
}

TEST_F(ShortcutCenterX11Test, NumLockDoesNotDefeatTheHotkey)
{
    auto shortcut = Shortcut::make(commandShiftFive);
    int runs = 0;
    shortcut->observe([&](const std::shared_ptr<Shortcut>&) { ++runs; });
    m_input->chord({ numLock });
    pressCommandShift(digitFive);
    flush();
    m_input->chord({ numLock });
    EXPECT_EQ(runs, 1);
}

TEST_F(ShortcutCenterX11Test, NothingRunsWhileARecorderRecords)
{
    auto shortcut = Shortcut::make(commandShiftFive);
    int runs = 0;
    shortcut->observe([&](const std::shared_ptr<Shortcut>&) { ++runs; });
    auto recorder = std::make_shared<NullRecorder>();
    ShortcutCenter::defaultInstance()->setRecorder(recorder);
    pressCommandShift(digitFive);
    ShortcutCenter::defaultInstance()->setRecorder(nullptr);
    flush();
    EXPECT_EQ(runs, 0);

    pressCommandShift(digitFive);
    flush();
    EXPECT_EQ(runs, 1);
}

TEST_F(ShortcutCenterX11Test, ACombinationGrabbedByAnotherClientIsNotRegistered)
{
    // Another X client takes Ctrl+Shift+5 first.
    auto cookie = xcb_grab_key_checked(m_input->connection(), 1, m_input->root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT,
        digitFive, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    ASSERT_EQ(xcb_request_check(m_input->connection(), cookie), nullptr);

    NotificationLog log;
    auto shortcut = Shortcut::make(commandShiftFive);
    ASSERT_EQ(log.names(), std::vector { ShortcutCenter::cannotRegisterShortcutNotification });
    EXPECT_EQ(log.entries[0].shortcut, shortcut);
    EXPECT_EQ(log.entries[0].hotkey, commandShiftFive);
    EXPECT_FALSE(shortcut->isRegistered());
}

TEST_F(ShortcutCenterX11Test, ChangingTheHotkeyRegrabs)
{
    auto shortcut = Shortcut::make(KeyboardHotkey(KeyboardKey::seven, KeyboardModifier::commandKey));
    int runs = 0;
    shortcut->observe([&](const std::shared_ptr<Shortcut>&) { ++runs; });
    NotificationLog log;
    shortcut->setHotkey(commandShiftFive);
    EXPECT_EQ(log.names(), (std::vector { Shortcut::hotkeyWillChangeNotification, Shortcut::hotkeyDidChangeNotification,
                               ShortcutCenter::didUnregisterShortcutNotification,
                               ShortcutCenter::didRegisterShortcutNotification }));
    m_input->chord({ leftControl, 16 }); // Ctrl+7, no longer grabbed
    pressCommandShift(digitFive);
    flush();
    EXPECT_EQ(runs, 1);
}

TEST_F(ShortcutCenterX11Test, AStoredHotkeyOutsideTheTableNeverReachesTheServer)
{
    NotificationLog log;
    auto shortcut = Shortcut::make(KeyboardHotkey((std::int64_t(256 | 65536) << 16) | 23));
    EXPECT_EQ(log.names(), std::vector { ShortcutCenter::cannotRegisterShortcutNotification });
    EXPECT_FALSE(shortcut->isRegistered());
}

TEST_F(ShortcutCenterX11Test, AHotkeyPreferenceWrittenOnAWorkerRegistersThroughTheMainQueue)
{
    ::setenv("XDG_CONFIG_HOME", "/nonexistent/tavro-tests-never-write-here", 1);
    auto previous = internal::Preferences::shared();
    internal::Preferences::setShared(internal::Preferences::make(platform::foundation::UserDefaults::make({})));
    auto preference = internal::Preferences::preference<std::int64_t>("AreaSelectionHotkey");
    auto shortcut = Shortcut::make();
    int runs = 0;
    shortcut->observe([&](const std::shared_ptr<Shortcut>&) { ++runs; });
    // Preference observers run on the writing thread; shortcuts live on the main one.
    auto observation = preference->observe([shortcut](const std::optional<std::int64_t>& stored) {
        internal::mainly([shortcut, stored] {
            shortcut->setHotkey(stored ? std::optional(KeyboardHotkey(*stored)) : std::nullopt);
        });
    });
    std::thread([&] { preference->set(commandShiftFive.rawValue()); }).join();
    ASSERT_TRUE(support::EventLoop::pumpUntil([&] { return shortcut->isRegistered(); }, std::chrono::seconds(60)));
    pressCommandShift(digitFive);
    flush();
    EXPECT_EQ(runs, 1);
    observation->dispose();
    internal::Preferences::setShared(previous);
}

}}
