#include "Harkline/Shortcut/ShortcutRecorderButton.hpp"

#include "Harkline/Shortcut/Shortcut.hpp"
#include "Harkline/Shortcut/ShortcutCenter.hpp"
#include "NotificationLog.hpp"
#include "Support/Xvfb.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace { namespace TAVRO_TEST_FILE {

using harkline::KeyboardHotkey;
using harkline::KeyboardKey;
using harkline::KeyboardModifier;
using harkline::Shortcut;
using harkline::ShortcutCenter;
using harkline::ShortcutRecorder;
using harkline::ShortcutRecorderButton;
using platform::display::FakeHotkeyService;
using testing_support::NotificationLog;
using Style = ShortcutRecorderButton::TitleStyle;

const KeyboardHotkey commandShiftFive(KeyboardKey::five, KeyboardModifier::commandKey | KeyboardModifier::shiftKey);

class CountingButton : public ShortcutRecorderButton {
public:
    using ShortcutRecorderButton::ShortcutRecorderButton;
    int beeps = 0;

protected:
    void beep() override { ++beeps; }
};

struct Title {
    QString text;
    Style style;
    friend bool operator==(const Title&, const Title&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Title& title)
    {
        return out << title.text.toStdString() << " / " << static_cast<int>(title.style);
    }
};

// Widgets on the offscreen platform; key names from the private X server's keymap;
// hotkeys in an in-memory service.
class ShortcutRecorderButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::Xvfb::ensure();
        ShortcutCenter::setDefaultInstance(ShortcutCenter::make(service));
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        field = new QLineEdit(window.get());
        button = new CountingButton(window.get());
        other = new CountingButton(window.get());
        layout->addWidget(field);
        layout->addWidget(button);
        layout->addWidget(other);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        field->setFocus();
        actions = std::make_unique<QSignalSpy>(button, &QPushButton::clicked);
    }
    void TearDown() override
    {
        window.reset();
        ShortcutCenter::setDefaultInstance(nullptr);
    }

    Title title() const { return { button->text(), button->titleStyle() }; }
    void click(QWidget* target) { QTest::mouseClick(target, Qt::LeftButton); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyPress(button, key, modifiers);
    }
    void release(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyRelease(button, key, modifiers);
    }

    std::shared_ptr<FakeHotkeyService> service = FakeHotkeyService::make();
    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
    CountingButton* button = nullptr;
    CountingButton* other = nullptr;
    std::unique_ptr<QSignalSpy> actions;
};

TEST_F(ShortcutRecorderButtonTest, RecordingACombination)
{
    auto shortcut = Shortcut::make();
    button->setShortcut(shortcut);
    EXPECT_EQ(title(), (Title { "Click to record shortcut", Style::label }));

    click(button);
    EXPECT_TRUE(button->isRecording());
    EXPECT_TRUE(button->hasFocus());
    EXPECT_EQ(ShortcutCenter::defaultInstance()->recorder().get(), button);
    EXPECT_EQ(title(), (Title { "Record shortcut", Style::tertiary }));

    press(Qt::Key_Control);
    EXPECT_EQ(title(), (Title { "Ctrl+", Style::secondary }));
    press(Qt::Key_Shift, Qt::ControlModifier);
    EXPECT_EQ(title(), (Title { "Ctrl+Shift+", Style::secondary }));

    NotificationLog log;
    QTest::keyPress(button, Qt::Key_5, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(button->isRecording());
    EXPECT_EQ(shortcut->hotkey(), commandShiftFive);
    EXPECT_EQ(title(), (Title { "Ctrl+Shift+5", Style::label }));
    EXPECT_EQ(actions->count(), 1);
    EXPECT_EQ(button->beeps, 0);
    EXPECT_EQ(ShortcutCenter::defaultInstance()->recorder(), nullptr);
    EXPECT_TRUE(shortcut->isRegistered());
    EXPECT_TRUE(service->isRegistered(23, 768));
    // A click gave the button the focus, and it keeps it.
    EXPECT_TRUE(button->hasFocus());
    std::vector<std::string> recorded;
    for (const auto& entry : log.entries) {
        if (entry.name == ShortcutRecorder::hotkeyDidRecordNotification) {
            recorded.push_back(entry.name);
            EXPECT_EQ(entry.object, button->identity());
        }
    }
    EXPECT_EQ(recorded.size(), 1u);
}

TEST_F(ShortcutRecorderButtonTest, AKeyWithoutModifiersBeepsAndRecordingGoesOn)
{
    auto shortcut = Shortcut::make();
    button->setShortcut(shortcut);
    click(button);
    NotificationLog log;
    press(Qt::Key_5);
    EXPECT_EQ(button->beeps, 1);
    EXPECT_TRUE(button->isRecording());
    EXPECT_EQ(title(), (Title { "Record shortcut", Style::tertiary }));
    EXPECT_FALSE(shortcut->hotkey());
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(actions->count(), 0);
}

TEST_F(ShortcutRecorderButtonTest, EscapeCancelsAndCommandEscapeRecords)
{
    auto shortcut = Shortcut::make(commandShiftFive);
    button->setShortcut(shortcut);
    EXPECT_EQ(title(), (Title { "Ctrl+Shift+5", Style::label }));
    click(button);
    EXPECT_EQ(title(), (Title { "Ctrl+Shift+5", Style::tertiary }));
    press(Qt::Key_Escape);
    EXPECT_FALSE(button->isRecording());
    EXPECT_EQ(shortcut->hotkey(), commandShiftFive);
    EXPECT_EQ(title(), (Title { "Ctrl+Shift+5", Style::label }));
    EXPECT_EQ(actions->count(), 0);

    click(button);
    press(Qt::Key_Control);
    press(Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_FALSE(button->isRecording());
    EXPECT_EQ(shortcut->hotkey(), KeyboardHotkey(KeyboardKey::escape, KeyboardModifier::commandKey));
    EXPECT_EQ(title(), (Title { "Ctrl+Esc", Style::label }));
    EXPECT_EQ(actions->count(), 1);
}

TEST_F(ShortcutRecorderButtonTest, DeleteClearsWhetherRecordingOrJustFocused)
{
    for (bool recording : { true, false }) {
        auto shortcut = Shortcut::make(commandShiftFive);
        button->setShortcut(shortcut);
        actions->clear();
        if (recording)
            click(button);
        else
            button->setFocus();
        ASSERT_TRUE(button->hasFocus());
        NotificationLog log;
        press(Qt::Key_Backspace);
        EXPECT_FALSE(shortcut->hotkey()) << recording;
        EXPECT_FALSE(button->isRecording());
        EXPECT_FALSE(shortcut->isRegistered());
        EXPECT_EQ(title(), (Title { "Click to record shortcut", Style::label }));
        EXPECT_EQ(actions->count(), 1);
        EXPECT_EQ(log.names().back(), ShortcutRecorder::hotkeyDidRecordNotification);
        button->setShortcut(nullptr);
    }
}

TEST_F(ShortcutRecorderButtonTest, SpaceWhileFocusedStartsRecording)
{
    button->setShortcut(Shortcut::make());
    button->setFocus();
    press(Qt::Key_Space);
    release(Qt::Key_Space);
    EXPECT_TRUE(button->isRecording());
    EXPECT_EQ(actions->count(), 0);
}

TEST_F(ShortcutRecorderButtonTest, WithoutAShortcutTheTitleIsInvalidInRed)
{
    EXPECT_EQ(title(), (Title { "INVALID", Style::invalid }));
    EXPECT_EQ(button->titleColor(), QColor(255, 59, 48));
    EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(255, 59, 48));
    click(button);
    EXPECT_EQ(title(), (Title { "INVALID", Style::invalid }));
    press(Qt::Key_Control);
    QTest::keyPress(button, Qt::Key_5, Qt::ControlModifier);
    EXPECT_FALSE(button->isRecording());
    EXPECT_EQ(actions->count(), 1);
    EXPECT_EQ(title(), (Title { "INVALID", Style::invalid }));
}

TEST_F(ShortcutRecorderButtonTest, ACombinationOfAnotherShortcutBeeps)
{
    auto taken = Shortcut::make(commandShiftFive);
    auto shortcut = Shortcut::make(KeyboardHotkey(KeyboardKey::six, KeyboardModifier::commandKey));
    button->setShortcut(shortcut);
    click(button);
    QTest::keyPress(button, Qt::Key_5, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(button->beeps, 1);
    EXPECT_TRUE(button->isRecording());

    // Its own combination is accepted.
    release(Qt::Key_5, Qt::ControlModifier | Qt::ShiftModifier);
    release(Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyPress(button, Qt::Key_6, Qt::ControlModifier);
    EXPECT_FALSE(button->isRecording());
    EXPECT_EQ(button->beeps, 1);
    EXPECT_EQ(actions->count(), 1);
}

TEST_F(ShortcutRecorderButtonTest, RecordingSuspendsTheGlobalHotkeys)
{
    auto shortcut = Shortcut::make(commandShiftFive);
    button->setShortcut(Shortcut::make());
    EXPECT_TRUE(service->isRegistered(23, 768));
    click(button);
    EXPECT_FALSE(service->isRegistered(23, 768));
    press(Qt::Key_Escape);
    EXPECT_TRUE(service->isRegistered(23, 768));
}

TEST_F(ShortcutRecorderButtonTest, LosingFocusOrTheWindowEndsRecording)
{
    button->setShortcut(Shortcut::make());
    click(button);
    field->setFocus();
    EXPECT_FALSE(button->isRecording());
    EXPECT_EQ(ShortcutCenter::defaultInstance()->recorder(), nullptr);

    click(button);
    ASSERT_TRUE(button->isRecording());
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(button, &deactivate);
    EXPECT_FALSE(button->isRecording());
}

TEST_F(ShortcutRecorderButtonTest, ASecondButtonTakesOverRecording)
{
    button->setShortcut(Shortcut::make());
    other->setShortcut(Shortcut::make());
    click(button);
    click(other);
    EXPECT_FALSE(button->isRecording());
    EXPECT_TRUE(other->isRecording());
    EXPECT_EQ(ShortcutCenter::defaultInstance()->recorder().get(), other);
    QTest::keyPress(other, Qt::Key_Escape);
    EXPECT_EQ(ShortcutCenter::defaultInstance()->recorder(), nullptr);
    EXPECT_TRUE(other->hasFocus());
}

TEST_F(ShortcutRecorderButtonTest, CapsLockDoesNotChangeTheHeldModifiers)
{
    button->setShortcut(Shortcut::make());
    click(button);
    press(Qt::Key_CapsLock);
    EXPECT_EQ(title(), (Title { "Record shortcut", Style::tertiary }));
    press(Qt::Key_Alt);
    EXPECT_EQ(title(), (Title { "Alt+", Style::secondary }));
    release(Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(title(), (Title { "Record shortcut", Style::tertiary }));
}

TEST_F(ShortcutRecorderButtonTest, ChangingTheShortcutPostsAndFollowsItsHotkey)
{
    NotificationLog log;
    auto shortcut = Shortcut::make();
    button->setShortcut(shortcut);
    ASSERT_EQ(log.names(), (std::vector { ShortcutRecorder::shortcutWillChangeNotification,
                               ShortcutRecorder::shortcutDidChangeNotification }));
    EXPECT_EQ(log.entries[0].object, button->identity());
    log.clear();
    button->setShortcut(shortcut);
    EXPECT_TRUE(log.entries.empty());

    shortcut->setHotkey(commandShiftFive);
    EXPECT_EQ(title(), (Title { "Ctrl+Shift+5", Style::label }));

    click(button);
    button->setShortcut(Shortcut::make());
    EXPECT_FALSE(button->isRecording());
    // The old shortcut no longer drives the title.
    shortcut->setHotkey(std::nullopt);
    EXPECT_EQ(title(), (Title { "Click to record shortcut", Style::label }));
}

TEST_F(ShortcutRecorderButtonTest, ItsOwnShortcutKeyStartsAndCancels)
{
    button->setShortcut(Shortcut::make());
    button->setKeyEquivalent(QKeySequence(Qt::CTRL | Qt::Key_R));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(button->isRecording());
    EXPECT_TRUE(button->hasFocus());
    EXPECT_EQ(actions->count(), 0);
    QTest::keyPress(button, Qt::Key_Control);
    QTest::keyPress(button, Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(button->isRecording());
    EXPECT_EQ(actions->count(), 0);
    // The focus goes back to where it was before recording.
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(ShortcutRecorderButtonTest, ADisabledButtonIgnoresKeys)
{
    auto shortcut = Shortcut::make(commandShiftFive);
    button->setShortcut(shortcut);
    button->setFocus();
    button->setEnabled(false);
    press(Qt::Key_Backspace);
    EXPECT_EQ(shortcut->hotkey(), commandShiftFive);
}

TEST_F(ShortcutRecorderButtonTest, ADestroyedRecordingButtonReleasesTheCenter)
{
    button->setShortcut(Shortcut::make());
    click(button);
    delete button;
    button = nullptr;
    EXPECT_EQ(ShortcutCenter::defaultInstance()->recorder(), nullptr);
    EXPECT_TRUE(ShortcutCenter::defaultInstance()->hotkeyObserver() != nullptr);
}

}}
