#include "Tavro/Application/Application.Shortcut.hpp"
#include "Tavro/Command/Command.RecordingEnvironment.hpp"

#include "Tavro/Application/PreferencesTestSupport.hpp"
#include "Harkline/Shortcut/ShortcutCenter.hpp"
#include "Platform/Foundation/MainQueue.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Display/HotkeyService.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Window.hpp"
#include "Support/EventLoop.hpp"
#include "Support/MainQueueDrain.hpp"
#include "Support/FreshProcess.hpp"
#include "Support/WidgetApplication.hpp"
#include "Tavro/Application/Preferences.hpp"
#include "Tavro/Command/Command.hpp"

#include <QTimer>

#include <chrono>
#include <thread>

namespace tavro::test {
namespace { namespace TAVRO_TEST_FILE {

using namespace std::chrono_literals;
using harkline::KeyboardHotkey;
using harkline::KeyboardKey;
using harkline::KeyboardModifier;

class CountingCommand final : public tavro::Command {
public:
    void execute() override { ++runs; }
    int runs = 0;
};

// The fake hotkey service behind a center of the test's own, fresh preferences. The
// application's three shortcuts are made once per process, over whatever center and
// preferences are current then; tests of them run in a fresh process.
class Shortcut : public PreferencesTest {
protected:
    Shortcut() { support::WidgetApplication::application(); }
    void SetUp() override
    {
        PreferencesTest::SetUp();
        harkline::ShortcutCenter::setDefaultInstance(center);
    }
    void TearDown() override
    {
        harkline::ShortcutCenter::setDefaultInstance(nullptr);
        PreferencesTest::TearDown();
    }
    // A preference stored as the hotkey preferences are.
    static tavro::Shortcut::Preference testPreference(const std::string& key)
    {
        return internal::Preference<KeyboardHotkey>::make(key, Preferences::hotkey().toggleAreaSelection->coder());
    }
    // The lines logged since the last call, without their prefixes.
    std::vector<std::string> takeLines()
    {
        std::vector<std::string> texts;
        for (const auto& line : logLines()) {
            auto start = line.find("] ");
            auto text = start == std::string::npos ? line : line.substr(start + 2);
            while (!text.empty() && text.back() == '\n')
                text.pop_back();
            texts.push_back(text);
        }
        log.emplace();
        return texts;
    }

    std::shared_ptr<platform::display::FakeHotkeyService> service = platform::display::FakeHotkeyService::make();
    std::shared_ptr<harkline::ShortcutCenter> center = harkline::ShortcutCenter::make(service);
};

const KeyboardHotkey controlShiftNine(KeyboardKey::nine, KeyboardModifier::commandKey | KeyboardModifier::shiftKey);

TEST_F(Shortcut, StartingEnablesTheTwoTogglesButNotStop)
{
    support::inFreshProcess([&] {
        startShortcutCenter(center, RecordingEnvironment::standard());
        const auto lines = takeLines();
        const auto area = Preferences::hotkey().toggleAreaSelection->get();
        const auto window = Preferences::hotkey().toggleWindowSelection->get();
        ASSERT_TRUE(area && window);
        EXPECT_EQ(lines, (std::vector<std::string> {
                             "Enabling " + area->description() + " shortcut associated with ToggleScreenRecordingSessionCommand command.",
                             "Enabling " + window->description() + " shortcut associated with ToggleScreenRecordingSessionCommand command.",
                         }));
        EXPECT_TRUE(tavro::Shortcut::toggleAreaSelection()->isRegistered());
        EXPECT_FALSE(tavro::Shortcut::stopRecording()->isEnabled());
        EXPECT_FALSE(tavro::Shortcut::stopRecording()->isRegistered());
    });
}

TEST_F(Shortcut, APressLogsAndRunsTheCommandOnTheMainQueueUnlessAModalRunIsUnderWay)
{
    startShortcutCenter(center, RecordingEnvironment::standard());
    auto preference = testPreference("Test.Hotkey");
    preference->set(controlShiftNine);
    auto command = std::make_shared<CountingCommand>();
    auto shortcut = tavro::Shortcut::make(preference, command);
    EXPECT_FALSE(shortcut->isEnabled()) << "made disabled";
    EXPECT_EQ(shortcut->hotkey(), controlShiftNine);
    shortcut->setEnabled(true);
    takeLines();

    ASSERT_TRUE(service->press(25, 768));
    EXPECT_EQ(takeLines(), std::vector<std::string> {"Pressed " + controlShiftNine.description() + " hotkey associated with CountingCommand command."});
    EXPECT_EQ(command->runs, 0) << "on the main queue, not inside the press";
    ASSERT_TRUE(support::pumpUntil([&] { return command->runs == 1; }, 60s));

    // During a modal run: the line, and no run.
    auto window = platform::ui::Window::make(QRect(0, 0, 100, 100), platform::ui::styleMask::titled);
    QTimer::singleShot(0, [&] {
        service->press(25, 768);
        platform::ui::Application::shared().stopModal(platform::ui::modalResponse::OK);
    });
    platform::ui::Application::shared().runModal(window);
    EXPECT_EQ(takeLines().size(), 1u);
    // A run would have been queued in the press: every block due by now has run.
    ASSERT_TRUE(support::drainDelayedMainQueue());
    EXPECT_EQ(command->runs, 1);
}

TEST_F(Shortcut, ThePreferenceAndTheHotkeyFollowEachOther)
{
    support::inFreshProcess([&] {
        startShortcutCenter(center, RecordingEnvironment::standard());
        auto area = tavro::Shortcut::toggleAreaSelection();
        auto window = tavro::Shortcut::toggleWindowSelection();
        const auto areaDefault = *area->hotkey();
        takeLines();

        // Removed through the shortcut (as the recorder does): 0 stored, unregistered.
        area->setHotkey(std::nullopt);
        EXPECT_EQ(defaults->integer("Hotkey.ToggleSelection.Area"), 0);
        EXPECT_EQ(takeLines(), std::vector<std::string> {"Disabling " + areaDefault.description() + " shortcut associated with ToggleScreenRecordingSessionCommand command."});
        EXPECT_EQ(area->codedValue()->get(), std::nullopt);

        // Cleared in the store (restore defaults): the default is back, registered.
        Preferences::hotkey().toggleAreaSelection->set(std::nullopt);
        EXPECT_EQ(area->hotkey(), areaDefault);
        EXPECT_EQ(takeLines(), std::vector<std::string> {"Enabling " + areaDefault.description() + " shortcut associated with ToggleScreenRecordingSessionCommand command."});

        // A new hotkey in the store: the old one goes, the new one comes.
        const auto windowDefault = *window->hotkey();
        const KeyboardHotkey controlShiftEight(KeyboardKey::eight, KeyboardModifier::commandKey | KeyboardModifier::shiftKey);
        window->setHotkey(controlShiftEight);
        EXPECT_EQ(defaults->integer("Hotkey.ToggleSelection.Window"), 28 | 768 << 16);
        EXPECT_EQ(takeLines(), (std::vector<std::string> {
                                   "Disabling " + windowDefault.description() + " shortcut associated with ToggleScreenRecordingSessionCommand command.",
                                   "Enabling " + controlShiftEight.description() + " shortcut associated with ToggleScreenRecordingSessionCommand command.",
                               }));

        // The same hotkey for both: the second lets its own go and cannot have the new one.
        area->setHotkey(controlShiftEight);
        EXPECT_EQ(takeLines(), (std::vector<std::string> {
                                   "Disabling " + areaDefault.description() + " shortcut associated with ToggleScreenRecordingSessionCommand command.",
                                   "Cannot enable " + controlShiftEight.description() + " shortcut associated with ToggleScreenRecordingSessionCommand command.",
                               }));
        EXPECT_FALSE(area->isRegistered());
        EXPECT_TRUE(window->isRegistered());
    });
}

TEST_F(Shortcut, AStoredZeroIsNoHotkey)
{
    support::inFreshProcess([&] {
        defaults->set("Hotkey.ToggleSelection.Area", std::int64_t(0));
        startShortcutCenter(center, RecordingEnvironment::standard());
        EXPECT_EQ(tavro::Shortcut::toggleAreaSelection()->hotkey(), std::nullopt);
        for (const auto& line : takeLines())
            EXPECT_EQ(line.find("ToggleSelection"), std::string::npos);
        EXPECT_FALSE(tavro::Shortcut::toggleAreaSelection()->isRegistered());
    });
}

// The application's shortcuts live for the process while the shared store may be
// replaced: a shortcut takes the new store's hotkey and follows that store from then on.
TEST_F(Shortcut, AShortcutFollowsTheStoreThatReplacesTheSharedOne)
{
    const KeyboardHotkey controlEight(KeyboardKey::eight, KeyboardModifier::controlKey);
    const KeyboardHotkey controlSeven(KeyboardKey::seven, KeyboardModifier::controlKey);
    auto preference = testPreference("Test.Hotkey");
    preference->set(controlShiftNine);
    auto shortcut = tavro::Shortcut::make(preference, std::make_shared<CountingCommand>());
    auto const first = internal::Preferences::shared();

    auto otherDefaults = platform::foundation::UserDefaults::make(std::string(config.path()) + "/other.plist");
    otherDefaults->set("Test.Hotkey", std::int64_t(controlEight.rawValue()));
    internal::Preferences::setShared(internal::Preferences::make(otherDefaults));
    EXPECT_EQ(shortcut->hotkey(), controlEight);
    // A write to the new store reaches the shortcut; one to the old store no longer does.
    preference->set(controlSeven);
    EXPECT_EQ(shortcut->hotkey(), controlSeven);
    first->setValue(platform::foundation::PropertyList(std::int64_t(controlShiftNine.rawValue())), "Test.Hotkey");
    EXPECT_EQ(shortcut->hotkey(), controlSeven);
    // And the shortcut's own change is stored in the new store only.
    shortcut->setHotkey(controlEight);
    EXPECT_EQ(otherDefaults->integer("Test.Hotkey"), controlEight.rawValue());
    EXPECT_EQ(defaults->integer("Test.Hotkey"), controlShiftNine.rawValue());

    // Back to the first store: its hotkey again.
    internal::Preferences::setShared(first);
    EXPECT_EQ(shortcut->hotkey(), controlShiftNine);
}

// A thousand writes alternating through the shortcut and the preference: one change
// per write on each side, never an echo.
TEST_F(Shortcut, AWriteOnAnotherThreadChangesTheHotkeyOnTheMainThread)
{
    const KeyboardHotkey controlEight(KeyboardKey::eight, KeyboardModifier::controlKey);
    auto preference = testPreference("Test.Hotkey");
    preference->set(controlShiftNine);
    auto shortcut = tavro::Shortcut::make(preference, std::make_shared<CountingCommand>());
    std::vector<bool> changedOnMain;
    auto observer = platform::foundation::NotificationCenter::defaultCenter().addObserver(harkline::Shortcut::hotkeyDidChangeNotification, shortcut, nullptr,
        [&](const auto&) { changedOnMain.push_back(platform::foundation::MainQueue::isMainThread()); });

    std::thread writer([&] { preference->set(controlEight); });
    writer.join();
    support::drainMainQueue();
    EXPECT_EQ(shortcut->hotkey(), controlEight);
    EXPECT_EQ(changedOnMain, std::vector<bool> { true });
    platform::foundation::NotificationCenter::defaultCenter().removeObserver(observer);
}

TEST_F(Shortcut, WritesOnEitherSideChangeTheOtherOnce)
{
    auto preference = testPreference("Test.Hotkey");
    auto shortcut = tavro::Shortcut::make(preference, std::make_shared<CountingCommand>());
    int stored = 0;
    auto observation = preference->observe([&](const std::optional<KeyboardHotkey>&) { ++stored; });
    int changed = 0;
    auto token = platform::foundation::NotificationCenter::defaultCenter().addObserver(
        harkline::Shortcut::hotkeyDidChangeNotification, shortcut, nullptr, [&](const auto&) { ++changed; });
    for (int index = 0; index < 1000; ++index) {
        const KeyboardHotkey hotkey(index % 2 ? KeyboardKey::eight : KeyboardKey::nine, KeyboardModifier::controlKey);
        if (index % 4 < 2)
            shortcut->setHotkey(hotkey);
        else
            preference->set(hotkey);
        EXPECT_EQ(shortcut->hotkey(), hotkey);
        EXPECT_EQ(preference->get(), hotkey);
    }
    EXPECT_EQ(stored, 1000);
    EXPECT_EQ(changed, 1000);
    platform::foundation::NotificationCenter::defaultCenter().removeObserver(token);
    observation->dispose();
}

}}
}
