#include "Vistrel/Recording/Recording.Session.Manager.hpp"
#include "Vistrel/Recording/SessionFixtures.hpp"
#include "Vistrel/Selector/Selector.Manager.Keyboard.hpp"

#include "Vistrel/FakeScreens.hpp"

#include "Platform/Display/Event.hpp"
#include "Platform/Display/WindowServer.hpp"
#include "Vistrel/Screen/Screen.hpp"

#include "Support/EventLoop.hpp"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <chrono>

namespace vistrel::test {
namespace { namespace TAVRO_TEST_FILE {

namespace Flag = platform::display::ModifierFlag;
using platform::display::ModifierFlags;
using State = ScreenRecordingSession::State;

constexpr std::uint16_t keyA = 0, keyD = 2, space = 49, escape = 53, left = 123, right = 124, down = 125;

platform::display::Event keyDown(std::uint16_t code, ModifierFlags flags = 0)
{
    platform::display::Event event;
    event.type = platform::display::EventType::keyDown;
    event.keyCode = code;
    event.modifierFlags = flags;
    return event;
}

petrin::Rect prect(double x, double y, double w, double h) { return petrin::Rect::make(x, y, w, h); }

class KeyboardManagerTest : public SelectorSessionTest {
protected:
    void SetUp() override
    {
        SelectorSessionTest::SetUp();
        sessions = ScreenRecordingSessionManager::make();
        keyboard = ScreenSelectorKeyboardManager::make(sessions,
            ScreenSelectorKeyboardManager::ModifierSource {[this] { return held; }, [this] { return capsLocked; }});
    }
    void startSelecting()
    {
        session = ScreenRecordingSession::make(delegate, nullptr, nullptr, std::nullopt, scheduler);
        sessions->add(session);
        session->select();
        logger->lines.clear();
    }
    std::optional<petrin::Rect> local() { return selector->selection() ? selector->selection()->frame().local() : std::nullopt; }

    std::shared_ptr<ScreenRecordingSessionManager> sessions;
    std::shared_ptr<ScreenSelectorKeyboardManager> keyboard;
    harkline::KeyboardModifier held;
    bool capsLocked = false;
};

TEST_F(KeyboardManagerTest, WithoutASelectingSessionNothingHappensOrIsLogged)
{
    keyboard->handleKeyDown(keyDown(escape));
    EXPECT_TRUE(logger->lines.empty());
}

TEST_F(KeyboardManagerTest, EscapeWithAnyModifiersCancels)
{
    startSelecting();
    keyboard->handleKeyDown(keyDown(escape));
    EXPECT_EQ(session->state(), State::cancelled);
    ASSERT_FALSE(logger->lines.empty());
    EXPECT_EQ(logger->lines.front(), "event: Pressed Esc key captured in Vistrel.ScreenSelectorKeyboardManager.");

    startSelecting();
    keyboard->handleKeyDown(keyDown(escape, Flag::command | Flag::shift | Flag::control));
    EXPECT_EQ(session->state(), State::cancelled);
}

TEST_F(KeyboardManagerTest, SpaceRecordsOnlyWithASelection)
{
    startSelecting();
    keyboard->handleKeyDown(keyDown(space));
    EXPECT_EQ(session->state(), State::selecting);
    EXPECT_TRUE(logger->lines.empty());
    selector->select(prect(10, 10, 100, 100), Screen::screens()[0]);
    keyboard->handleKeyDown(keyDown(space, Flag::option));
    EXPECT_EQ(session->state(), State::recording);
}

TEST_F(KeyboardManagerTest, CommandASelectsTheWholeScreen)
{
    startSelecting();
    source->setPointerLocation(platform::graphics::Point {2000, 100});
    keyboard->handleKeyDown(keyDown(keyA, Flag::command));
    ASSERT_TRUE(selector->selection());
    EXPECT_EQ(selector->selection()->screen(), Screen::screens()[1]);
    EXPECT_EQ(local(), prect(0, 0, 1440, 900));

    source->setPointerLocation(platform::graphics::Point {2000, 100});
    selector->select(prect(10, 10, 100, 100), Screen::screens()[0]);
    keyboard->handleKeyDown(keyDown(keyA, Flag::command));
    EXPECT_EQ(selector->selection()->screen(), Screen::screens()[0]);
    EXPECT_EQ(local(), prect(0, 0, 1440, 900));
}

TEST_F(KeyboardManagerTest, CommandDClearsAndOtherChordsDoNothing)
{
    startSelecting();
    selector->select(prect(10, 10, 100, 100), Screen::screens()[0]);
    keyboard->handleKeyDown(keyDown(keyA, Flag::command | Flag::shift));
    EXPECT_EQ(local(), prect(10, 10, 100, 100));
    keyboard->handleKeyDown(keyDown(keyD, Flag::command | Flag::option));
    EXPECT_EQ(local(), prect(10, 10, 100, 100));
    EXPECT_TRUE(logger->lines.empty());
    keyboard->handleKeyDown(keyDown(keyD, Flag::command));
    EXPECT_FALSE(selector->selection());
}

TEST_F(KeyboardManagerTest, ArrowsMoveAndResizeByTheTable)
{
    struct Case {
        const char* what;
        std::uint16_t key;
        ModifierFlags flags;
        bool capsLockOnlyInKeyboardState;
        petrin::Rect expected;
    };
    const Case cases[] = {
        {"right with Caps Lock", right, Flag::capsLock, false, prect(110, 100, 200, 100)},
        {"command-down with Shift", down, Flag::command | Flag::shift, false, prect(100, 90, 200, 110)},
        {"command-option-left", left, Flag::command | Flag::option, false, prect(101, 100, 198, 100)},
        {"option-left", left, Flag::option, false, prect(100, 100, 200, 100)},
        {"control-right", right, Flag::control, false, prect(100, 100, 200, 100)},
        {"command-right, Caps Lock only in the keyboard state", right, Flag::command, true, prect(100, 100, 210, 100)},
    };
    for (const auto& c : cases) {
        startSelecting();
        selector->select(prect(100, 100, 200, 100), Screen::screens()[0]);
        capsLocked = c.capsLockOnlyInKeyboardState;
        held = c.capsLockOnlyInKeyboardState ? harkline::KeyboardModifier::commandKey : harkline::KeyboardModifier();
        keyboard->handleKeyDown(keyDown(c.key, c.flags));
        EXPECT_EQ(local(), c.expected) << c.what;
        for (const auto& line : logger->lines)
            EXPECT_EQ(line.find("\u21EA"), std::string::npos) << c.what << ": " << line;
        session->cancel();
    }
}

TEST_F(KeyboardManagerTest, EveryKeyGoesToAFocusedTextFieldAndEscapeEndsOnlyTheEdit)
{
    constexpr std::uint16_t up = 126, digit3 = 20, returnKey = 36;
    QLineEdit field;
    field.show();
    field.activateWindow();
    field.setFocus();
    ASSERT_TRUE(support::pumpUntil([&] { return QApplication::focusWidget() == &field; }, std::chrono::seconds(60)));
    startSelecting();
    selector->select(prect(100, 100, 200, 100), Screen::screens()[0]);
    logger->lines.clear();
    struct Key {
        const char* what;
        std::uint16_t code;
        ModifierFlags flags;
    };
    for (const auto& key : { Key { "up", up, 0 }, Key { "shift-down", down, Flag::shift }, Key { "command-left", left, Flag::command },
             Key { "a digit", digit3, 0 }, Key { "command-A", keyA, Flag::command }, Key { "command-D", keyD, Flag::command },
             Key { "space", space, 0 }, Key { "return", returnKey, 0 } }) {
        EXPECT_TRUE(keyboard->handleLocalKeyDown(keyDown(key.code, key.flags)).has_value()) << key.what;
    }
    EXPECT_EQ(local(), prect(100, 100, 200, 100)) << "the selection did not move, grow or go";
    EXPECT_EQ(session->state(), State::selecting) << "Space recorded nothing";
    EXPECT_TRUE(logger->lines.empty());

    // Escape ends the edit and nothing more.
    EXPECT_FALSE(keyboard->handleLocalKeyDown(keyDown(escape)));
    EXPECT_FALSE(field.hasFocus());
    EXPECT_EQ(session->state(), State::selecting);

    // Without a field being edited the keys are the selector's again.
    EXPECT_FALSE(keyboard->handleLocalKeyDown(keyDown(right)));
    EXPECT_EQ(local(), prect(101, 100, 200, 100));
    EXPECT_FALSE(keyboard->handleLocalKeyDown(keyDown(escape)));
    EXPECT_EQ(session->state(), State::cancelled);
    field.hide();
}

}}
}
